/*
 * Builds the header of the sales screen: business identity, branch picker, clock, register chip,
 * action buttons and overflow menu. ControlAppBar starts with an empty content widget; a
 * zero-length timer, started by the first resize or show, calls rebuild(), which picks a wide or
 * compact form from the header's size and makes the child widgets anew. Controller changes are
 * compared through look(), a snapshot of what is displayed, and queue a rebuild when it differs
 * from the one last drawn. Action buttons and menu entries lead to handleAction(), which runs a
 * controller operation or opens a screen given by the caller. The form flags set in rebuild() also
 * steer menuEntries(), so an action with its own button is left out of the menu.
 */
#include "features/home/control_app_bar/presentation/control_app_bar.h"

#include "features/business_locations/business_locations.h"
#include "features/core/core.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/control_app_bar/presentation/pos_shortcut_listener.h"
#include "features/home/control_app_bar/presentation/shortcuts_dialog.h"
#include "features/shift_drawer/shift_drawer.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/detached_task.h"
#include "utils/image_url.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"
#include "widgets/reading_start.h"
#include "widgets/widget_style.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// A width of 980 gives the wide form and 979 the compact one. The two limits below apply within
// the compact form: under 480 wide the business name gives way to the logo, and under 64 high the
// padding shrinks and the picker drops its caption.
constexpr int kWideFrom = 980;
constexpr int kCompactNarrowBelow = 480;
constexpr int kCompactShortBelow = 64;
// The wide form's business logo, and the padding above and below it where the header has room.
constexpr int kWideLogo = 48;
constexpr int kWidePadding = 10;
// Smallest side of the icon buttons and smallest height of the worded ones. computeMode() also
// multiplies it to estimate the row of inline buttons, so changing it moves the widths at which
// those appear.
constexpr int kButton = 48;

// A conflict is worded like the two pending states, and a status not named here reads as closed.
// buildChip() compares the returned key with register_chip_pending to pick its colours, and
// computeMode() measures the three texts by key, so a renamed key has to change in those places
// too.
QString chipKey(DrawerStatus status)
{
    switch (status) {
    case DrawerStatus::open:
        return QStringLiteral("register_chip_open");
    case DrawerStatus::pendingOpen:
    case DrawerStatus::pendingClose:
    case DrawerStatus::conflict:
        return QStringLiteral("register_chip_pending");
    default:
        return QStringLiteral("register_chip_closed");
    }
}

// Measures a text on one line before its widget exists. The result is useful only if the size and
// weight passed here are those the widget is later given.
int textWidth(const QString &text, int pixelSize, int weight)
{
    return QFontMetrics(WidgetStyle::font(pixelSize, weight)).horizontalAdvance(text);
}

// Details that are absent, or whose name is blank, give the fallback name, so the header has a
// title before the business is known. The blank test trims the name, but a usable name is returned
// as it was stored.
QString businessNameOf(const std::shared_ptr<const BusinessDetailsModel> &details)
{
    if (!details || details->name.trimmed().isEmpty())
        return QStringLiteral("Quillomar");
    return details->name;
}

// An icon-and-tooltip button with neutral container colours, at least 48 by 48.
QToolButton *appBarButton(const QString &name, Glyph glyph, const QString &label)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, GlyphColour(&ColorScheme::onSurfaceVariant)));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(label);
    // The button has no text of its own, so the tooltip's words also serve screen readers.
    button->setAccessibleName(label);
    button->setMinimumSize(kButton, kButton);
    button->setCursor(Qt::PointingHandCursor);
    const auto &colors = WidgetStyle::colors();
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }"
                                         "QToolButton:hover { background: %2; }")
                              .arg(WidgetStyle::css(WidgetStyle::withOpacity(colors.secondaryContainer, 0.6)),
                                   WidgetStyle::css(colors.secondaryContainer)));
    return button;
}

// The glyph of each action; actions without a glyph of their own show none.
std::optional<Glyph> glyphOf(HeaderAction action)
{
    switch (action) {
    case HeaderAction::registerChip:
    case HeaderAction::registerDetails:
        return Glyph::posTerminal;
    case HeaderAction::reports:
    case HeaderAction::usageReports:
        return Glyph::insights;
    case HeaderAction::expense:
        return Glyph::receipt;
    case HeaderAction::sync:
        return Glyph::sync;
    case HeaderAction::shortcuts:
        return Glyph::keyboard;
    case HeaderAction::language:
        return Glyph::translate;
    case HeaderAction::printerSettings:
        return Glyph::print;
    case HeaderAction::fullscreen:
        return Glyph::fullscreen;
    case HeaderAction::deleteAccount:
        return Glyph::deleteForever;
    case HeaderAction::logout:
        return Glyph::logout;
    default:
        return std::nullopt;
    }
}

// The demo flag changes the wording of account deletion alone; other actions ignore it. The switch
// has no default, which lets a compiler that checks enum switches point out a new action without a
// label, and a value that matches no case gives an empty string.
QString labelKeyOf(HeaderAction action, bool demo)
{
    switch (action) {
    case HeaderAction::registerChip:
    case HeaderAction::registerDetails:
        return QStringLiteral("register_details");
    case HeaderAction::reports:
        return QStringLiteral("reports_title");
    case HeaderAction::shortcuts:
        return QStringLiteral("shortcuts");
    case HeaderAction::expense:
        return QStringLiteral("add_expense");
    case HeaderAction::sync:
        return QStringLiteral("sync_items");
    case HeaderAction::fullscreen:
        return QStringLiteral("full_screen");
    case HeaderAction::printerSettings:
        return QStringLiteral("printer_settings");
    case HeaderAction::language:
        return QStringLiteral("language_title");
    case HeaderAction::feedback:
        return QStringLiteral("send_feedback");
    case HeaderAction::moreApps:
        return QStringLiteral("more_apps");
    case HeaderAction::usageReports:
        return QStringLiteral("usage_reports");
    case HeaderAction::deleteAccount:
        return demo ? QStringLiteral("delete_demo") : QStringLiteral("delete_account");
    case HeaderAction::logout:
        return QStringLiteral("log_out");
    }
    return {};
}

} // namespace

QString headerActionName(HeaderAction action)
{
    // The table is indexed by the enumerator's numeric value, so its order has to follow the
    // declaration of HeaderAction. An action inserted there needs its name at the same position
    // here, or later actions take their neighbour's name. fillMenu() builds the object names of
    // its entries from these strings.
    static const char *const names[] = {"register", "registerDetails", "reports",      "shortcuts",    "expense",
                                        "sync",     "fullscreen",      "printerSettings", "language", "feedback",
                                        "moreApps", "usageReports",    "deleteAccount", "logout"};
    return QLatin1String(names[static_cast<int>(action)]);
}

// ---- business logo

BusinessLogo::BusinessLogo(const QString &businessName, std::optional<QString> logoUrl, int size, QWidget *parent)
    : QWidget(parent), initials_(initialsOf(businessName)), size_(size)
{
    setObjectName(QStringLiteral("business-logo"));
    setFixedSize(size, size);
    // The picture shows at most two initials, so the full business name goes into the accessible
    // name.
    setAccessibleName(translateParams(QStringLiteral("business_logo"), {{QStringLiteral("name"), businessName}}));
    // The picture itself is loaded by the image cache once the catalogue's loader is shared;
    // until then (and for an address that is not usable) the initials stand for it.
    Q_UNUSED(ImageUrl::usable(logoUrl));
}

// Takes the first character of the first two words in upper case: "blue corner shop" gives "BC"
// and "kiosk" gives "K". A name that is empty or all spaces gives an empty string, which
// paintEvent() answers with a storefront glyph.
QString BusinessLogo::initialsOf(const QString &name)
{
    const QStringList words = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // Cuts at a grapheme boundary rather than after one QChar, so a letter with a combining
    // accent, or a character stored as a surrogate pair, stays whole. If the finder reports no
    // boundary, one code unit is taken.
    const auto firstGrapheme = [](const QString &word) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const int end = finder.toNextBoundary();
        return word.left(end > 0 ? end : 1);
    };
    QString initials = firstGrapheme(words.at(0));
    // Words after the second are ignored, which keeps the text short enough for the square.
    if (words.size() >= 2)
        initials += firstGrapheme(words.at(1));
    return initials.toUpper();
}

void BusinessLogo::paintEvent(QPaintEvent *)
{
    const auto &colors = WidgetStyle::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 12, 12);
    painter.fillPath(path, colors.primaryContainer);
    if (initials_.isEmpty()) {
        // The glyph takes the middle half of the square: in a logo of 48 it starts at 12 and is 24
        // wide.
        const QRectF mark(width() * 0.25, height() * 0.25, width() * 0.5, height() * 0.5);
        paintGlyph(painter, mark, Glyph::storefront, colors.onPrimaryContainer);
        return;
    }
    painter.setPen(colors.onPrimaryContainer);
    // The wide form's logo of 48 gets 18 pixel letters, and the compact form's logo of 40 gets 16.
    painter.setFont(WidgetStyle::font(size_ >= 48 ? 18 : 16, 700));
    painter.drawText(rect(), Qt::AlignCenter, initials_);
}

// ---- clock

HeaderClock::HeaderClock(TimeSource now, QWidget *parent) : QWidget(parent), now_(std::move(now))
{
    setObjectName(QStringLiteral("header-clock"));
    // An empty time source falls back to the system clock. A caller can pass its own source, and
    // both the text and the timer's delay then follow it.
    if (!now_)
        now_ = [] { return QDateTime::currentDateTime(); };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(glyphIcon(Glyph::schedule, GlyphColour(&ColorScheme::onSurfaceVariant)).pixmap(18, 18));
    row->addWidget(icon);
    label_ = new QLabel;
    label_->setObjectName(QStringLiteral("header-clock-text"));
    QFont font = WidgetStyle::font(16, 700);
    font.setStyleHint(QFont::Monospace);
    label_->setFont(font);
    row->addWidget(label_);
    setMinimumHeight(48);
    // The timer fires once and is started again with a freshly computed delay, so small delays do
    // not add up as they would with a fixed interval of a minute.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HeaderClock::tick);
    label_->setText(format(now_()));
    setAccessibleName(translate(QStringLiteral("current_time")) + QLatin1Char(' ') + label_->text());
    schedule();
}

QString HeaderClock::text() const
{
    return label_->text();
}

// Drops the seconds and milliseconds and adds a minute, then measures the distance. At
// 10:15:42.250 the boundary is 10:16:00.000 and the result is 17750; exactly on a minute it is
// 60000. A negative distance is raised to 0, because a timer cannot take one.
qint64 HeaderClock::msUntilNextMinute(const QDateTime &time)
{
    QDateTime boundary = time;
    boundary.setTime(QTime(time.time().hour(), time.time().minute()));
    boundary = boundary.addSecs(60);
    return std::max<qint64>(0, time.msecsTo(boundary));
}

// Reads the time anew for each start. If the timer fires a little early, tick() shows the same
// minute again and this arms it for the remaining moment.
void HeaderClock::schedule()
{
    timer_.start(int(msUntilNextMinute(now_())));
}

void HeaderClock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A clock that was hidden missed its minutes: catch up and run on from now.
    label_->setText(format(now_()));
    schedule();
}

void HeaderClock::tick()
{
    // A hidden clock does not start its timer again, so it causes no further wake-ups. showEvent()
    // is what sets it going once more; without that the text would stay at the old minute.
    if (!isVisible())
        return;
    label_->setText(format(now_()));
    setAccessibleName(translate(QStringLiteral("current_time")) + QLatin1Char(' ') + label_->text());
    schedule();
}

// Uses the short time pattern of the current locale, so the text may be in 12 or 24 hour form. An
// exception from the locale helpers is caught here and gives HH:mm instead, so it does not escape
// into the constructor or a timer slot.
QString HeaderClock::format(const QDateTime &time)
{
    QString pattern;
    try {
        pattern = LocaleFormat::qtLocaleFor(LocaleFormat::currentTag()).timeFormat(QLocale::ShortFormat);
        return LocaleFormat::time(time.time(), pattern);
    } catch (...) {
        return time.time().toString(QStringLiteral("HH:mm"));
    }
}

// Width the clock is expected to need, from a fixed sample with a two-digit hour, so that the
// header's form does not change as the minutes pass. The 44 covers the side margins of 8 each, the
// icon of 18 and the spacing of 6, with 4 to spare. computeMode() asks for this before the clock
// widget exists.
int HeaderClock::headerClockWidth()
{
    const QString sample = format(QDateTime(QDate(2026, 1, 1), QTime(22, 58)));
    return textWidth(sample, 16, 700) + 44;
}

// ---- header

ControlAppBar::ControlAppBar(std::shared_ptr<ControlAppbarController> controller, Screens screens, QWidget *parent)
    : QFrame(parent), controller_(std::move(controller)), screens_(std::move(screens))
{
    setObjectName(QStringLiteral("pos-header"));
    setAutoFillBackground(true);
    // A single shot with no delay runs once control is back in the event loop, and starting it
    // again while it waits replaces the earlier start. Several resizes before the first build
    // therefore end in one build.
    firstBuild_.setSingleShot(true);
    firstBuild_.setInterval(0);
    connect(&firstBuild_, &QTimer::timeout, this, [this] {
        // A queued redraw or a language change may have built the content while the timer waited;
        // building again would throw that work away.
        if (!built_)
            rebuild();
    });
    // Redrawn on the next turn of the event loop: a change may come from a control of the
    // header itself (the branch picker's choice), which must not be deleted under its own
    // signal; several changes in one turn redraw once.
    const auto redraw = [this](const auto &) {
        // Many notifications change nothing the header displays, so the snapshot is compared
        // first. Before the first build there is no snapshot, and a notification then counts as a
        // change.
        if (shownLook_ != look())
            scheduleRebuild();
    };
    watches_.push_back(controller_->businessDetails.subscribe(redraw));
    watches_.push_back(controller_->branches.subscribe(redraw));
    watches_.push_back(controller_->branchRevision.subscribe(redraw));
    watches_.push_back(controller_->singleBranch.subscribe(redraw));
    watches_.push_back(controller_->fullScreen.subscribe(redraw));
    watches_.push_back(controller_->loggedInUser.subscribe(redraw));
    // The shift drawer may be absent. The chip then shows the closed state and there is nothing to
    // subscribe to.
    if (auto *drawer = controller_->shiftDrawer())
        watches_.push_back(drawer->state.subscribe(redraw));

    // The listener holds the controller weakly, so its callback does not keep the controller
    // alive. The callback returns a reference, so it needs a lasting empty list to refer to once
    // the controller is gone.
    std::weak_ptr<ControlAppbarController> weak = controller_;
    listener_ = new PosShortcutListener(
        this,
        [weak]() -> const std::vector<PosShortcutBinding> & {
            static const std::vector<PosShortcutBinding> none;
            const auto controller = weak.lock();
            return controller ? controller->shortcutBindings() : none;
        },
        [this](PosShortcutAction action) {
            if (!screens_.makeActions)
                return;
            // The actions may still be running when the header is destroyed. They get the window
            // through a guarded pointer, which then yields null rather than a dangling address.
            QPointer<ControlAppBar> self(this);
            auto actions = std::shared_ptr<PosShortcutActions>(
                screens_.makeActions([self]() -> QWidget * { return self ? self->window() : nullptr; }));
            if (actions)
                startDetached([actions, action]() -> QCoro::Task<> { co_await actions->run(action); });
        });
    // Installed on the application, so that F1 reaches eventFilter() whichever widget has the
    // focus. The destructor takes it off again, after checking that the application object still
    // exists.
    qApp->installEventFilter(this);
    content_ = new QWidget(this);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The header takes the width it is given and picks its form from it.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->addWidget(content_);
    // The content is built when the header first gets its size or is shown: built now, at the
    // size a new widget has, it would be the compact form, thrown away at the first resize.
}

ControlAppBar::~ControlAppBar()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

// A choice needs more than one branch and a controller that is not held to a single one. The
// answer decides between the combo box and the read-only field, whether look() records the branch
// list, and whether F1 does anything.
bool ControlAppBar::canChoose() const
{
    return !controller_->singleBranch() && controller_->branches().size() > 1;
}

// Needs both a reports screen and a permission callback that says yes; a missing callback counts
// as no. The callback is asked anew at each call, so computeMode(), menuEntries() and rebuild()
// follow its present answer.
bool ControlAppBar::reportsAllowed() const
{
    return offers(HeaderAction::reports) && screens_.canOpenReports && screens_.canOpenReports();
}

bool ControlAppBar::offers(HeaderAction action) const
{
    // These actions are handled by the header or its controller in handleAction() and need no
    // entry in the screens map. An action added to this group needs its own case there as well.
    switch (action) {
    case HeaderAction::registerChip:
    case HeaderAction::registerDetails:
    case HeaderAction::shortcuts:
    case HeaderAction::fullscreen:
    case HeaderAction::logout:
        return true;
    default: {
        // Everything else opens a screen given to the header: without it the action is not
        // offered at all, rather than offered and then refused.
        const auto found = screens_.screens.find(action);
        // An entry holding an empty function counts as no screen, just like a missing entry.
        return found != screens_.screens.end() && found->second;
    }
    }
}

bool ControlAppBar::clockShown() const
{
    return clock_ && !clock_->isHidden();
}

// Chooses how many actions the wide form shows beside the menu, from estimated widths and before
// the widgets are made. With chip and expense texts of 100 each, labelled is 414. At a width of
// 980 the budget is 528, so the words fit but four more buttons (606) do not, giving the labelled
// mode. At 1100 the budget is 648 and the four fit; with reports allowed the fifth brings 654,
// which is again too much.
WideActions ControlAppBar::computeMode(int width, bool *clock) const
{
    int chip = 0;
    // The widest of the three chip texts is used, so opening or closing the register does not
    // alter the header's form.
    for (const char *key : {"register_chip_open", "register_chip_closed", "register_chip_pending"})
        chip = std::max(chip, textWidth(translate(QLatin1String(key)), widget_metrics::kBody, 700));
    const int expense = textWidth(translate(QStringLiteral("add_expense")), widget_metrics::kBodyLarge, 700);
    const int labelled = chip + 60 + 8 + (expense + 66) + 8 + 48 + 24;
    // Reports, sync, shortcuts, full screen and log out make five buttons, or four when reports
    // are not allowed.
    const int inlineWidth = kButton * (reportsAllowed() ? 5 : 4);
    const int clockWidth = HeaderClock::headerClockWidth() + 8;
    // The 452 equals the least room for the rest of the row in rebuild(): 200 for the identity,
    // 180 for the picker, two gaps of 16 and side margins of 20 each.
    const int budget = width - 452;
    WideActions mode = WideActions::minimal;
    int used = 0;
    if (labelled + inlineWidth <= budget) {
        mode = WideActions::all;
        used = labelled + inlineWidth;
    } else if (labelled <= budget) {
        mode = WideActions::labelled;
        used = labelled;
    }
    *clock = mode != WideActions::minimal && used + clockWidth <= budget;
    return mode;
}

// The content is first made on a timer's turn after the header has its size and is shown,
// not in the turn that shows it: that turn is the whole sales screen's (the header alone, its
// branch picker and first fonts, is most of it: 25 ms on a quiet till, twice that on a busy
// two-core one), and a turn of the timer follows the posted work of its own (layout, paint).
void ControlAppBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Once content exists, a resize makes new widgets only if it crosses a limit of the form.
    // Otherwise the layout stretches the widgets that are there, and the wide padding is fitted to
    // the new height below.
    if (built_)
        rebuildIfFormChanged();
    else
        firstBuild_.start();
    fitWidePadding();
}

void ControlAppBar::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!built_)
        firstBuild_.start();
}

void ControlAppBar::fitWidePadding()
{
    // The wide form in the 64 of the tabbed layout: less room above and below, so that the
    // 48 of the business logo and of the buttons stay whole.
    if (!wide_ || !content_ || !content_->layout())
        return;
    // A height of 64 leaves (64 - 48) / 2 = 8 above and below. A height of 80 would leave 16 and
    // is held to 10, and one under 48 gives 0 rather than a negative margin.
    const int padding = std::clamp((height() - kWideLogo) / 2, 0, kWidePadding);
    content_->layout()->setContentsMargins(20, padding, 20, padding);
}

void ControlAppBar::scheduleRebuild()
{
    // One rebuild is enough for the changes of a turn, because it reads the controller's state
    // when it runs and not when it was asked for.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a change arriving during it can queue another
            // one.
            rebuildPending_ = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

// Works out the same five values as the start of rebuild() and compares them with those last
// drawn. The two calculations have to stay alike: a limit changed in one place alone would make
// the header rebuild on resizes that change nothing, or keep a form that no longer fits.
void ControlAppBar::rebuildIfFormChanged()
{
    const bool wide = width() >= kWideFrom;
    bool clock = false;
    const WideActions mode = wide ? computeMode(width(), &clock) : WideActions::minimal;
    const bool narrow = !wide && width() < kCompactNarrowBelow;
    const bool isShort = !wide && height() < kCompactShortBelow;
    if (wide != wide_ || mode != mode_ || clock != showClock_ || narrow != narrow_ || isShort != short_)
        rebuild();
}

namespace {

// The business name asks for at most cap of width and, when the header gives it less, is cut
// with an ellipsis at the width it has rather than clipped mid-letter.
class BusinessNameLabel : public QLabel {
public:
    BusinessNameLabel(QString name, int cap) : name_(std::move(name)), cap_(cap) { setText(name_); }

    QSize sizeHint() const override
    {
        QSize hint = QLabel::sizeHint();
        // Measured from the full name and not from the text on show. Otherwise a name once cut
        // would ask for its shortened width and could not grow back when the header widens. A name
        // 300 wide with a cap of 260 asks for 260; one 90 wide asks for 92.
        hint.setWidth(std::min(fontMetrics().horizontalAdvance(name_) + 2, cap_));
        return hint;
    }
    QSize minimumSizeHint() const override
    {
        QSize hint = QLabel::minimumSizeHint();
        // A label's usual minimum is the width of its text, which would stop the layout from
        // squeezing a long name. At 40 or less the layout may shrink it, and resizeEvent() then
        // cuts the text.
        hint.setWidth(std::min(hint.width(), 40));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString shown = fontMetrics().elidedText(name_, Qt::ElideRight, width());
        // Text that is already right is not set again, which spares the label a needless update on
        // each resize.
        if (shown != text())
            setText(shown);
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // The font is set after construction, and it changes the result of sizeHint(), so the
        // layout has to be told to ask again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
    }

private:
    QString name_;
    int cap_;
};

} // namespace

// Makes the logo with the business name beside it, and under the name the user in the wide form.
// The caller owns the returned box until it is added to a layout. The name's cap is 260 in the
// wide form and 200 in the compact one, and the tooltip keeps the full name for when it is cut.
QWidget *ControlAppBar::buildIdentity(bool wide, int logoSize)
{
    const auto details = controller_->businessDetails();
    const QString name = businessNameOf(details);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("pos-business-identity"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new BusinessLogo(name, details ? details->logo : std::nullopt, logoSize));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new BusinessNameLabel(name, wide ? 260 : 200);
    title->setObjectName(QStringLiteral("pos-business-name"));
    WidgetStyle::setFont(title, wide ? 18 : 16, 700);
    title->setToolTip(name);
    alignToReadingStart(title);
    texts->addStretch(1);
    texts->addWidget(title);
    if (wide) {
        auto *user = new QLabel(controller_->userName().trimmed());
        user->setObjectName(QStringLiteral("pos-user-name"));
        WidgetStyle::setFont(user, widget_metrics::kBodySmall);
        WidgetStyle::setTextColour(user, WidgetStyle::colors().onSurfaceVariant);
        alignToReadingStart(user);
        texts->addWidget(user);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return box;
}

// Makes a framed field with the current branch: a combo box when there is a choice, otherwise a
// read-only line. The dense variant leaves out the caption and halves the vertical padding to suit
// a low header. Only the combo box is stored in picker_, so a null there means there is no list
// for F1 to open.
QWidget *ControlAppBar::buildPicker(bool dense)
{
    const auto &colors = WidgetStyle::colors();
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("pos-branch-frame"));
    frame->setStyleSheet(QStringLiteral("#pos-branch-frame { border: 1px solid %1; border-radius: 8px; }")
                             .arg(WidgetStyle::css(colors.outline)));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, dense ? 2 : 4, 8, dense ? 2 : 4);
    row->setSpacing(8);
    auto *pin = new QLabel;
    pin->setPixmap(glyphIcon(Glyph::locationPin, GlyphColour(&ColorScheme::onSurfaceVariant)).pixmap(18, 18));
    row->addWidget(pin);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    if (!dense) {
        auto *label = new QLabel(translate(QStringLiteral("branch")));
        WidgetStyle::setFont(label, widget_metrics::kBodySmall);
        label->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(WidgetStyle::css(colors.onSurfaceVariant)));
        column->addWidget(label);
    }
    const auto selected = controller_->userBusinessLocation();
    if (canChoose()) {
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("pos-branch-picker"));
        combo->setMaxVisibleItems(7); // about 360 high
        combo->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 0; min-height: 22px; }"));
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Stays at -1 when the selected branch is not in the list; the box then shows no choice
        // instead of claiming the first one.
        int current = -1;
        for (const auto &branch : controller_->branches()) {
            combo->addItem(branch && branch->name ? *branch->name : QString(),
                           branch && branch->id ? *branch->id : QString());
            if (branch && selected && branch->id == selected->id)
                current = combo->count() - 1;
        }
        combo->setCurrentIndex(current);
        std::weak_ptr<ControlAppbarController> weak = controller_;
        // The activated signal comes from the user's choice and not from setCurrentIndex(), so
        // filling the box during a rebuild does not select a branch. The controller is held weakly
        // until a choice is made, and the task then shares ownership of it while the selection
        // runs. An entry without an id is ignored.
        connect(combo, qOverload<int>(&QComboBox::activated), this, [weak, combo](int index) {
            const QString id = combo->itemData(index).toString();
            const auto controller = weak.lock();
            if (controller && !id.isEmpty())
                startDetached([controller, id]() -> QCoro::Task<> { co_await controller->selectBusinessLocation(id); });
        });
        picker_ = combo;
        column->addWidget(combo);
    } else {
        auto *readOnly = new QLineEdit(selected && selected->name ? *selected->name : QString());
        readOnly->setObjectName(QStringLiteral("pos-branch-readonly"));
        readOnly->setReadOnly(true);
        readOnly->setFocusPolicy(Qt::NoFocus);
        readOnly->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; min-height: 22px; }"));
        column->addWidget(readOnly);
    }
    row->addLayout(column, 1);
    return frame;
}

QWidget *ControlAppBar::buildChip(bool labelled)
{
    // Without a shift drawer, or before it has a state, the chip is drawn as closed. The
    // conditional produces a temporary, whose life the reference extends to the end of the
    // function.
    const auto &state = controller_->shiftDrawer() ? controller_->shiftDrawer()->state() : std::optional<ShiftDrawerState>();
    const DrawerStatus status = state ? state->drawerStatus : DrawerStatus::closed;
    const QString key = chipKey(status);
    const auto &colors = WidgetStyle::colors();
    QColor back = colors.surface;
    QColor fore = colors.onSurface;
    Glyph glyph = Glyph::clockLock;
    if (status == DrawerStatus::open) {
        back = colors.primaryContainer;
        fore = colors.onPrimaryContainer;
        glyph = Glyph::posTerminal;
    } else if (key == QLatin1String("register_chip_pending")) {
        back = colors.tertiaryContainer;
        fore = colors.onTertiaryContainer;
        glyph = Glyph::sync;
    } else if (state && state->requiresOpenRegister()) {
        back = WidgetStyle::withOpacity(colors.error, 0.15);
        fore = colors.error;
    }
    auto *chip = new QPushButton;
    chip->setObjectName(QStringLiteral("pos-register-chip"));
    chip->setIcon(glyphIcon(glyph, GlyphColour(fore)));
    chip->setIconSize(QSize(20, 20));
    // Without words the chip is an icon, so the state's text still goes into the accessible name.
    chip->setText(labelled ? translate(key) : QString());
    chip->setToolTip(translate(QStringLiteral("register_chip_tooltip")));
    chip->setAccessibleName(translate(key));
    chip->setCheckable(true);
    chip->setChecked(status == DrawerStatus::open);
    chip->setMinimumSize(kButton, kButton);
    chip->setCursor(Qt::PointingHandCursor);
    WidgetStyle::setFont(chip, widget_metrics::kBody, 700);
    // The three colours fill %1 to %3 in one pass and the second call fills %4 with the padding,
    // which is 14 beside words and 12 around a bare icon.
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                       " padding: 0 %4px; }")
                            .arg(WidgetStyle::css(back), WidgetStyle::css(fore), WidgetStyle::css(colors.outlineVariant))
                            .arg(labelled ? 14 : 12));
    connect(chip, &QPushButton::clicked, this, [this, chip] {
        // A click toggles a checkable button by itself. Toggling it back keeps the check tied to
        // the drawer's status, which has not changed yet; if the dialog changes it, the drawer's
        // notification redraws the chip.
        chip->setChecked(!chip->isChecked());
        startDetached(handleAction(HeaderAction::registerChip));
    });
    return chip;
}

// Returns null when no records are kept or there is no sync screen to open, so callers must test
// the result before adding it. The count comes from the snapshot in shownLook_, which rebuild()
// has to fill before calling this; menu and badge lead to the same sync action.
QWidget *ControlAppBar::buildKept(bool labelled)
{
    const int count = shownLook_ ? shownLook_->keptRecords : 0;
    if (count <= 0 || !offers(HeaderAction::sync))
        return nullptr;
    // A quiet mark of the sync state, not an alarm: it stays until the records are settled, and
    // opens the sync items that say what to do.
    const auto &colors = WidgetStyle::colors();
    const QString text = translateParams(QStringLiteral("sync_kept_badge"), {{QStringLiteral("count"), QString::number(count)}});
    auto *kept = new QPushButton;
    kept->setObjectName(QStringLiteral("pos-header-kept"));
    kept->setIcon(glyphIcon(Glyph::warning, GlyphColour(colors.onTertiaryContainer)));
    kept->setIconSize(QSize(18, 18));
    kept->setText(labelled ? text : QString::number(count));
    kept->setToolTip(text);
    kept->setAccessibleName(text);
    kept->setMinimumHeight(kButton);
    kept->setCursor(Qt::PointingHandCursor);
    WidgetStyle::setFont(kept, widget_metrics::kBody, 700);
    kept->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                       " padding: 0 10px; }")
                            .arg(WidgetStyle::css(colors.tertiaryContainer), WidgetStyle::css(colors.onTertiaryContainer)));
    connect(kept, &QPushButton::clicked, this, [this] { startDetached(handleAction(HeaderAction::sync)); });
    return kept;
}

// Lists the menu's actions in display order, leaving out those with a button in the current form.
// In the compact and minimal forms nothing is inline; the labelled mode takes out the expense, and
// the full mode also takes out reports, sync, shortcuts, full screen and log out. This inline list
// has to match the buttons made in rebuild(), or an action would appear twice or not at all.
std::vector<HeaderAction> ControlAppBar::menuEntries() const
{
    std::vector<HeaderAction> inlineActions;
    if (wide_ && mode_ != WideActions::minimal)
        inlineActions.push_back(HeaderAction::expense);
    if (wide_ && mode_ == WideActions::all) {
        for (HeaderAction action : {HeaderAction::reports, HeaderAction::sync, HeaderAction::shortcuts,
                                    HeaderAction::fullscreen, HeaderAction::logout})
            inlineActions.push_back(action);
    }
    const auto isInline = [&](HeaderAction action) {
        return std::find(inlineActions.begin(), inlineActions.end(), action) != inlineActions.end();
    };
    // A missing callback counts as no telemetry, and feedback, more apps and usage reports then
    // stay out of the menu.
    const bool telemetry = screens_.telemetryAvailable && screens_.telemetryAvailable();
    std::vector<HeaderAction> entries{HeaderAction::registerDetails};
    if (reportsAllowed() && !isInline(HeaderAction::reports))
        entries.push_back(HeaderAction::reports);
    for (HeaderAction action : {HeaderAction::expense, HeaderAction::sync, HeaderAction::shortcuts, HeaderAction::fullscreen})
        if (!isInline(action))
            entries.push_back(action);
    entries.push_back(HeaderAction::printerSettings);
    entries.push_back(HeaderAction::language);
    if (telemetry) {
        entries.push_back(HeaderAction::feedback);
        entries.push_back(HeaderAction::moreApps);
        entries.push_back(HeaderAction::usageReports);
    }
    entries.push_back(HeaderAction::deleteAccount);
    if (!isInline(HeaderAction::logout))
        entries.push_back(HeaderAction::logout);
    // Filtering once at the end lets the code above give the order without asking for each
    // action's screen. An expense or sync action without a screen goes here.
    std::erase_if(entries, [this](HeaderAction action) { return !offers(action); });
    return entries;
}

void ControlAppBar::fillMenu(QMenu &menu) const
{
    // The entries are children of the menu, so clearing it deletes those of the last opening.
    // Filling it again each time picks up the present language, form, full-screen state and
    // consent without any subscription.
    menu.clear();
    const bool demo = controller_->isDemoBusiness();
    for (HeaderAction action : menuEntries()) {
        const bool destructive = action == HeaderAction::deleteAccount;
        const GlyphColour colour = destructive ? GlyphColour(&ColorScheme::error) : GlyphColour(&ColorScheme::onSurfaceVariant);
        auto *entry = new QAction(translate(labelKeyOf(action, demo)), &menu);
        entry->setObjectName(QStringLiteral("pos-header-menu-") + headerActionName(action));
        std::optional<Glyph> glyph = glyphOf(action);
        // While full screen is on, the entry shows the glyph for leaving it; the label stays the
        // same.
        if (action == HeaderAction::fullscreen && controller_->fullScreen())
            glyph = Glyph::fullscreenExit;
        if (glyph)
            entry->setIcon(glyphIcon(*glyph, colour));
        if (action == HeaderAction::usageReports && screens_.usageReportsConsented && screens_.usageReportsConsented()) {
            // Triggering a checkable entry flips its mark, whatever the screen it opens then
            // decides. That does not last, since the next opening makes the entries again from the
            // consent callback.
            entry->setCheckable(true);
            entry->setChecked(true);
            entry->setProperty("trailingMark", QStringLiteral("usage-reports-on"));
        }
        // The method is const because it changes nothing in the header, while connecting needs a
        // receiver that is not const, hence the cast. The guarded pointer is checked again when
        // the entry is triggered.
        QObject::connect(entry, &QAction::triggered, const_cast<ControlAppBar *>(this),
                         [self = QPointer<ControlAppBar>(const_cast<ControlAppBar *>(this)), action] {
                             if (self)
                                 startDetached(self->handleAction(action));
                         });
        menu.addAction(entry);
    }
}

QToolButton *ControlAppBar::buildOverflow()
{
    auto *button = appBarButton(QStringLiteral("pos-header-overflow"), Glyph::moreVert, translate(QStringLiteral("more_actions")));
    connect(button, &QToolButton::clicked, this, [this] { openMenu(); });
    return button;
}

QMenu *ControlAppBar::openMenu()
{
    // One menu is made on first use and kept as a child of the header, not of the content, so it
    // survives a rebuild. The entries are filled in before the menu is placed, because its width
    // depends on them.
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setObjectName(QStringLiteral("pos-header-menu"));
        WidgetStyle::styleMenu(menu_);
        WidgetStyle::setFont(menu_, widget_metrics::kBody);
    }
    fillMenu(*menu_);
    // Found by object name within the current content, so the name has to match the one given in
    // buildOverflow(). If there is no such button, the header's lower corner is used.
    QWidget *anchor = content_->findChild<QWidget *>(QStringLiteral("pos-header-overflow"));
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(layoutDirection() == Qt::RightToLeft ? 0 : anchor->width(), anchor->height()))
                             : mapToGlobal(QPoint(width(), height()));
    // From left to right the menu's right edge lines up with the button's: a button ending at 1048
    // and a menu 220 wide put its left edge at 828. From right to left the button's left edge is
    // passed unchanged.
    menu_->popup(layoutDirection() == Qt::RightToLeft ? at : at - QPoint(menu_->sizeHint().width(), 0));
    return menu_;
}

// Collects what the header draws from its controller and callbacks, so that two states can be
// compared without touching widgets. A newly displayed value has to be added here as well, or a
// change to it alone would not redraw the header.
ControlAppBar::Look ControlAppBar::look() const
{
    Look look;
    const auto details = controller_->businessDetails();
    look.businessName = businessNameOf(details);
    look.logo = details ? details->logo : std::nullopt;
    look.userName = controller_->userName().trimmed();
    look.canChoose = canChoose();
    // The list is recorded just when the picker shows it. In the read-only form a change among the
    // other branches would otherwise rebuild the header for nothing.
    if (look.canChoose)
        for (const auto &branch : controller_->branches())
            look.branches.emplace_back(branch && branch->name ? *branch->name : QString(),
                                       branch && branch->id ? *branch->id : QString());
    if (const auto selected = controller_->userBusinessLocation()) {
        look.selectedId = selected->id.value_or(QString());
        look.selectedName = selected->name.value_or(QString());
    }
    // A raised revision counts as a change by itself, even when the names and ids above compare
    // equal.
    look.branchRevision = controller_->branchRevision();
    look.reports = reportsAllowed();
    look.fullScreen = controller_->fullScreen();
    const auto &state = controller_->shiftDrawer() ? controller_->shiftDrawer()->state() : std::optional<ShiftDrawerState>();
    look.drawerStatus = int(state ? state->drawerStatus : DrawerStatus::closed);
    look.registerRequired = state && state->requiresOpenRegister();
    look.keptRecords = screens_.keptRecords ? screens_.keptRecords() : 0;
    return look;
}

void ControlAppBar::rebuild()
{
    // Stops a call that arrives while the content is being made, which would replace widgets the
    // outer call is still adding to.
    if (rebuilding_)
        return;
    rebuilding_ = true;
    const bool first = !built_;
    built_ = true;
    // The snapshot and the form flags are set before the widgets are made, because buildKept()
    // reads the snapshot and the layout code below reads the flags. A notification that comes
    // later is compared with this snapshot.
    shownLook_ = look();
    wide_ = width() >= kWideFrom;
    bool clock = false;
    mode_ = wide_ ? computeMode(width(), &clock) : WideActions::minimal;
    showClock_ = clock;
    narrow_ = !wide_ && width() < kCompactNarrowBelow;
    short_ = !wide_ && height() < kCompactShortBelow;

    const auto &colors = WidgetStyle::colors();
    setStyleSheet(QStringLiteral("#pos-header { background: %1; border-bottom: 1px solid %2; }")
                      .arg(WidgetStyle::css(colors.surface), WidgetStyle::css(colors.outlineVariant)));
    // The old content goes on the next turn of the event loop: a language change rebuilds the
    // header while the application is still handing that change to every window, and the
    // branch picker's pop-up and the menu among them are windows of the old content.
    if (content_) {
        content_->hide();
        layout()->removeWidget(content_);
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    // Both pointed into the content just given up, which still exists until the event loop deletes
    // it. Cleared here, they cannot lead F1 or clockShown() to the old widgets; the builders below
    // set them again where the form has them.
    picker_ = nullptr;
    clock_ = nullptr;
    auto *row = new QHBoxLayout(content_);

    if (wide_) {
        row->setSpacing(0);
        auto *identity = buildIdentity(true, kWideLogo);
        // The minimum widths of 200 and 180 and the gaps of 16 are part of the 452 set aside in
        // computeMode(), so a change here belongs there too.
        identity->setMinimumWidth(200);
        auto *picker = buildPicker(false);
        picker->setMinimumWidth(180);
        picker->setMaximumWidth(280);
        row->addWidget(identity, 1);
        row->addSpacing(16);
        row->addWidget(picker, 1);
        row->addSpacing(16);
        clock_ = new HeaderClock(screens_.clock);
        row->addWidget(clock_);
        row->addSpacing(8);
        // The clock is made in the wide form even without room for it, and is then hidden. A
        // hidden clock takes no space in the row and lets its timer run out.
        clock_->setVisible(showClock_);
        row->addWidget(buildChip(mode_ != WideActions::minimal));
        row->addSpacing(8);
        // Worded only where the header has room for every action; else its count, worded in
        // its tooltip, so that the register chip keeps its words.
        if (QWidget *kept = buildKept(mode_ == WideActions::all)) {
            row->addWidget(kept);
            row->addSpacing(8);
        }
        if (mode_ != WideActions::minimal && offers(HeaderAction::expense)) {
            auto *expense = new QPushButton(translate(QStringLiteral("add_expense")));
            expense->setObjectName(QStringLiteral("pos-header-expense"));
            expense->setIcon(glyphIcon(Glyph::receipt, GlyphColour(&ColorScheme::onSecondaryContainer)));
            expense->setMinimumHeight(kButton);
            WidgetStyle::setFont(expense, widget_metrics::kBodyLarge, 700);
            expense->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 0 16px; }")
                                       .arg(WidgetStyle::css(colors.secondaryContainer), WidgetStyle::css(colors.onSecondaryContainer)));
            connect(expense, &QPushButton::clicked, this, [this] { startDetached(handleAction(HeaderAction::expense)); });
            row->addWidget(expense);
            row->addSpacing(8);
        }
        if (mode_ == WideActions::all) {
            const auto add = [&](HeaderAction action, const QString &name, Glyph glyph) {
                // The demo flag can be false here, since account deletion, the one label it
                // affects, has no inline button.
                auto *button = appBarButton(name, glyph, translate(labelKeyOf(action, false)));
                connect(button, &QToolButton::clicked, this, [this, action] { startDetached(handleAction(action)); });
                row->addWidget(button);
                row->addSpacing(4);
            };
            if (reportsAllowed())
                add(HeaderAction::reports, QStringLiteral("pos-header-reports"), Glyph::insights);
            if (offers(HeaderAction::sync))
                add(HeaderAction::sync, QStringLiteral("pos-header-sync"), Glyph::sync);
            add(HeaderAction::shortcuts, QStringLiteral("pos-header-shortcuts"), Glyph::keyboard);
            add(HeaderAction::fullscreen, QStringLiteral("pos-header-fullscreen"),
                controller_->fullScreen() ? Glyph::fullscreenExit : Glyph::fullscreen);
            add(HeaderAction::logout, QStringLiteral("pos-header-logout"), Glyph::logout);
        }
        row->addWidget(buildOverflow());
    } else {
        row->setContentsMargins(12, short_ ? 4 : 8, 12, short_ ? 4 : 8);
        row->setSpacing(0);
        // Under 480 wide the logo alone stands for the business, with the name in its tooltip, and
        // the picker takes the width that is left. Otherwise identity and picker share it equally.
        if (narrow_) {
            const auto details = controller_->businessDetails();
            auto *mark = new BusinessLogo(businessNameOf(details), details ? details->logo : std::nullopt, 40);
            mark->setToolTip(businessNameOf(details));
            row->addWidget(mark);
        } else {
            row->addWidget(buildIdentity(false, 40), 3);
        }
        row->addSpacing(8);
        row->addWidget(buildPicker(short_), narrow_ ? 1 : 3);
        row->addSpacing(8);
        row->addWidget(buildChip(false));
        row->addSpacing(8);
        // In the narrow form the badge shows its number without words, leaving more width for the
        // picker.
        if (QWidget *kept = buildKept(!narrow_)) {
            row->addWidget(kept);
            row->addSpacing(8);
        }
        row->addWidget(buildOverflow());
    }
    content_->show();
    fitWidePadding();
    // Cleared before the signal below, so that a slot connected to firstBuilt() can cause another
    // rebuild. The signal is sent after the first build alone.
    rebuilding_ = false;
    if (first)
        Q_EMIT firstBuilt();
}

// Common end of header buttons and menu entries, run as a detached coroutine. Register, shortcuts,
// full screen and log out are handled directly; the rest look up their screen in the map and open
// it over the header's window.
QCoro::Task<> ControlAppBar::handleAction(HeaderAction action)
{
    QPointer<ControlAppBar> self(this);
    // The copy keeps the controller alive while the coroutine is suspended, even if the header is
    // destroyed in the meantime.
    const auto controller = controller_;
    switch (action) {
    case HeaderAction::registerChip:
    case HeaderAction::registerDetails:
        co_await controller->openRegisterDialog();
        co_return;
    case HeaderAction::shortcuts:
        co_await ShortcutsDialog::show(controller->shortcutBindings(), window());
        co_return;
    case HeaderAction::fullscreen:
        co_await controller->toggleFullScreenMode();
        co_return;
    case HeaderAction::logout:
        co_await controller->logout();
        co_return;
    default:
        break;
    }
    // Only actions with their screen are offered (see offers).
    const auto found = screens_.screens.find(action);
    // A screen is not opened when the header is hidden, as there is then no visible place it
    // belongs to.
    if (found == screens_.screens.end() || !found->second || !self || !self->isVisible())
        co_return;
    co_await found->second(window());
}

void ControlAppBar::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Texts, alignment and measured widths depend on language and direction, so the content is
    // made anew at once. This skips the comparison of snapshots, which holds no translated text
    // and would see no difference.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
}

bool ControlAppBar::eventFilter(QObject *watched, QEvent *event)
{
    // F1 opens the branch list while the header is shown, can choose and nothing stands over it.
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Repeats from a held key are ignored, so holding F1 does not keep opening the list.
        // picker_ is null in the read-only form, and the two checks for an overlay or modal dialog
        // leave the key to whatever stands in front.
        if (key->key() == Qt::Key_F1 && !key->isAutoRepeat() && picker_ && picker_->isVisible() && canChoose() &&
            !OverlayDialog::topmostIn(window()) && !QApplication::activeModalWidget()) {
            picker_->setFocus(Qt::ShortcutFocusReason);
            picker_->showPopup();
            // Ends the handling of the key press, so the focused widget does not also act on F1.
            // Other events go on to the base class.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace quillomar
