/*
 * Declares a form widget that holds almost no data of its own: texts, sending flag and attachment
 * path belong to the controller, and the widgets mirror them. Construction connects the two sides
 * and destruction separates them, so a page is used once and then discarded. In between, the
 * private methods react to clicks, to the controller's notifications and to Qt events.
 */
#pragma once

#include "kit/feedback/feedback_strings.h"
#include "runtime/observable.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace quillomar {

class FeedbackController;
class ProgressSpinner;
class VantorelleIconView;
class VantorelleTitleBar;

// The kit's feedback page: title, badge, name, e-mail and feedback fields, the attachment row
// and the submit button, in one scrolling column. It takes the FeedbackController from the
// ServiceRegistry when built (creating it the first time), attaches its field checks to the
// controller's form and closes the controller when it goes. Fields are checked on submission
// only; the outcome shows as a floating message for 3 seconds.
class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackPage(FeedbackStrings strings, QWidget *parent = nullptr);
    ~FeedbackPage() override;

    // The reference is valid only as long as the page.
    const FeedbackStrings &strings() const { return strings_; }

    // Object names.
    static inline const QString kTitle = QStringLiteral("vantorelle-feedback-title");
    // Some of these names also serve as selectors in the style sheets that the page builds, so a
    // widget's object name and its constant must stay the same.
    static inline const QString kBadge = QStringLiteral("vantorelle-feedback-badge");
    static inline const QString kName = QStringLiteral("vantorelle-feedback-name");
    static inline const QString kEmail = QStringLiteral("vantorelle-feedback-email");
    static inline const QString kEmailError = QStringLiteral("vantorelle-feedback-email-error");
    static inline const QString kContent = QStringLiteral("vantorelle-feedback-content");
    static inline const QString kContentError = QStringLiteral("vantorelle-feedback-content-error");
    static inline const QString kAttach = QStringLiteral("vantorelle-feedback-attach");
    static inline const QString kAttachment = QStringLiteral("vantorelle-feedback-attachment");
    static inline const QString kAttachmentName = QStringLiteral("vantorelle-feedback-attachment-name");
    static inline const QString kRemoveAttachment = QStringLiteral("vantorelle-feedback-remove-attachment");
    static inline const QString kSubmit = QStringLiteral("vantorelle-feedback-submit");
    static inline const QString kSubmitLabel = QStringLiteral("vantorelle-feedback-submit-label");
    static inline const QString kSubmitSpinner = QStringLiteral("vantorelle-feedback-submit-spinner");
    static inline const QString kMessage = QStringLiteral("vantorelle-feedback-message");
    static inline const QString kMessageText = QStringLiteral("vantorelle-feedback-message-text");

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Reached through the controller's form rather than called by submit.
    bool validateFields();
    void submit();
    void showMessage(bool success);
    void showSending(bool sending);
    void showAttachment(const std::optional<QString> &path);
    void restyle();
    void placeMessage();

    FeedbackStrings strings_;
    // Shared with the registry and with a running submission, so the controller may outlive the
    // page.
    std::shared_ptr<FeedbackController> controller_;
    // The widget pointers from here on own nothing: Qt's parent chain deletes the widgets after
    // the page's own members are gone.
    VantorelleTitleBar *titleBar_ = nullptr;
    QLabel *title_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *badge_ = nullptr;
    VantorelleIconView *badgeIcon_ = nullptr;
    // In the order of the form: name, e-mail, feedback.
    std::vector<QLabel *> fieldLabels_;
    QLineEdit *name_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLabel *emailError_ = nullptr;
    QPlainTextEdit *content_ = nullptr;
    QLabel *contentError_ = nullptr;
    QStackedWidget *attachmentRow_ = nullptr;
    QPushButton *attach_ = nullptr;
    QWidget *attachment_ = nullptr;
    VantorelleIconView *attachmentIcon_ = nullptr;
    // Must point to the eliding label type private to the source file, because showAttachment
    // casts it back to that type.
    QLabel *attachmentName_ = nullptr;
    QToolButton *removeAttachment_ = nullptr;
    QPushButton *submit_ = nullptr;
    VantorelleIconView *submitIcon_ = nullptr;
    QLabel *submitLabel_ = nullptr;
    ProgressSpinner *spinner_ = nullptr;
    // Kept out of the layouts; each resize while it is visible has to place it again.
    QWidget *message_ = nullptr;
    VantorelleIconView *messageIcon_ = nullptr;
    QLabel *messageText_ = nullptr;
    QTimer *messageTimer_ = nullptr;
    // The callbacks inside use the page directly, so they must be released before the widgets they
    // update.
    std::vector<ObservableSubscription> subscriptions_;
    // True only while restyle runs, to stop the style events it causes from starting it again.
    bool restyling_ = false;
};

} // namespace quillomar
