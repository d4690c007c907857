#pragma once

#include <QCoroTask>

namespace quillomar {

// The sound hooks of the sales flow: an error sound before the empty-invoice and
// not-clocked-in dialogs, a pop-up sound after a customer, product, expense or sale was
// stored. This build plays no sounds: both complete at once and read, write and play nothing.
// Callers still wait for them, so a build with sounds changes no call site.
class AudioManager {
public:
    QCoro::Task<> playError() const;
    QCoro::Task<> playPopup() const;
};

} // namespace quillomar
