/*
 * Runs the feedback page's submission and image choice. onInit() must come first, because it
 * creates the form and inputs and looks up the sender; until the page attaches its checks to the
 * form, sendFeedback() stops with no value. Both coroutines can outlive the controller while
 * suspended, so they check a QPointer before touching its state again.
 */
#include "kit/feedback/presentation/feedback_controller.h"

#include "kit/core/vantorelle_errors.h"
#include "kit/core/vantorelle_settings.h"
#include "kit/feedback/api_service.h"
#include "runtime/service_registry.h"

#include <QDebug>
#include <QFileDialog>
#include <QPointer>

namespace quillomar {

namespace {

QCoro::Task<std::optional<QString>> pickImageWithDialog()
{
    // The static dialog call blocks until the user closes it, so this coroutine finishes without
    // suspending.
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic)"));
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace

// An empty function counts as not given and is replaced by the default.
FeedbackController::FeedbackController(ImagePicker picker, VersionSource version)
    : picker_(picker ? std::move(picker) : ImagePicker(&pickImageWithDialog)),
      version_(version ? std::move(version) : VersionSource(&vantorellePackageVersion))
{
}

void FeedbackController::onInit()
{
    formKey = std::make_unique<FeedbackFormKey>();
    commentController = std::make_shared<FeedbackTextInput>();
    nameController = std::make_shared<FeedbackTextInput>();
    emailController = std::make_shared<FeedbackTextInput>();
    _apiService = ServiceRegistry::instance().find<vantorelle::ApiService>();
}

void FeedbackController::onClose()
{
    commentController.reset();
    nameController.reset();
    emailController.reset();
}

QCoro::Task<std::optional<bool>> FeedbackController::sendFeedback()
{
    if (!formKey || !formKey->validate())
        co_return std::nullopt;
    const QString version = version_();
    QPointer<FeedbackController> self(this);
    sending.set(true);
    bool sent = false;
    try {
        FeedbackRequest request;
        // After onClose() the inputs are null, and the field is then sent as empty text.
        request.content = commentController ? commentController->text.value() : QString();
        request.name = nameController ? nameController->text.value() : QString();
        request.email = emailController ? emailController->text.value() : QString();
        request.platform = QStringLiteral("ios");
        request.version = version;
        request.isPremium = false;
        // The picked image would travel with the request; the sender of this program sends
        // nothing.
        const std::optional<QString> attachment = attachmentPath.value();
        (void)attachment;
        // The local shared pointer keeps the sender alive across the wait, even if the controller
        // is destroyed meanwhile.
        std::shared_ptr<vantorelle::ApiService> service = _apiService;
        if (!service)
            throw VantorelleStateError(QStringLiteral("The feedback sender is not registered."));
        const FeedbackResponse reply = co_await service->sendFeedBack(std::move(request));
        sent = !reply.isError();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Submit Feedback Error ") + vantorelleErrorText(std::current_exception());
        sent = false;
    }
    // Runs after success and failure alike, so a living controller does not stay marked as
    // sending.
    if (self)
        sending.set(false);
    co_return sent;
}

QCoro::Task<> FeedbackController::pickAttachment()
{
    QPointer<FeedbackController> self(this);
    // The copy keeps the picker and anything it captured alive while its coroutine is suspended.
    const ImagePicker picker = picker_;
    const std::optional<QString> picked = co_await picker();
    // Cancelling leaves an earlier attachment in place.
    if (self && picked)
        attachmentPath.set(picked);
}

void FeedbackController::removeAttachment()
{
    attachmentPath.set(std::nullopt);
}

} // namespace quillomar
