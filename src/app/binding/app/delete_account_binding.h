#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

class QWidget;

namespace quillomar {

class DeleteAccountController;

// The deletion controller as the application builds it: the back-end call over the registered
// client, the header bar's open invoice and the unsent uploads as reasons to refuse, the local
// draft count, the standard device clearing with the demo record's removal, and "/entry" after.
// clearDemoRecord: removes the demonstration session record (the demo feature's store);
// empty while that store is not part of the build.
std::shared_ptr<DeleteAccountController> standardDeleteAccountController(
    std::function<QCoro::Task<>()> clearDemoRecord = {});

// The header menu's "delete account" entry: the dialog over the context's window.
QCoro::Task<> openDeleteAccount(QWidget *context);

} // namespace quillomar
