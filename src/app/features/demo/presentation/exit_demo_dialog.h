#pragma once

#include <QCoroTask>

class QWidget;

namespace quillomar {

struct AlertDialogContent;

// What the exit dialog shows: the plain form asks before leaving the demo, the sign-up form
// before leaving it to create a real account.
AlertDialogContent exitDemoDialogContent(bool forSignUp);

// Opens the exit dialog over the window of context; true only when the confirm button closed it.
QCoro::Task<bool> confirmExitDemo(QWidget *context, bool forSignUp = false);

} // namespace quillomar
