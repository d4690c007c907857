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

// How the keyboard edits the field it types into: the field's own text, at its cursor (a
// selection is replaced), as keys typed on a hardware keyboard would. So the keyboard and the
// keyboard beside it edit one text, and neither overwrites what the other typed.
struct KeyboardEditing {
    std::function<void(const QString &text)> insert;
    std::function<void()> backspace;
};

// One attachment of the keyboard to a field; a later attachment replaces it.
class KeyboardAttachment : public QObject {
    Q_OBJECT
public:
    explicit KeyboardAttachment(KeyboardEditing editing) : editing_(std::move(editing)) {}
    void insert(const QString &text) const
    {
        if (editing_.insert)
            editing_.insert(text);
    }
    void backspace() const
    {
        if (editing_.backspace)
            editing_.backspace();
    }

private:
    KeyboardEditing editing_;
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

// The one on-screen keyboard of the application. A field attaches (KeyboardMixin) with its
// editing, and every key edits the field's text at its cursor.
class KeyboardController : public LifecycleController {
    Q_OBJECT
public:
    explicit KeyboardController(std::shared_ptr<const KeyboardRepository> repository);
    ~KeyboardController() override;

    KeyboardAttachment *attachment() const { return attachment_; }
    const KeyboardRows &keys() const { return keys_; }
    bool isCapsLock() const { return capsLock_; }
    bool isVisible() const { return visible_; }
    bool isNumeric() const { return numeric_; }
    std::optional<QPoint> dragOffset() const { return dragOffset_; }

    // Shows the keyboard in its normal (numeric) layout, typing through editing from now on.
    void initNormal(KeyboardEditing editing = {});
    void initNumeric(KeyboardEditing editing = {});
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
    void init(bool numeric, KeyboardEditing editing);

    std::shared_ptr<const KeyboardRepository> repository_;
    QPointer<KeyboardAttachment> attachment_;
    KeyboardRows keys_;
    bool capsLock_ = false;
    bool visible_ = false;
    bool numeric_ = false;
    std::optional<QPoint> dragOffset_;
};

// How a text input opens the keyboard and closes it.
namespace KeyboardMixin {
// The registered keyboard in its normal (numeric) layout, its keys editing through editing.
// Does nothing when no keyboard is registered.
void attachToNormalKeyboard(KeyboardEditing editing);
void attachToNumericKeyboard(KeyboardEditing editing);
void dismissKeyboard(bool isDispose = false);
} // namespace KeyboardMixin

} // namespace quillomar
