/*
 * Builds the two key layouts and turns taps into edits of whichever field is attached. An attach
 * goes through init, which replaces the attachment, loads the rows from the repository and emits
 * updated for listeners to redraw from the controller's state. A tap enters onKeyPressed and
 * either runs the key's own action, which calls back into the controller, or inserts text through
 * the attachment. With no attachment, typing keys do nothing.
 */
#include "features/keyboard/keyboard_controller.h"

#include "runtime/service_registry.h"
#include "utils/error_text.h"

#include <QTimer>

namespace quillomar {

namespace {

// Leaves the action empty, which is what makes onKeyPressed type the text.
KeyboardOverlayKey characterKey(const QString &character, bool withCaps)
{
    return {character, character, withCaps ? std::optional<QString>(character.toUpper()) : std::nullopt, {}};
}

} // namespace

// The special keys' actions hold the controller by reference, so the rows must not be used after
// it is gone.
Outcome<KeyboardRows> KeyboardRepositoryImpl::getNormalKeyboardKeys(KeyboardController &controller) const
{
    try {
        auto row = [](const char *characters) {
            std::vector<KeyboardOverlayKey> keys;
            for (const char *c = characters; *c; ++c)
                keys.push_back(characterKey(QString(QLatin1Char(*c)), true));
            return keys;
        };
        KeyboardOverlayKey backspace{QStringLiteral("backspace"), {}, std::nullopt, [&controller] { controller.onBackSpace(); }};
        KeyboardOverlayKey capsLock{QStringLiteral("caps lock"), {}, std::nullopt, [&controller] { controller.onCapsLock(); }};
        KeyboardOverlayKey space{QStringLiteral("space"), {}, std::nullopt, [&controller] { controller.onSpace(); }};
        KeyboardRows rows;
        rows.push_back(row("1234567890"));
        rows.back().push_back(backspace);
        rows.push_back(row("qwertyuiop"));
        // Caps lock opens the third row and the letters are appended to it, giving ten keys; the
        // first row is the longest with eleven.
        rows.push_back({capsLock});
        for (auto &key : row("asdfghjkl"))
            rows.back().push_back(std::move(key));
        rows.push_back(row("zxc"));
        rows.back().push_back(space);
        for (auto &key : row("vbnm"))
            rows.back().push_back(std::move(key));
        return rows;
    } catch (const std::exception &error) {
        // init turns a failure into a keyboard without keys, so the error text goes no further
        // than this outcome.
        return Outcome<KeyboardRows>::failure(businessFailure(errorText(error)));
    }
}

Outcome<KeyboardRows> KeyboardRepositoryImpl::getNumericKeyboardKeys(KeyboardController &controller) const
{
    try {
        auto key = [](const char *c) { return characterKey(QString::fromLatin1(c), false); };
        KeyboardRows rows = {{key("7"), key("8"), key("9")}, {key("4"), key("5"), key("6")}, {key("1"), key("2"), key("3")}};
        rows.push_back({KeyboardOverlayKey{QStringLiteral("backspace"), {}, std::nullopt, [&controller] { controller.onBackSpace(); }},
                        key("0"), key(".")});
        return rows;
    } catch (const std::exception &error) {
        return Outcome<KeyboardRows>::failure(businessFailure(errorText(error)));
    }
}

KeyboardController::KeyboardController(std::shared_ptr<const KeyboardRepository> repository)
    : repository_(std::move(repository))
{
}

KeyboardController::~KeyboardController()
{
    delete attachment_;
}

// Caps lock and the drag offset are left as they were, so both carry over when another field
// attaches without a dismissal.
void KeyboardController::init(bool numeric, KeyboardEditing editing)
{
    visible_ = true;
    numeric_ = numeric;
    // The field that had attached stops receiving keys with its attachment.
    delete attachment_;
    attachment_ = new KeyboardAttachment(std::move(editing));
    // No repository and a failed load end alike: empty rows on a keyboard that still counts as
    // visible.
    auto rows = repository_ ? (numeric ? repository_->getNumericKeyboardKeys(*this) : repository_->getNormalKeyboardKeys(*this))
                            : Outcome<KeyboardRows>(KeyboardRows());
    keys_ = rows ? rows.takeValue() : KeyboardRows();
    Q_EMIT updated();
}

void KeyboardController::initNormal(KeyboardEditing editing)
{
    init(false, std::move(editing));
}

void KeyboardController::initNumeric(KeyboardEditing editing)
{
    init(true, std::move(editing));
}

void KeyboardController::onKeyPressed(const KeyboardOverlayKey &key)
{
    if (key.action) {
        key.action();
        return;
    }
    // With caps lock on, "q" types "Q", while a "7" of the numeric layout has no caps text and
    // stays "7".
    if (attachment_)
        attachment_->insert(capsLock_ && key.capsText ? *key.capsText : key.text);
}

void KeyboardController::onSpace()
{
    if (attachment_)
        attachment_->insert(QStringLiteral(" "));
}

void KeyboardController::onBackSpace()
{
    if (attachment_)
        attachment_->backspace();
}

void KeyboardController::onCapsLock()
{
    // Each key already carries both texts, so the rows stay and a redraw is enough.
    capsLock_ = !capsLock_;
    Q_EMIT updated();
}

void KeyboardController::onKeyboardDismissed(bool inDispose)
{
    // State is cleared before updated is emitted, because listeners read it while handling the
    // signal.
    visible_ = false;
    dragOffset_.reset();
    if (attachment_) {
        // Deleted later because the dismissal can come from inside this attachment's own insert,
        // when the edit moves the focus or hides the field. Clearing the pointer stops further
        // keys at once.
        attachment_->deleteLater();
        attachment_ = nullptr;
    }
    keys_.clear();
    // The timer is tied to this object, so the signal is dropped if the controller is destroyed
    // first.
    if (inDispose)
        QTimer::singleShot(0, this, [this] { Q_EMIT updated(); });
    else
        Q_EMIT updated();
}

void KeyboardController::updateKeyboardPosition(double left, double top)
{
    // Fractions are cut off: 12.7 becomes 12.
    dragOffset_ = QPoint(int(left), int(top));
    Q_EMIT updated();
}

void KeyboardController::onClose()
{
    // The guarded pointer becomes null here, so the destructor's delete then does nothing.
    delete attachment_;
}

namespace KeyboardMixin {

namespace {

void attach(bool numeric, KeyboardEditing editing)
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<KeyboardController>())
        return;
    const auto keyboard = registry.find<KeyboardController>();
    numeric ? keyboard->initNumeric(std::move(editing)) : keyboard->initNormal(std::move(editing));
}

} // namespace

void attachToNormalKeyboard(KeyboardEditing editing)
{
    attach(false, std::move(editing));
}

void attachToNumericKeyboard(KeyboardEditing editing)
{
    attach(true, std::move(editing));
}

void dismissKeyboard(bool isDispose)
{
    auto &registry = ServiceRegistry::instance();
    if (registry.isRegistered<KeyboardController>())
        registry.find<KeyboardController>()->onKeyboardDismissed(isDispose);
}

} // namespace KeyboardMixin

} // namespace quillomar
