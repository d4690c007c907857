#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

namespace quillomar {

// How the caller shows a kit page: it takes the page (and owns it from then on), shows it, and
// completes when the page is closed.
using VantorellePush = std::function<QCoro::Task<>(QWidget *page)>;

} // namespace quillomar
