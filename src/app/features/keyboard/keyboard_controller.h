#pragma once

#include "features/failure/failure.h"
#include "runtime/lifecycle_controller.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

// One key of the on-screen keyboard.
struct KeyboardOverlayKey {
    QString name;                    // the character, or "caps lock", "backspace", "space"
    QString text;                    // what a tap appends without an action
    std::optional<QString> capsText; // what a tap appends while caps lock is on
    std::function<void()> action;    // run instead of typing
};
using KeyboardRows = std::vector<std::vector<KeyboardOverlayKey>>;

// The keyboard's own text: the attached field hears of every change.
class KeyboardText : public QObject {
    Q_OBJECT
public:
    const QString &text() const { return text_; }
    void setText(const QString &text);

Q_SIGNALS:
    void changed(const QString &text);

private:
    QString text_;
};

class KeyboardController;

// The source of the two layouts.
class KeyboardRepository {
public:
    virtual ~KeyboardRepository() = default;
    virtual Outcome<KeyboardRows> getNormalKeyboardKeys(KeyboardController &controller) const = 0;
    virtual Outcome<KeyboardRows> getNumericKeyboardKeys(KeyboardController &controller) const = 0;
};

class KeyboardRepositoryImpl final : public KeyboardRepository {
public:
    Outcome<KeyboardRows> getNormalKeyboardKeys(KeyboardController &controller) const override;
    Outcome<KeyboardRows> getNumericKeyboardKeys(KeyboardController &controller) const override;
};

// The one on-screen keyboard of the application. A field attaches (KeyboardMixin), the keyboard
// starts an empty text of its own, and after every key the field receives the whole text.
class KeyboardController : public LifecycleController {
    Q_OBJECT
public:
    explicit KeyboardController(std::shared_ptr<const KeyboardRepository> repository);
    ~KeyboardController() override;

    KeyboardText *textController() const { return text_; }
    const KeyboardRows &keys() const { return keys_; }
    bool isCapsLock() const { return capsLock_; }
    bool isVisible() const { return visible_; }
    bool isNumeric() const { return numeric_; }
    std::optional<QPoint> dragOffset() const { return dragOffset_; }

    void initNormal();
    void initNumeric();
    void onKeyPressed(const KeyboardOverlayKey &key);
    void onSpace();
    void onBackSpace();
    void onCapsLock();
    // inDispose: the update is announced after the current frame.
    void onKeyboardDismissed(bool inDispose = false);
    void updateKeyboardPosition(double left, double top);
    void onClose() override;

Q_SIGNALS:
    // Listeners redraw.
    void updated();

private:
    void init(bool numeric);
    void initTextController();
    void append(const QString &text);

    std::shared_ptr<const KeyboardRepository> repository_;
    QPointer<KeyboardText> text_;
    KeyboardRows keys_;
    bool capsLock_ = false;
    bool visible_ = false;
    bool numeric_ = false;
    std::optional<QPoint> dragOffset_;
};

// How a text input opens the keyboard, hears its text and closes it.
namespace KeyboardMixin {
// The registered keyboard in its normal (numeric) layout; onText receives the keyboard's whole
// text after every change. Does nothing when no keyboard is registered.
void attachToNormalKeyboard(std::function<void(const QString &)> onText);
void attachToNumericKeyboard(std::function<void(const QString &)> onText);
void dismissKeyboard(bool isDispose = false);
} // namespace KeyboardMixin

} // namespace quillomar
