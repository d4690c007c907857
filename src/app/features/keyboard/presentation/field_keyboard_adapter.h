#pragma once

#include "features/form_fields/form_fields.h"
#include "features/keyboard/keyboard_controller.h"
#include "runtime/service_registry.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace quillomar {

// The keyboard's keys as edits of a line or text input: inserted at its cursor (over a
// selection) and erased before it, through the input's own editing, so that its validator and
// its change signals work as for typed keys. Any other widget takes no keys.
inline KeyboardEditing keyboardEditingOf(QWidget *input)
{
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        QPointer<QLineEdit> guarded(line);
        return {[guarded](const QString &text) {
                    if (guarded && !guarded->isReadOnly())
                        guarded->insert(text);
                },
                [guarded] {
                    if (guarded && !guarded->isReadOnly())
                        guarded->backspace();
                }};
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(input)) {
        QPointer<QPlainTextEdit> guarded(plain);
        return {[guarded](const QString &text) {
                    if (guarded && !guarded->isReadOnly())
                        guarded->insertPlainText(text);
                },
                [guarded] {
                    if (!guarded || guarded->isReadOnly())
                        return;
                    QTextCursor cursor = guarded->textCursor();
                    cursor.deletePreviousChar();
                    guarded->setTextCursor(cursor);
                }};
    }
    return {};
}

// The labelled form fields open the application's on-screen keyboard through this; its keys
// edit the field's input (keyboardEditingOf). The keyboard
// closes when the field it types into is hidden or destroyed (its screen was left, its dialog
// closed) or hands the focus to another control (a button that opens a picker, say), so that
// it never stays over a screen that has nothing to type into. A window that merely stops being
// the active one keeps it.
class KeyboardFieldAdapter final : public FieldKeyboard {
public:
    KeyboardFieldAdapter() : watcher_(std::make_unique<FieldWatcher>()) {}

    void attachToNormalKeyboard(QWidget *input) override
    {
        KeyboardMixin::attachToNormalKeyboard(keyboardEditingOf(input));
        watcher_->watch(input);
    }
    void attachToNumericKeyboard(QWidget *input) override
    {
        KeyboardMixin::attachToNumericKeyboard(keyboardEditingOf(input));
        watcher_->watch(input);
    }

private:
    // Follows the one field the keyboard types into.
    class FieldWatcher : public QObject {
    public:
        FieldWatcher()
        {
            connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
                if (!field_ || !inside(old) || inside(now) || (!now && !QApplication::activeWindow()))
                    return;
                attached_->removeEventFilter(this);
                disconnect(destroyedConnection_);
                release();
            });
        }

        void watch(QWidget *field)
        {
            // Every attach is a new attachment, also a second tap on the same field: the one
            // to compare with when the field goes is always the latest.
            auto *keyboard = ServiceRegistry::instance().existing<KeyboardController>();
            attachment_ = keyboard ? keyboard->attachment() : nullptr;
            if (attached_ == field)
                return;
            if (attached_) {
                attached_->removeEventFilter(this);
                disconnect(destroyedConnection_);
            }
            attached_ = field;
            field_ = field;
            if (!field)
                return;
            // Another field taking the keyboard over later must not lose it when this one goes.
            field->installEventFilter(this);
            destroyedConnection_ = connect(field, &QObject::destroyed, this, [this](QObject *gone) {
                if (gone == attached_)
                    release();
            });
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == attached_ && event->type() == QEvent::Hide) {
                attached_->removeEventFilter(this);
                disconnect(destroyedConnection_);
                release();
            }
            return QObject::eventFilter(watched, event);
        }

    private:
        bool inside(const QWidget *widget) const
        {
            return widget && field_ && (widget == field_ || field_->isAncestorOf(widget));
        }

        void release()
        {
            attached_ = nullptr;
            field_ = nullptr;
            auto *keyboard = ServiceRegistry::instance().existing<KeyboardController>();
            if (keyboard && keyboard->isVisible() && keyboard->attachment() == attachment_)
                KeyboardMixin::dismissKeyboard(true);
        }

        // Compared by address only: by the time it is destroyed it is no longer a widget.
        QObject *attached_ = nullptr;
        // The same field while it is a widget, for the focus.
        QPointer<QWidget> field_;
        QMetaObject::Connection destroyedConnection_;
        QPointer<KeyboardAttachment> attachment_;
    };

    std::unique_ptr<FieldWatcher> watcher_;
};

} // namespace quillomar
