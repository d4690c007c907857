#pragma once

#include "runtime/observable.h"

#include <QWidget>

#include <memory>

namespace quillomar {

class PosEntryController;
class SignInForm;

// The page of "/entry": a device that is not set up signs in with an existing account.
class PosEntryScreen : public QWidget {
    Q_OBJECT
public:
    explicit PosEntryScreen(QWidget *parent = nullptr);
    ~PosEntryScreen() override;

    SignInForm *form() const { return form_; }
    PosEntryController &controller() const { return *controller_; }

private:
    std::shared_ptr<PosEntryController> controller_;
    SignInForm *form_ = nullptr;
    ObservableSubscription accountActionsWatch_;
};

} // namespace quillomar
