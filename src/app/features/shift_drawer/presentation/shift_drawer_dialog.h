#pragma once

#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "runtime/observable.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace quillomar {

class ShiftDrawerController;

// The heading of the register card for a drawer status.
QString registerStatusLabel(DrawerStatus status);
// The error line of the register card: the translation of the few errors the cashier can act
// on, a general line for other settled failures, nothing while the recovery notice speaks.
std::optional<QString> registerErrorText(const ShiftDrawerState &state);

// The content of the shift drawer dialog: the register card, its details, the recovery notice
// and the attendance card, redrawn from the controller's state.
class ShiftDrawerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ShiftDrawerPanel(ShiftDrawerController &controller, QWidget *parent = nullptr);

private:
    void redraw();
    void loadSummaryIfOpen(const std::optional<ShiftDrawerState> &state);
    QWidget *registerCard(const ShiftDrawerState &state);
    QWidget *recoveryNotice(const ShiftDrawerState &state);
    QWidget *attendanceCard(const ShiftDrawerState &state);
    QWidget *unavailableNotice();

    ShiftDrawerController &controller_;
    QVBoxLayout *column_ = nullptr;
    std::optional<QString> summaryAskedFor_;
    std::vector<ObservableSubscription> watches_;
};

// The cash register dialog ("shift-drawer-dialog").
class ShiftDrawerDialog : public OverlayDialog {
    Q_OBJECT
public:
    ShiftDrawerDialog(ShiftDrawerController &controller, QWidget *context);

    // Re-checks the register with the server (not waited for) and shows the dialog until the
    // cashier closes it.
    static QCoro::Task<> show(QWidget *context, ShiftDrawerController &controller);
};

} // namespace quillomar
