#pragma once

#include "features/form_fields/form_fields.h"
#include "features/keyboard/keyboard_controller.h"
#include "runtime/service_registry.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace quillomar {

// The labelled form fields open the application's on-screen keyboard through this. The keyboard
// closes when the field it types into is hidden or destroyed (its screen was left, its dialog
// closed) or hands the focus to another control (a button that opens a picker, say), so that
// it never stays over a screen that has nothing to type into. A window that merely stops being
// the active one keeps it.
class KeyboardFieldAdapter final : public FieldKeyboard {
public:
    KeyboardFieldAdapter() : watcher_(std::make_unique<FieldWatcher>()) {}

    void attachToNormalKeyboard(QWidget *field, std::function<void(const QString &text)> onText) override
    {
        KeyboardMixin::attachToNormalKeyboard(std::move(onText));
        watcher_->watch(field);
    }
    void attachToNumericKeyboard(QWidget *field, std::function<void(const QString &text)> onText) override
    {
        KeyboardMixin::attachToNumericKeyboard(std::move(onText));
        watcher_->watch(field);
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
            // Every attach starts a new keyboard text, also a second tap on the same field:
            // the one to compare with when the field goes is always the latest.
            auto *keyboard = ServiceRegistry::instance().existing<KeyboardController>();
            text_ = keyboard ? keyboard->textController() : nullptr;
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
            // The keyboard starts a text of its own for every field; another field taking it
            // over later must not lose it when this one goes.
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
            if (keyboard && keyboard->isVisible() && keyboard->textController() == text_)
                KeyboardMixin::dismissKeyboard(true);
        }

        // Compared by address only: by the time it is destroyed it is no longer a widget.
        QObject *attached_ = nullptr;
        // The same field while it is a widget, for the focus.
        QPointer<QWidget> field_;
        QMetaObject::Connection destroyedConnection_;
        QPointer<KeyboardText> text_;
    };

    std::unique_ptr<FieldWatcher> watcher_;
};

} // namespace quillomar
