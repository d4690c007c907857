/*
 * Declares the sign-up page, a widget that shares one controller with the running submission and
 * turns its observable state into fields, a spinner and a message. The form's widgets belong to
 * their Qt parents and the pointers here only borrow them; the constructor sets them, and
 * restyling, translating and resizing then rely on them.
 */
#pragma once

#include "runtime/observable.h"

#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillomar {

class BaseForm;
class BusySpinner;
class DropdownForm;
class ReservedMessage;
class SignUpController;
class TextForm;

// The page of "/sign-up": a new business and its owner account.
class SignUpScreen : public QWidget {
    Q_OBJECT
public:
    // The width from which the fields stand in pairs side by side.
    static constexpr int kPairedWidth = 560;

    // Looks the controller up in the service registry, so that should be filled before the screen
    // is made.
    explicit SignUpScreen(QWidget *parent = nullptr);
    // Withdraws the validation callback from the controller, which may live longer than the
    // screen.
    ~SignUpScreen() override;

    // Null when the registry held no controller; the caller does not own it.
    SignUpController *controller() const { return controller_.get(); }
    bool paired() const { return paired_; }
    // Every field shows its message; true when all pass.
    bool validateForm();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The screen's parts, in the order the constructor stacks them.
    QWidget *buildAppBar();
    QWidget *buildScrollingCard();
    void addHeading(QVBoxLayout *form);
    void addFields(QVBoxLayout *form);
    QBoxLayout *addPair(QVBoxLayout *form);
    void addCurrency(QBoxLayout *pair);
    void addMessageBox(QVBoxLayout *form);
    static QStringList possibleMessages();
    void addSubmitButton(QVBoxLayout *form);
    void addLinks(QVBoxLayout *form);
    void addLinkLine(QVBoxLayout *form, QLabel *&prefix, QPushButton *&link, const char *key);
    void restyle();
    void watchController();

    TextForm *addText(QBoxLayout *pair, const QString &field, const QString &key, const QString &label,
                      std::optional<QString> help, bool leftToRight);
    TextForm *addPassword(QBoxLayout *pair, const QString &field, const QString &key, const QString &label,
                          std::optional<QString> help, bool submits);
    void layoutPairs(int width);
    void retranslate();
    void showBusy(bool busy);
    void showMessage(const std::optional<QString> &key);
    void submit();
    void revalidate(const QString &field);

    // Shared, because a submission under way keeps the controller beyond the screen.
    std::shared_ptr<SignUpController> controller_;
    QWidget *card_ = nullptr;
    QLabel *appBarTitle_ = nullptr;
    QLabel *heading_ = nullptr;
    QLabel *subtitle_ = nullptr;
    std::vector<QBoxLayout *> pairs_;
    // Keyed by the controller's field names. A field missing here is not checked by validateForm.
    std::map<QString, BaseForm *> fields_;
    std::vector<std::pair<TextForm *, QToolButton *>> passwordToggles_;
    QWidget *messageBox_ = nullptr;
    QLabel *messageIcon_ = nullptr;
    ReservedMessage *messageText_ = nullptr;
    QPushButton *submit_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *termsPrefix_ = nullptr;
    QPushButton *terms_ = nullptr;
    QLabel *haveAccount_ = nullptr;
    QPushButton *signIn_ = nullptr;
    bool paired_ = true;
    // Both handles stand after controller_, and members are destroyed in reverse order, so they go
    // before the screen lets go of the controller.
    ObservableSubscription busyWatch_;
    ObservableSubscription messageWatch_;
};

} // namespace quillomar
