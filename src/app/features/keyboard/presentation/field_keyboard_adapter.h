#pragma once

#include "features/form_fields/base_form.h"
#include "features/keyboard/keyboard_controller.h"

namespace quillomar {

// The labelled form fields open the application's on-screen keyboard through this.
class KeyboardFieldAdapter final : public FieldKeyboard {
public:
    void attachToNormalKeyboard(QWidget *, std::function<void(const QString &text)> onText) override
    {
        KeyboardMixin::attachToNormalKeyboard(std::move(onText));
    }
    void attachToNumericKeyboard(QWidget *, std::function<void(const QString &text)> onText) override
    {
        KeyboardMixin::attachToNumericKeyboard(std::move(onText));
    }
};

} // namespace quillomar
