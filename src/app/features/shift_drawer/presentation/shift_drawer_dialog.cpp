/*
 * Shows the register and the cashier's attendance as cards in a scrolling dialog, and turns
 * presses into controller calls or further dialogs. ShiftDrawerPanel rebuilds all its cards
 * whenever the controller's state, busy flag or message changes, so a card is never updated in
 * place. The buttons start detached tasks and do not touch the widgets afterwards; what the tasks
 * change comes back through the same watched values. Beside drawing, the panel asks for the
 * register summary once it sees an open register, and RegisterDetailsView shows the result.
 */
#include "features/shift_drawer/presentation/shift_drawer_dialog.h"

#include "features/core/core.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/shift_drawer/presentation/register_dialogs.h"
#include "features/shift_drawer/presentation/register_summary_view.h"
#include "features/login/login_widgets.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "utils/money.h"
#include "widgets/dialog_header.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Converts to the device's time zone before dropping the date: 22:30 UTC reads as 00:30 at UTC+2.
// The day is not part of the text.
QString timeText(const QDateTime &time)
{
    // Hour and minute in the formatting locale's own time-of-day form (its digits as the
    // application chose them).
    const QLocale locale;
    return locale.toString(time.toLocalTime().time(), locale.timeFormat(QLocale::ShortFormat));
}

// A caller that needs another colour than the default or the muted one sets it on the returned
// label, as registerCard() does for errors.
QLabel *textLine(const QString &text, QWidget *parent, const QString &name = {}, bool muted = false)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    if (muted)
        WidgetStyle::setTextColour(label, WidgetStyle::colors().onSurfaceVariant);
    return label;
}

// The layout has to stay a QVBoxLayout: registerCard(), recoveryNotice() and attendanceCard() cast
// frame->layout() to that type without a check.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("variant", QStringLiteral("card"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(space::all(space::kLg));
    column->setSpacing(space::kSm);
    return frame;
}

// The label takes all the width left beside the icon, so a long title wraps there and does not
// push the icon away.
QWidget *heading(Glyph glyph, const QString &text, QWidget *parent, const QString &name = {})
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(space::kSm);
    auto *icon = new QLabel(row);
    icon->setPixmap(glyphIcon(glyph, &ColorScheme::primary).pixmap(24, 24));
    layout->addWidget(icon);
    auto *label = new QLabel(text, row);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    WidgetStyle::setFont(label, widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    layout->addWidget(label, 1);
    return row;
}

// A full-width action; while the controller is busy it is disabled and shows a small
// progress indicator in place of its icon.
QPushButton *actionButton(const QString &key, Glyph glyph, const QString &name, bool busy, bool tonal,
                          QWidget *parent)
{
    // The icon and the text are laid out by hand, centred together in either direction.
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    // The button's own text stays empty because the label is a child widget, so assistive tools
    // get the name from here.
    button->setAccessibleName(translate(key));
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then set
    // off a register action.
    button->setAutoDefault(false);
    if (tonal)
        button->setProperty("variant", QStringLiteral("outlined"));
    // Keeps a second press from starting another action while one is running. The change of the
    // busy flag redraws the panel, which builds the button anew in its enabled form.
    button->setEnabled(!busy);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(space::sides(space::kLg, 0));
    layout->setSpacing(space::kSm);
    layout->addStretch(1);
    if (busy) {
        auto *progress = new QProgressBar(button);
        progress->setObjectName(QStringLiteral("action-busy"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(18, 4);
        layout->addWidget(progress);
    } else {
        auto *icon = new QLabel(button);
        icon->setPixmap(glyphIcon(glyph, tonal ? GlyphColour(&ColorScheme::primary) : GlyphColour(&ColorScheme::onPrimary))
                            .pixmap(18, 18));
        // The icon and the text lie on top of the button, so they let the mouse through and a
        // press on them counts as a press on the button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon);
    }
    auto *text = new QLabel(translate(key), button);
    text->setObjectName(name + QStringLiteral("-label"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    WidgetStyle::setFont(text, widget_metrics::kBody, widget_metrics::kBoldWeight);
    // The text is a separate label, so its colour is chosen here to match the button: primary on
    // an outlined one, onPrimary on a filled one, and onSurface at 38 % opacity while disabled.
    const auto &colors = WidgetStyle::colors();
    const QColor ink = !busy ? (tonal ? colors.primary : colors.onPrimary) : WidgetStyle::withOpacity(colors.onSurface, 0.38);
    WidgetStyle::setTextColour(text, ink, true);
    layout->addWidget(text);
    layout->addStretch(1);
    return button;
}

} // namespace

// Each listed status returns from the switch; a value outside them gives an empty string. A new
// status needs its own case here, or the heading of the register card stays blank.
QString registerStatusLabel(DrawerStatus status)
{
    switch (status) {
    case DrawerStatus::unavailable:
        return translate(QStringLiteral("register_feature_off_title"));
    case DrawerStatus::closed:
        return translate(QStringLiteral("register_status_closed"));
    case DrawerStatus::pendingOpen:
        return translate(QStringLiteral("register_status_opening"));
    case DrawerStatus::open:
        return translate(QStringLiteral("register_status_open"));
    case DrawerStatus::pendingClose:
        return translate(QStringLiteral("register_status_closing"));
    case DrawerStatus::conflict:
        return translate(QStringLiteral("register_status_conflict"));
    }
    return {};
}

// Gives the text for the state's last error, or nothing when the register card has no error to
// show. The codes in `shown` are also translation keys and are shown even while work is unsettled.
// For "register_close_rejected" with the reason " Count missing " the result is the translated
// refusal, a line break, and the reason sentence holding "Count missing" without the outer spaces.
std::optional<QString> registerErrorText(const ShiftDrawerState &state)
{
    if (!state.lastError || state.lastError->isEmpty())
        return std::nullopt;
    static const QStringList shown = {QStringLiteral("register_open_elsewhere"), QStringLiteral("register_open_rejected"),
                                      QStringLiteral("register_close_rejected"), QStringLiteral("attendance_rejected")};
    if (shown.contains(*state.lastError)) {
        QString text = translate(*state.lastError);
        // A refusal with the back-end's own reason (a count it does not take, say) says it too.
        if (state.rejectionReason && !state.rejectionReason->trimmed().isEmpty())
            text += QLatin1Char('\n')
                + translateParams(QStringLiteral("shift_server_reason"),
                                  {{QStringLiteral("reason"), state.rejectionReason->trimmed()}});
        return text;
    }
    // An error outside the list is held back while work is unsettled, since redraw() then adds
    // recoveryNotice(), which describes the situation. Without such work the general failure text
    // is the only sign that something went wrong.
    if (state.hasUnsettledWork())
        return std::nullopt;
    return translate(QStringLiteral("register_action_failed"));
}

// ---- panel

ShiftDrawerPanel::ShiftDrawerPanel(ShiftDrawerController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("shift-drawer-panel"));
    setAccessibleName(translate(QStringLiteral("register_title")));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(space::kMd);
    // The watches keep the panel current after this point. The summary is asked for before the
    // redraw, and its progress is followed by the RegisterDetailsView that the redraw may create.
    watches_.push_back(controller_.state.subscribe([this](const auto &state) {
        loadSummaryIfOpen(state);
        redraw();
    }));
    watches_.push_back(controller_.busy.subscribe([this](const auto &) { redraw(); }));
    watches_.push_back(controller_.message.subscribe([this](const auto &) { redraw(); }));
    // Handles the state that is already there, so a panel built while the register is open loads
    // the summary and shows its cards without waiting for a change.
    loadSummaryIfOpen(controller_.state());
    redraw();
}

// Asks for the summary once per run of states with the same register id: states with the ids 7, 7
// and 9 lead to two loads. Only an open register with a server id counts; one whose opening or
// closing is pending is passed over. The id is not cleared when a load fails, so a further try for
// the same register comes from RegisterDetailsView.
void ShiftDrawerPanel::loadSummaryIfOpen(const std::optional<ShiftDrawerState> &state)
{
    if (!state || state->drawerStatus != DrawerStatus::open || !state->registerServerId)
        return;
    if (summaryAskedFor_ == state->registerServerId)
        return;
    // Set before the load starts, so that a state change during the load finds the id already
    // noted and does not start a second one.
    summaryAskedFor_ = state->registerServerId;
    startDetached(controller_.loadSummary());
}

// Throws away all the cards and builds them again from the controller's current values. Anything a
// card holds by itself is lost each time, so lasting data belongs in the controller or in a member
// of the panel.
void ShiftDrawerPanel::redraw()
{
    while (auto *item = column_->takeAt(0)) {
        // The old widgets live on until the event loop deletes them, and as children of the panel
        // they would stay visible among the new ones, hence hide(). Deleting at once is no option,
        // because a redraw can begin from the click of one of these buttons. The stretch at the
        // end has no widget, so only its item is deleted.
        if (auto *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto &state = controller_.state();
    // No state yet: a busy bar stands alone until the first state arrives and triggers a redraw.
    if (!state) {
        auto *progress = new QProgressBar(this);
        progress->setObjectName(QStringLiteral("shift-drawer-loading"));
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(120);
        column_->addWidget(progress, 0, Qt::AlignCenter);
        return;
    }
    // With the register feature off the notice replaces everything, the attendance card included.
    if (state->drawerStatus == DrawerStatus::unavailable) {
        column_->addWidget(unavailableNotice());
        column_->addStretch(1);
        return;
    }
    column_->addWidget(registerCard(*state));
    // Details need a server id and a register that is open or being closed, so one still waiting
    // to open shows none. The view is created anew on each redraw, but the summary is kept by the
    // controller, so this alone does not load it again.
    if (state->registerServerId
        && (state->drawerStatus == DrawerStatus::open || state->drawerStatus == DrawerStatus::pendingClose)) {
        auto *details = card(this, QStringLiteral("register-details-card"));
        details->layout()->addWidget(new RegisterDetailsView(controller_, details));
        column_->addWidget(details);
    }
    if (state->hasUnsettledWork())
        column_->addWidget(recoveryNotice(*state));
    if (state->attendanceStatus != AttendanceStatus::unavailable)
        column_->addWidget(attendanceCard(*state));
    column_->addStretch(1);
}

QWidget *ShiftDrawerPanel::unavailableNotice()
{
    auto *notice = card(this, QStringLiteral("register-unavailable"));
    notice->layout()->addWidget(heading(Glyph::cloudOff, translate(QStringLiteral("register_feature_off_title")), notice));
    notice->layout()->addWidget(textLine(translate(QStringLiteral("register_feature_off_body")), notice));
    return notice;
}

// Builds the card from top to bottom: status, opening details, notices, errors, and last the one
// action that fits. Only a closed and an open register get a button; in the pending and conflict
// states the card offers no action.
QWidget *ShiftDrawerPanel::registerCard(const ShiftDrawerState &state)
{
    auto *box = card(this, QStringLiteral("register-card"));
    auto *column = static_cast<QVBoxLayout *>(box->layout());
    column->addWidget(heading(Glyph::posTerminal, registerStatusLabel(state.drawerStatus), box,
                              QStringLiteral("register-status")));
    // Opening time and cash are left out for a closed register even if the state still holds them.
    // Each is optional, so one can appear without the other.
    if (state.drawerStatus != DrawerStatus::closed) {
        if (state.registerOpenedAt)
            column->addWidget(textLine(translateParams(QStringLiteral("register_opened_at"),
                                                       {{QStringLiteral("time"), timeText(*state.registerOpenedAt)}}),
                                       box, QStringLiteral("register-opened-at")));
        if (state.openingCash)
            column->addWidget(textLine(translate(QStringLiteral("register_opening_cash")) + QStringLiteral(": ")
                                           + state.openingCash->text(currencyPlaces()),
                                       box, QStringLiteral("register-opening-cash")));
    }
    if (state.drawerStatus == DrawerStatus::open && state.registerAdopted)
        column->addWidget(textLine(translate(QStringLiteral("register_adopted_notice")), box,
                                   QStringLiteral("register-adopted-notice"), true));
    // This notice and the next are tested separately, so a closed register that has not been
    // checked and does not allow checkout shows both.
    if (state.drawerStatus == DrawerStatus::closed && !state.registerCheckedAt)
        column->addWidget(textLine(translate(QStringLiteral("register_offline_notice")), box,
                                   QStringLiteral("register-offline-notice"), true));
    if (state.drawerStatus == DrawerStatus::closed && !state.canCheckout())
        column->addWidget(textLine(translate(QStringLiteral("register_closed_notice")), box,
                                   QStringLiteral("register-closed-notice"), true));
    // The state's error and the controller's message come from different places and can be present
    // together; they share one label, a line each, with the state's error first. The message is a
    // translation key, while registerErrorText() gives finished text.
    QStringList errors;
    if (const auto error = registerErrorText(state))
        errors << *error;
    if (controller_.message())
        errors << translate(*controller_.message());
    if (!errors.isEmpty()) {
        auto *label = textLine(errors.join(QLatin1Char('\n')), box, QStringLiteral("register-error"));
        WidgetStyle::setTextColour(label, WidgetStyle::colors().error);
        column->addWidget(label);
    }
    const bool busy = controller_.busy();
    QPointer<ShiftDrawerPanel> self(this);
    if (state.drawerStatus == DrawerStatus::closed) {
        auto *open = actionButton(QStringLiteral("open_register"), Glyph::check, QStringLiteral("drawer-open"), busy,
                                  false, box);
        // window() is read at the click, not while the card is built, so the dialog gets the
        // window that the panel is in at that time. The task runs detached, so the panel can be
        // redrawn, and this button replaced, while the dialog is open.
        connect(open, &QPushButton::clicked, this,
                [this] { startDetached(showOpenRegisterDialog(window(), controller_)); });
        column->addWidget(open);
    } else if (state.drawerStatus == DrawerStatus::open) {
        auto *close = actionButton(QStringLiteral("close_register"), Glyph::clockLock, QStringLiteral("drawer-close"),
                                   busy, false, box);
        connect(close, &QPushButton::clicked, this,
                [this] { startDetached(showCloseRegisterDialog(window(), controller_)); });
        column->addWidget(close);
    }
    return box;
}

// Explains unsettled work and offers to check again. A conflict on either side, attendance or
// register, is enough for the conflict text.
QWidget *ShiftDrawerPanel::recoveryNotice(const ShiftDrawerState &state)
{
    auto *box = card(this, QStringLiteral("register-recovery"));
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(box);
    icon->setPixmap(glyphIcon(Glyph::warning, &ColorScheme::tertiary).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    const bool conflict =
        state.attendanceStatus == AttendanceStatus::conflict || state.drawerStatus == DrawerStatus::conflict;
    // A change that meets an ended session waits for the next sign-in, and the cashier is told
    // so: checking again cannot send it before then.
    const bool waitsForSignIn = state.lastError == QLatin1String(kWaitsForSignIn);
    // The texts have a fixed rank: conflict first, then waiting for the sign-in, then plain
    // pending. An unset lastError compares unequal to the code, so it falls through to the pending
    // text.
    row->addWidget(textLine(translate(conflict         ? QStringLiteral("register_conflict_notice")
                                      : waitsForSignIn ? QString::fromLatin1(kWaitsForSignIn)
                                                       : QStringLiteral("register_pending_notice")),
                            box, QStringLiteral("register-recovery-text")),
                   1);
    // Depends on the error alone, so the offer also appears beside a conflict text.
    // RegisterDetailsView tests the same code and then leaves out its own sign-in button, so a
    // change to this condition has to be made there too.
    if (waitsForSignIn)
        row->addWidget(signInAgainButton(QStringLiteral("register-sign-in-again"), box), 0, Qt::AlignVCenter);
    auto *again = new QToolButton(box);
    again->setObjectName(QStringLiteral("shift-recover"));
    again->setToolTip(translate(QStringLiteral("register_check_again")));
    again->setIcon(glyphIcon(Glyph::chevronForward, &ColorScheme::primary, {}, layoutDirection() == Qt::RightToLeft));
    again->setMinimumSize(48, 48);
    again->setEnabled(!controller_.busy());
    connect(again, &QToolButton::clicked, this, [this] { startDetached(controller_.recover()); });
    row->addWidget(again);
    // The row was created without a parent; adding it here hands it to the card's layout, which
    // then owns it.
    static_cast<QVBoxLayout *>(box->layout())->addLayout(row);
    return box;
}

// Clocking out is tied to the register: while signed in with the register in any state but closed,
// the card shows a hint in place of the button. With a pending close the hint stays, and once the
// status is closed the clock-out button takes its place. Clocking in has no such condition.
QWidget *ShiftDrawerPanel::attendanceCard(const ShiftDrawerState &state)
{
    auto *box = card(this, QStringLiteral("attendance-card"));
    auto *column = static_cast<QVBoxLayout *>(box->layout());
    column->addWidget(heading(Glyph::clockLock, translate(QStringLiteral("attendance_title")), box));
    // at() throws for a status without an entry, so a new AttendanceStatus has to be added here as
    // well. The entry for `unavailable` completes the map, although redraw() does not build this
    // card in that status.
    static const std::map<AttendanceStatus, const char *> labels = {
        {AttendanceStatus::unavailable, "register_feature_off_title"},
        {AttendanceStatus::signedOut, "attendance_signed_out"},
        {AttendanceStatus::pendingIn, "attendance_pending_in"},
        {AttendanceStatus::signedIn, "attendance_signed_in"},
        {AttendanceStatus::pendingOut, "attendance_pending_out"},
        {AttendanceStatus::conflict, "attendance_conflict"}};
    column->addWidget(textLine(translate(QString::fromLatin1(labels.at(state.attendanceStatus))), box,
                               QStringLiteral("attendance-status")));
    const bool signedIn = state.attendanceStatus == AttendanceStatus::signedIn;
    if (signedIn && state.clockInAt)
        column->addWidget(textLine(translateParams(QStringLiteral("attendance_started"),
                                                   {{QStringLiteral("time"), timeText(*state.clockInAt)}}),
                                   box, QStringLiteral("attendance-started"), true));
    if (signedIn && state.drawerStatus != DrawerStatus::closed) {
        auto *hint = textLine(translate(QStringLiteral("attendance_close_register_first")), box,
                              QStringLiteral("attendance-close-first"), true);
        WidgetStyle::setFont(hint, widget_metrics::kBodySmall);
        column->addWidget(hint);
    }
    const bool busy = controller_.busy();
    if (state.attendanceStatus == AttendanceStatus::signedOut) {
        auto *in = actionButton(QStringLiteral("clock_in"), Glyph::chevronForward, QStringLiteral("shift-clock-in"),
                                busy, true, box);
        connect(in, &QPushButton::clicked, this, [this] { startDetached(controller_.clockIn()); });
        column->addWidget(in);
    } else if (signedIn && state.drawerStatus == DrawerStatus::closed) {
        auto *out = actionButton(QStringLiteral("clock_out"), Glyph::logout, QStringLiteral("shift-clock-out"), busy,
                                 true, box);
        connect(out, &QPushButton::clicked, this, [this] { startDetached(controller_.clockOut()); });
        column->addWidget(out);
    }
    return box;
}

// ---- dialog

ShiftDrawerDialog::ShiftDrawerDialog(ShiftDrawerController &controller, QWidget *context) : OverlayDialog(context)
{
    setObjectName(QStringLiteral("shift-drawer-dialog"));
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(space::kLg, space::kMd, space::kSm, space::kLg);
    outer->setSpacing(space::kSm);
    DialogHeaderContent header;
    header.icon = Glyph::posTerminal;
    header.title = translate(QStringLiteral("register_title"));
    header.titleSize = widget_metrics::kHeadline;
    header.titleWeight = 400;
    header.closeName = QStringLiteral("shift-drawer-close");
    header.closeKind = DialogCloseKind::toolButton;
    header.closeSize = 0;
    const DialogHeader built = buildDialogHeader(header, panel());
    // The header's close button ends the dialog as rejected. Nothing is lost by that, since the
    // actions are carried out by the controller and not on closing.
    connect(built.close, &QAbstractButton::clicked, this, &QDialog::reject);
    outer->addLayout(built.row);

    // The area asks for its content's whole height, again whenever the content changes (the
    // register opened, the cashier clocked in), so the dialog grows with it up to the window.
    auto *scroll = new FittingScrollArea(panel());
    scroll->setObjectName(QStringLiteral("shift-drawer-scroll"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("shift-drawer-content"));
    auto *contentColumn = new QVBoxLayout(content);
    // Leaves a gap between the cards and the scroll bar. Together with the outer layout's right
    // margin, also kSm, it makes up the space on that side.
    contentColumn->setContentsMargins(0, 0, space::kSm, 0);
    contentColumn->addWidget(new ShiftDrawerPanel(controller, content));
    // The content already has its layout and the panel when it is handed over, the order a Qt
    // scroll area needs to size it properly; from here the scroll area owns it.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // The width is worked out once, from the dialog's width at construction: 1000 gives 760, 500
    // gives 468, and 300 gives 280 because 268 is under the lower bound. Beyond 720 in height the
    // scroll area takes over.
    panel()->setMaximumSize(760, 720);
    // As wide as the window allows, up to 760, with a margin of 16 around it.
    panel()->setMinimumWidth(qMin(760, qMax(280, width() - 32)));
}

// The refresh is started but not awaited, so the dialog opens at once with the state at hand, and
// newer data reaches the panel through its watches. The controller is held by reference until the
// dialog closes, so it has to outlive this task.
QCoro::Task<> ShiftDrawerDialog::show(QWidget *context, ShiftDrawerController &controller)
{
    startDetached(controller.refreshFromServer());
    co_await execDialog(new ShiftDrawerDialog(controller, context));
}

} // namespace quillomar
