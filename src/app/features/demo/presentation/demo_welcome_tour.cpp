/*
 * Leads the user through five fixed steps in a modal dialog and reports how it closed. The
 * constructor builds one set of widgets, and step_ decides what they show: buttons, arrow keys and
 * swipes end in next() or back(), which pass through go() to redraw() and animateStep(). On
 * closing, closeWith() turns a result into a dialog code; show() waits for that code and
 * resultOf() turns it back, with no result for codes it does not know.
 */
#include "features/demo/presentation/demo_welcome_tour.h"

#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "widgets/animation_settings.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace quillomar {

namespace {

// These codes keep clear of QDialog's Rejected (0) and Accepted (1), so a dialog closed with
// either of those falls to the default in resultOf() and has no result.
constexpr int kFinished = 100;
constexpr int kSkipped = 101;
constexpr int kCreateAccount = 102;
constexpr int kMaxWidth = 440;
constexpr int kCompactHeight = 640;
// In logical pixels per second. The shortest drag that counts, 16 pixels, must therefore take no
// more than 80 ms.
constexpr double kMinSwipeSpeed = 200.0;

// The five progress marks: the current one wide in the primary colour, the others narrow.
class TourMarks final : public QWidget {
public:
    // The fixed height equals the height of the marks that paintEvent() draws.
    explicit TourMarks(QWidget *parent) : QWidget(parent) { setFixedHeight(8); }
    void setCurrent(int current)
    {
        current_ = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &colors = WidgetStyle::colors();
        // Four narrow marks of 8, one wide mark of 24 and four gaps of 6 make 80 pixels. The sum
        // is the same whichever mark is current, so the row stays centred without moving.
        const int total = 4 * 8 + 24 + 4 * 6;
        int x = (width() - total) / 2;
        for (int i = 0; i < 5; ++i) {
            const int w = i == current_ ? 24 : 8;
            // x always runs from the left and only the drawn position is mirrored. At width 400
            // the row starts at 160; with mark 0 current, right-to-left reading draws it at 400 -
            // 160 - 24 = 216, so it ends at the row's right edge, 240.
            const int drawnX = layoutDirection() == Qt::RightToLeft ? width() - x - w : x;
            p.setPen(Qt::NoPen);
            p.setBrush(i == current_ ? colors.primary : colors.outlineVariant);
            p.drawRoundedRect(QRectF(drawnX, 0, w, 8), 4, 4);
            x += w + 6;
        }
    }

private:
    // Counted from zero, like step_.
    int current_ = 0;
};

// The step's accent pair by index modulo 3: primary, secondary, tertiary container colours.
std::pair<QColor, QColor> accent(int index)
{
    const auto &c = WidgetStyle::colors();
    // The five steps take the cases 0, 1, 2, 0, 1.
    switch (index % 3) {
    case 0:
        // Both halves of the pair hang on the same test, so a fallback never mixes a container
        // colour with the foreground of a plain one.
        return {c.primaryContainer.isValid() ? c.primaryContainer : c.primary,
                c.primaryContainer.isValid() ? c.onPrimaryContainer : c.onPrimary};
    case 1:
        return {c.secondaryContainer.isValid() ? c.secondaryContainer : c.secondary,
                c.secondaryContainer.isValid() ? c.onSecondaryContainer : c.onSecondary};
    // Without a valid tertiary container this case falls back to the primary pair, not to the
    // tertiary one.
    default:
        return {c.tertiaryContainer.isValid() ? c.tertiaryContainer : c.primary,
                c.tertiaryContainer.isValid() ? c.onTertiaryContainer : c.onPrimary};
    }
}

} // namespace

// Built on the first call and kept for the whole run, so references into it stay valid. The order
// of the entries is the order of the steps. TourMarks draws a fixed five marks, so a change in the
// number of steps has to be made there as well.
const std::array<DemoTourStep, 5> &demoTourSteps()
{
    static const std::array<DemoTourStep, 5> steps{{
        {"search", Glyph::search, "demo_tour_search_title", "demo_tour_search_body"},
        {"cart", Glyph::cartPlus, "demo_tour_cart_title", "demo_tour_cart_body"},
        {"pay", Glyph::banknotes, "demo_tour_pay_title", "demo_tour_pay_body"},
        {"register", Glyph::posTerminal, "demo_tour_register_title", "demo_tour_register_body"},
        {"account", Glyph::storefront, "demo_tour_account_title", "demo_tour_account_body"},
    }};
    return steps;
}

// Creates the controls of all steps at once; redraw() later changes only texts, colours and
// visibility. A null context is allowed and gives the full sizes.
DemoWelcomeTour::DemoWelcomeTour(QWidget *context) : OverlayDialog(context)
{
    setObjectName(QStringLiteral("demo-welcome-tour"));
    // Decided once, from the window's height at opening: 639 is compact, 640 is not. Resizing the
    // window later does not change it.
    const bool compact = context && context->window()->height() < kCompactHeight;
    QFrame *card = panel();
    card->setMaximumWidth(kMaxWidth);
    // A window 400 wide gives a minimum of 368, leaving 32 pixels free. From 472 upwards the
    // minimum meets the maximum of 440 and the card's width is fixed.
    card->setMinimumWidth(std::min(kMaxWidth, context ? context->window()->width() - 32 : kMaxWidth));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, space::kXl);
    column->setSpacing(compact ? space::kXs : space::kMd);

    header_ = new QWidget(card);
    header_->setObjectName(QStringLiteral("demo-tour-header"));
    header_->setAttribute(Qt::WA_StyledBackground);
    auto *headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(space::kXl, space::kLg, space::kMd, compact ? space::kXs : space::kMd);
    auto *headerRow = new QHBoxLayout;
    auto *welcome = new QLabel(translate(QStringLiteral("demo_tour_welcome")), header_);
    welcome->setFont(WidgetStyle::font(widget_metrics::kLabel + 2, widget_metrics::kBoldWeight));
    welcome->setWordWrap(true);
    auto *skip = new QPushButton(translate(QStringLiteral("demo_tour_skip")), header_);
    skip->setObjectName(QStringLiteral("demo-tour-skip"));
    skip->setProperty("variant", QStringLiteral("text"));
    skip->setMinimumHeight(widget_metrics::kMinTapTarget);
    // Push buttons in a QDialog are auto-default, so Enter could click one that does not have the
    // focus. The other buttons of the tour switch this off too.
    skip->setAutoDefault(false);
    // Skipping is a result of its own, unlike a dismissal, which gives none.
    connect(skip, &QPushButton::clicked, this, [this] { closeWith(DemoTourResult::skipped); });
    headerRow->addWidget(welcome, 1);
    headerRow->addWidget(skip, 0, Qt::AlignTop);
    headerColumn->addLayout(headerRow);
    iconCircle_ = new QWidget(header_);
    iconCircle_->setObjectName(QStringLiteral("demo-tour-icon"));
    const int circle = compact ? 64 : 88;
    iconCircle_->setFixedSize(circle, circle);
    iconCircle_->setAttribute(Qt::WA_StyledBackground);
    auto *circleLayout = new QVBoxLayout(iconCircle_);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    // The icon is half as wide as its circle in both sizes (32 in 64, 44 in 88). The glyph and
    // colour given here last only until redraw() at the end of the constructor.
    icon_ = new GlyphView(demoTourSteps()[0].icon, GlyphColour(&ColorScheme::primaryContainer), compact ? 32 : 44, iconCircle_);
    circleLayout->addWidget(icon_, 0, Qt::AlignCenter);
    headerColumn->addWidget(iconCircle_, 0, Qt::AlignHCenter);
    column->addWidget(header_);

    // Created without a parent because the scroll area takes ownership in setWidget().
    auto *texts = new QWidget;
    texts_ = texts;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(space::sides(space::kXxl, 0));
    title_ = new QLabel(texts);
    title_->setFont(WidgetStyle::font(widget_metrics::kHeadline, 800));
    texts->setAutoFillBackground(false);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    body_ = new QLabel(texts);
    body_->setAlignment(Qt::AlignCenter);
    body_->setWordWrap(true);
    // Keeps characters such as < in a translated text from being read as markup.
    body_->setTextFormat(Qt::PlainText);
    textColumn->addWidget(title_);
    textColumn->addWidget(body_);
    auto *scroll = new QScrollArea(card);
    scroll->setWidget(texts);
    // The texts follow the width of the viewport, so the labels wrap and only vertical scrolling
    // is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The texts stand on the card's own surface.
    WidgetStyle::makeTransparent(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(compact ? 110 : 150);
    column->addWidget(scroll, 1);

    // Held as a plain QWidget pointer, since TourMarks is known only inside this source file;
    // redraw() casts it back.
    marks_ = new TourMarks(card);
    progressText_ = new QLabel(card);
    progressText_->setObjectName(QStringLiteral("demo-tour-progress"));
    progressText_->setVisible(false); // heard by screen readers through the marks' description
    column->addWidget(marks_);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(space::sides(space::kXl, 0));
    bottom->setSpacing(space::kSm);
    // Without its icon: a style-sheet button as wide as the card centres the icon apart from
    // its text in right-to-left reading.
    createAccount_ = new QPushButton(translate(QStringLiteral("demo_create_account")), card);
    createAccount_->setObjectName(QStringLiteral("demo-tour-create-account"));
    createAccount_->setMinimumHeight(widget_metrics::kMinTapTarget);
    createAccount_->setAutoDefault(false);
    createAccount_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 20px; }")
                                      .arg(WidgetStyle::css(WidgetStyle::colors().tertiary),
                                           WidgetStyle::css(WidgetStyle::colors().onTertiary)));
    connect(createAccount_, &QPushButton::clicked, this, [this] { closeWith(DemoTourResult::createAccount); });
    bottom->addWidget(createAccount_);
    auto *row = new QHBoxLayout;
    back_ = new QPushButton(translate(QStringLiteral("demo_tour_back")), card);
    back_->setObjectName(QStringLiteral("demo-tour-back"));
    back_->setProperty("variant", QStringLiteral("text"));
    back_->setMinimumHeight(widget_metrics::kMinTapTarget);
    back_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, &DemoWelcomeTour::back);
    // Takes the place of the Back button on the first step, one pixel wide but with a button's
    // minimum height.
    backSpace_ = new QWidget(card);
    backSpace_->setFixedSize(1, widget_metrics::kMinTapTarget);
    next_ = new QPushButton(translate(QStringLiteral("demo_tour_next")), card);
    next_->setObjectName(QStringLiteral("demo-tour-next"));
    next_->setMinimumHeight(widget_metrics::kMinTapTarget);
    next_->setAutoDefault(false);
    connect(next_, &QPushButton::clicked, this, &DemoWelcomeTour::next);
    done_ = new QPushButton(translate(QStringLiteral("demo_tour_done")), card);
    done_->setObjectName(QStringLiteral("demo-tour-done"));
    done_->setProperty("variant", QStringLiteral("text"));
    done_->setMinimumHeight(widget_metrics::kMinTapTarget);
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, [this] { closeWith(DemoTourResult::finished); });
    row->addWidget(back_);
    row->addWidget(backSpace_);
    row->addStretch(1);
    row->addWidget(next_);
    row->addWidget(done_);
    bottom->addLayout(row);
    column->addLayout(bottom);

    // The card takes the first focus instead of a button. A QFrame accepts no focus by default,
    // hence the policy below; keys the card does not use travel up to the dialog, so the arrows
    // reach keyPressEvent().
    setInitialFocus(card);
    card->setFocusPolicy(Qt::StrongFocus);
    // Comes last because it touches nearly every widget created above.
    redraw();
}

// The inverse of closeWith(): a new kind of result needs its code in both switches.
std::optional<DemoTourResult> DemoWelcomeTour::resultOf(int code)
{
    switch (code) {
    case kFinished:
        return DemoTourResult::finished;
    case kSkipped:
        return DemoTourResult::skipped;
    case kCreateAccount:
        return DemoTourResult::createAccount;
    default:
        return std::nullopt;
    }
}

// Suspends until the dialog has closed, so the caller's code after the wait runs with the tour
// gone.
QCoro::Task<std::optional<DemoTourResult>> DemoWelcomeTour::show(QWidget *context)
{
    const int code = co_await execDialog(new DemoWelcomeTour(context));
    co_return resultOf(code);
}

void DemoWelcomeTour::closeWith(DemoTourResult result)
{
    switch (result) {
    case DemoTourResult::finished:
        done(kFinished);
        break;
    case DemoTourResult::skipped:
        done(kSkipped);
        break;
    case DemoTourResult::createAccount:
        done(kCreateAccount);
        break;
    }
}

void DemoWelcomeTour::go(int index)
{
    // An index outside 0 to 4 is ignored and the present step stays.
    if (index < 0 || index >= int(demoTourSteps().size()))
        return;
    // Has to be worked out before step_ is overwritten. Going from 2 to 3 gives 1 and from 2 to 1
    // gives -1; the same index again also counts as backwards.
    travel_ = index > step_ ? 1 : -1;
    step_ = index;
    redraw();
    animateStep();
}

void DemoWelcomeTour::animateStep()
{
    // redraw() has already put the new texts in place, so leaving here loses only the movement.
    if (AnimationSettings::disabled() || !isVisible())
        return;
    // The new texts fade in, coming from the end side when moving forward and from the start
    // side when moving back, by 6 percent of their width (mirrored when reading right to left).
    auto *fade = new QGraphicsOpacityEffect(texts_);
    // The widget owns its effect, and setting a new one deletes the one before.
    texts_->setGraphicsEffect(fade);
    auto *opacity = new QPropertyAnimation(fade, "opacity", texts_);
    opacity->setDuration(220);
    opacity->setStartValue(0.0);
    opacity->setEndValue(1.0);
    // Taking the effect off deletes it and lets the texts be painted directly again.
    connect(opacity, &QPropertyAnimation::finished, texts_, [texts = texts_] { texts->setGraphicsEffect(nullptr); });
    opacity->start(QAbstractAnimation::DeleteWhenStopped);
    const int direction = travel_ * (layoutDirection() == Qt::RightToLeft ? -1 : 1);
    const QPoint resting = texts_->pos();
    auto *slide = new QPropertyAnimation(texts_, "pos", texts_);
    slide->setDuration(220);
    // Multiplying before dividing matters in whole numbers: at width 400 this is 400 * 6 / 100 =
    // 24 pixels, while 6 / 100 alone would be 0.
    slide->setStartValue(resting + QPoint(direction * texts_->width() * 6 / 100, 0));
    slide->setEndValue(resting);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Only a press inside the panel starts a drag. For a press outside, dragStart_ stays empty and the
// release cannot count as a swipe.
void DemoWelcomeTour::mousePressEvent(QMouseEvent *event)
{
    if (panel()->geometry().contains(event->position().toPoint())) {
        dragStart_ = event->position();
        dragStartMs_ = Clock::current().elapsedMs();
    }
    OverlayDialog::mousePressEvent(event);
}

// Turns the drag into a signed speed, negative towards the left. Moving 60 pixels left in 200 ms
// gives -60 * 1000 / 200 = -300, which is fast enough for onSwipe() and goes to the next step in
// left-to-right reading.
void DemoWelcomeTour::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragStart_) {
        const QPointF moved = event->position() - *dragStart_;
        // At least 1 ms, so a press and release within the same millisecond do not divide by zero.
        const qint64 ms = std::max<qint64>(1, Clock::current().elapsedMs() - dragStartMs_);
        // Cleared before onSwipe(), which may close the dialog, so each drag is used once.
        dragStart_.reset();
        // Only a drag that is more sideways than up or down counts as a swipe.
        if (std::abs(moved.x()) > std::abs(moved.y()) && std::abs(moved.x()) >= 16)
            onSwipe(moved.x() * 1000.0 / double(ms));
    }
    OverlayDialog::mouseReleaseEvent(event);
}

void DemoWelcomeTour::next()
{
    // The Next button is hidden on the last step, so this case is met through a swipe or an arrow
    // key; it gives the same result as the Done button.
    if (step_ == int(demoTourSteps().size()) - 1) {
        closeWith(DemoTourResult::finished);
        return;
    }
    go(step_ + 1);
}

// Does nothing on the first step; unlike next() at the other end, it never closes the tour.
void DemoWelcomeTour::back()
{
    if (step_ > 0)
        go(step_ - 1);
}

void DemoWelcomeTour::onSwipe(double velocity)
{
    if (std::abs(velocity) < kMinSwipeSpeed)
        return;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const bool fingerRight = velocity > 0;
    // The content follows the finger: in left-to-right reading a move to the right brings back the
    // previous step and a move to the left the next. Right-to-left reading swaps the two.
    if (fingerRight != rightToLeft)
        back();
    else
        next();
}

// An arrow points to where the reader wants to go, so the right arrow moves on in left-to-right
// reading, the opposite of a finger moving right. Handled arrows are not passed to the base class.
void DemoWelcomeTour::keyPressEvent(QKeyEvent *event)
{
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Right) {
        rightToLeft ? back() : next();
        return;
    }
    if (event->key() == Qt::Key_Left) {
        rightToLeft ? next() : back();
        return;
    }
    OverlayDialog::keyPressEvent(event);
}

// Derives everything visible from step_ alone, so it can be called again at any time and leaves
// nothing behind from the step before.
void DemoWelcomeTour::redraw()
{
    const DemoTourStep &current = demoTourSteps()[step_];
    const bool last = step_ == int(demoTourSteps().size()) - 1;
    const auto [background, foreground] = accent(step_);
    const auto &colors = WidgetStyle::colors();
    // The gradient runs from the accent colour at the top to the surface colour at the bottom,
    // where the header meets the rest of the card.
    header_->setStyleSheet(QStringLiteral("#demo-tour-header { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 %1, stop:1 %2); border-top-left-radius: 20px; "
                                          "border-top-right-radius: 20px; }")
                               .arg(WidgetStyle::css(background), WidgetStyle::css(colors.surface)));
    // The accent pair is swapped here: its foreground fills the circle and its background colours
    // the glyph. Half the width as radius makes a full circle, 44 for a width of 88.
    iconCircle_->setStyleSheet(QStringLiteral("#demo-tour-icon { background-color: %1; border-radius: %2px; }")
                                   .arg(WidgetStyle::css(foreground))
                                   .arg(iconCircle_->width() / 2));
    icon_->setGlyph(current.icon);
    icon_->setColour(GlyphColour(background));
    // The object name changes with the step, for example demo-tour-title-search on the first, so
    // it tells which step is showing.
    title_->setObjectName(QStringLiteral("demo-tour-title-") + QString::fromLatin1(current.id));
    title_->setText(translate(QString::fromLatin1(current.titleKey)));
    body_->setText(translate(QString::fromLatin1(current.bodyKey)));
    // step_ counts from zero but the text from one, so the first step reads as 1 of 5.
    const QString stepOf = translateParams(QStringLiteral("demo_tour_step_of"),
                                           {{QStringLiteral("current"), QString::number(step_ + 1)},
                                            {QStringLiteral("total"), QString::number(demoTourSteps().size())}});
    progressText_->setText(stepOf);
    marks_->setAccessibleName(stepOf);
    // Valid because the constructor puts nothing but a TourMarks into marks_.
    static_cast<TourMarks *>(marks_)->setCurrent(step_);
    // The last step offers account creation and Done in place of Next. Of back_ and backSpace_,
    // exactly one is visible on each step.
    createAccount_->setVisible(last);
    back_->setVisible(step_ > 0);
    backSpace_->setVisible(step_ == 0);
    next_->setVisible(!last);
    done_->setVisible(last);
}

} // namespace quillomar
