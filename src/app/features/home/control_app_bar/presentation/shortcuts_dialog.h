#pragma once

#include "features/home/control_app_bar/pos_shortcut_config.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <vector>

namespace quillomar {

// The help dialog of the sales screen's shortcuts: the branch picker's F1 first, then one row
// per binding with its key label, and the notes on where the shortcuts come from and on
// letter shortcuts. At most 480 by 640; closed by its close button, Escape or a tap outside.
class ShortcutsDialog : public OverlayDialog {
    Q_OBJECT
public:
    ShortcutsDialog(const std::vector<PosShortcutBinding> &bindings, QWidget *context);

    static QCoro::Task<> show(const std::vector<PosShortcutBinding> &bindings, QWidget *context);
};

} // namespace quillomar
