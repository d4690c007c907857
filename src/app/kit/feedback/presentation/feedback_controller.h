#pragma once

#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

namespace vantorelle {
class ApiService;
}

// The text of one input field of the feedback page, kept by the controller so that it
// outlives a page.
class FeedbackTextInput {
public:
    Observable<QString> text;
};

// The feedback page's form, through which the controller validates it: the page attaches its
// field checks (each shows its own message); without a page nothing validates.
class FeedbackFormKey {
public:
    using Validator = std::function<bool()>;
    void attach(Validator validator) { validator_ = std::move(validator); }
    void detach() { validator_ = nullptr; }
    bool isAttached() const { return static_cast<bool>(validator_); }
    // Runs every field check; true when all passed.
    bool validate() const { return validator_ && validator_(); }

private:
    Validator validator_;
};

// The state of the kit's feedback page: the form, the three fields' texts, the attachment and
// whether a submission is under way.
class FeedbackController : public LifecycleController {
    Q_OBJECT
public:
    // Asks the user for one image; none when cancelled.
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>()>;
    // The application's version and build number joined by "_"; may throw when the package
    // information cannot be read.
    using VersionSource = std::function<QString()>;

    // Without arguments: the system's file dialog for images, and the program's own version.
    explicit FeedbackController(ImagePicker picker = {}, VersionSource version = {});

    // Creates the form key and the three inputs, then looks up the registered sender.
    void onInit() override;
    // Disposes of the three inputs.
    void onClose() override;

    std::unique_ptr<FeedbackFormKey> formKey;
    std::shared_ptr<FeedbackTextInput> commentController;
    std::shared_ptr<FeedbackTextInput> nameController;
    std::shared_ptr<FeedbackTextInput> emailController;
    Observable<bool> sending{false};
    Observable<std::optional<QString>> attachmentPath;

    // None when the form is invalid; true when sent; false when sending failed (with the debug
    // line "Submit Feedback Error " and the error's text). The texts go as typed, not trimmed.
    // A failure to read the version escapes before the sending flag is set.
    QCoro::Task<std::optional<bool>> sendFeedback();
    QCoro::Task<> pickAttachment();
    void removeAttachment();

private:
    ImagePicker picker_;
    VersionSource version_;
    std::shared_ptr<vantorelle::ApiService> _apiService;
};

} // namespace quillomar
