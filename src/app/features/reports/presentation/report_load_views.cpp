/*
 * Shows the loading state of one report: a shimmering placeholder, the report's content, a failure
 * message with an action, or the content under a banner saying that reloading failed.
 * ReportLoadView draws the controller's current state and then subscribes to it, and showState()
 * swaps the body and the banner as states arrive. Failure kinds become an icon and translation
 * keys in reportFailureTexts(), which both the full message and the banner use. Buttons reach the
 * controller through callbacks, and what they change comes back through the subscription. Colours
 * are mostly looked up while painting or inside followTheme callbacks, not stored once.
 */
#include "features/reports/presentation/report_load_views.h"

#include "features/home/home_widgets.h"
#include "features/reports/controller/reports_controller.h"
#include "features/reports/presentation/report_text.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "widgets/animation_settings.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>

#include <cmath>
#include <QVariantAnimation>

namespace quillomar {

namespace {

// One set of sizes serves both the boxes made in the ReportSkeleton constructor and their places
// in boxesAt(), so a change here moves the boxes and the reported height together.
constexpr int kKpiBoxHeight = 92;
constexpr int kChartBoxHeight = 180;
constexpr int kRowBoxHeight = 56;
constexpr int kSkeletonGap = 12;
constexpr int kMessageMaxWidth = 460;

// The tertiary colour, or the secondary one where the theme has no tertiary colour.
QColor ColorScheme::*tertiaryOrSecondary()
{
    // The result points to a member and is not a colour: the choice is made once, at the call,
    // while the colour behind it is read later from the theme then in force.
    return WidgetStyle::colors().tertiary.isValid() ? &ColorScheme::tertiary : &ColorScheme::secondary;
}

// A content-sized button holding its icon and text as children, the icon first in the reading
// direction; its size is theirs, so the text is never cut or overlapped by the icon.
class ActionButton : public QPushButton {
public:
    ActionButton(const QIcon &icon, const QString &text, QWidget *parent) : QPushButton(parent)
    {
        // paintEvent() does not call the base class, so this text is not drawn a second time under
        // the label.
        setText(text); // for tests and assistive technologies; drawn by the label below
        setAccessibleName(text);
        auto *row = new QHBoxLayout(this);
        // These margins, the spacing and the 18 pixel icon are added up again in sizeHint();
        // change them in both places or the text no longer fits.
        row->setContentsMargins(20, 0, 24, 0);
        row->setSpacing(8);
        auto *glyph = new QLabel(this);
        glyph->setPixmap(icon.pixmap(18, 18));
        glyph->setFixedSize(18, 18);
        // The children cover much of the button, so they let the mouse through; otherwise they
        // would stand between the pointer and the button's own press and hover handling.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_ = new QLabel(text, this);
        label_->setFont(WidgetStyle::font(widget_metrics::kLabel, 600));
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(glyph);
        row->addWidget(label_, 1);
        setMinimumHeight(40);
        // Asks for a repaint when the pointer enters or leaves, which the hover tint in
        // paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // The laid-out width of the text: with fallback fonts the plain advance of Arabic text
        // comes out short.
        QTextLayout layout(label_->text(), label_->font());
        // A line can only be created between beginLayout() and endLayout(). The huge line width
        // keeps the text from wrapping, so the natural width measured below is that of the whole
        // text.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        // The larger of the two measurements wins, and an invalid line, as with empty text, counts
        // as 0. A text 60.3 wide is rounded up to 61, giving 20 + 18 + 8 + 61 + 12 + 24 = 143
        // pixels.
        const double textWidth = std::max<double>(line.isValid() ? line.naturalTextWidth() : 0.0,
                                                  label_->fontMetrics().horizontalAdvance(label_->text()));
        // A few pixels of slack: hinted glyphs on a real screen can draw wider still.
        return {20 + 18 + 8 + int(std::ceil(textWidth)) + 12 + 24, 40};
    }
    // The text colour the label paints with (the button's own text colour).
    void setColours(const QColor &background, const QColor &colour)
    {
        // update() only schedules the repaint, so textColour_, set after it, is already in place
        // when paintEvent() mixes the two colours.
        background_ = background;
        update();
        textColour_ = colour;
        WidgetStyle::setTextColour(label_, colour, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The background is drawn here over the whole button, so that the children standing on
        // it always have it under them.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The tint leans towards the text colour, so it suits light and dark backgrounds alike.
        // Pressed is tested before hovered: a button that is both gets 0.16, not 0.08.
        QColor fill = background_;
        if (isDown() || underMouse())
            fill = mixColors(background_, textColour_, isDown() ? 0.16 : 0.08);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), widget_metrics::kButtonRadius, widget_metrics::kButtonRadius);
    }

private:
    QLabel *label_;
    QColor background_;
    QColor textColour_;
};

// The parent may be null; ReportMessage then adopts the button when it places it. An empty
// callback is allowed and makes the click do nothing.
QPushButton *retryButton(std::function<void()> retry, QWidget *parent)
{
    auto *button = new ActionButton(glyphIcon(Glyph::refresh, &ColorScheme::onSecondaryContainer),
                                    translate(QStringLiteral("retry")), parent);
    button->setObjectName(QStringLiteral("report-retry"));
    button->setCursor(Qt::PointingHandCursor);
    // A tonal button: the secondary container under its own text colour.
    followTheme(button, [button] {
        // The colours are fetched inside the callback and not captured, so each run uses the theme
        // of that moment.
        const WidgetColors &c = WidgetStyle::colors();
        button->setColours(c.secondaryContainer, c.onSecondaryContainer);
    });
    // The button is also the context object, so the connection and its copy of the callback go
    // when the button does.
    QObject::connect(button, &QPushButton::clicked, button, [retry] {
        if (retry)
            retry();
    });
    return button;
}

// Built like retryButton(), but in the primary colours, and likewise accepts a null parent and an
// empty callback.
QPushButton *signInButton(std::function<void()> signInAgain, QWidget *parent)
{
    auto *button = new ActionButton(glyphIcon(Glyph::login, &ColorScheme::onPrimary),
                                         translate(QStringLiteral("sign_in_again")), parent);
    button->setObjectName(QStringLiteral("report-sign-in-again"));
    button->setCursor(Qt::PointingHandCursor);
    followTheme(button, [button] { button->setColours(WidgetStyle::colors().primary, WidgetStyle::colors().onPrimary); });
    QObject::connect(button, &QPushButton::clicked, button, [signInAgain] {
        if (signInAgain)
            signInAgain();
    });
    return button;
}

// The round tinted badge holding the message's icon.
class MessageIcon : public QWidget {
public:
    MessageIcon(Glyph glyph, std::function<QColor()> accent, QWidget *parent)
        : QWidget(parent), glyph_(glyph), accent_(std::move(accent))
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The accent is asked for on each paint, so a repaint after a theme change shows the new
        // colour without rebuilding the badge.
        const QColor accent = accent_();
        painter.setPen(Qt::NoPen);
        painter.setBrush(mixColors(WidgetStyle::colors().surface, accent, 0.12));
        painter.drawEllipse(QRectF(rect()));
        // A 32 pixel glyph at offset 20 leaves 20 on the far side too, which centres it in the
        // fixed 72 pixel badge.
        paintGlyph(painter, QRectF(20, 20, 32, 32), glyph_, accent);
    }

private:
    Glyph glyph_;
    std::function<QColor()> accent_;
};

} // namespace

// Returns translation keys, not finished texts; callers pass them through translate(). There is no
// default label, so a compiler that checks switches over enums can report a newly added kind that
// has no case.
ReportFailureTexts reportFailureTexts(ReportFailureKind kind)
{
    switch (kind) {
    case ReportFailureKind::offline:
        return {Glyph::cloudOff, QStringLiteral("reports_offline_title"), QStringLiteral("reports_offline_message")};
    case ReportFailureKind::unauthenticated:
        return {Glyph::clockLock, QStringLiteral("reports_signed_out_title"), QStringLiteral("reports_signed_out_message")};
    case ReportFailureKind::forbidden:
        return {Glyph::lock, QStringLiteral("reports_forbidden_title"), QStringLiteral("reports_forbidden_message")};
    case ReportFailureKind::locationForbidden:
        return {Glyph::lock, QStringLiteral("reports_branch_forbidden_title"),
                QStringLiteral("reports_branch_forbidden_message")};
    case ReportFailureKind::invalidFilters:
        return {Glyph::calendarOff, QStringLiteral("reports_invalid_filters_title"),
                QStringLiteral("reports_invalid_filters_message")};
    // Leaves the switch for the general message below, which also serves a value that matches no
    // case.
    case ReportFailureKind::failed:
        break;
    }
    return {Glyph::error, QStringLiteral("reports_failed_title"), QStringLiteral("reports_failed_message")};
}

// ---------------------------------------------------------------------------------------------

ReportSkeletonBox::ReportSkeletonBox(int height, std::optional<int> width, double radius, QWidget *parent)
    : QWidget(parent), radius_(radius)
{
    setObjectName(QStringLiteral("report-skeleton-box"));
    setFixedHeight(height);
    // Without a width the box expands to whatever its layout offers; the height is fixed either
    // way.
    if (width)
        setFixedWidth(*width);
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ReportSkeletonBox::~ReportSkeletonBox() = default;

void ReportSkeletonBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With animations disabled nothing is started here, and the box is painted with phase_ as it
    // stands.
    if (AnimationSettings::disabled())
        return;
    // The animation is made on the first show and reused afterwards. Being a child of the box, it
    // is deleted with it.
    if (!shimmer_) {
        shimmer_ = new QVariantAnimation(this);
        shimmer_->setStartValue(0.0);
        shimmer_->setEndValue(1.0);
        shimmer_->setDuration(1400);
        // Loops until hideEvent() stops it. Each pass takes phase_ from 0 to 1 in 1400 ms, so it
        // stands at 0.5 after 700 ms.
        shimmer_->setLoopCount(-1);
        connect(shimmer_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            phase_ = value.toDouble();
            update();
        });
    }
    shimmer_->start();
}

void ReportSkeletonBox::hideEvent(QHideEvent *event)
{
    // There is no animation if the box was never shown with animations enabled. Stopping it spares
    // hidden boxes the constant updates; the next show starts again from phase 0.
    if (shimmer_)
        shimmer_->stop();
    QWidget::hideEvent(event);
}

void ReportSkeletonBox::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The shimmer is painted over the full rectangle, so the clip is what gives the box its
    // rounded corners.
    painter.setClipPath(clip);
    paintProductImageSkeleton(painter, QRectF(rect()), mixColors(c.surface, c.onSurface, 0.07), c.surface, phase_,
                              layoutDirection() == Qt::RightToLeft);
}

// ---------------------------------------------------------------------------------------------

ReportSkeleton::ReportSkeleton(int rows, QWidget *parent) : QWidget(parent), rows_(std::max(0, rows))
{
    setObjectName(QStringLiteral("report-skeleton"));
    setAccessibleName(translate(QStringLiteral("reports_loading")));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on the width, because the first four boxes take one line or two. This
    // flag makes a parent layout ask heightForWidth() instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The order here, four small boxes, the chart and then the rows, must match boxesAt(), since
    // place() pairs the two lists by index.
    for (int i = 0; i < 4; ++i)
        boxes_.push_back(new ReportSkeletonBox(kKpiBoxHeight, std::nullopt, 12, this));
    boxes_.push_back(new ReportSkeletonBox(kChartBoxHeight, std::nullopt, 12, this));
    for (int i = 0; i < rows_; ++i)
        boxes_.push_back(new ReportSkeletonBox(kRowBoxHeight, std::nullopt, 12, this));
    for (ReportSkeletonBox *box : boxes_)
        box->setMinimumWidth(0);
}

// Computes the rectangles left to right without touching any widget, so measuring and placing
// share one result. With two per line at width 400, each small box is (400 - 12) / 2 = 194 wide,
// and the second starts at x = 206. The lines stand at y = 0 and 104, the chart at 208 and the
// first row at 400.
std::vector<QRect> ReportSkeleton::boxesAt(int width, int rows)
{
    std::vector<QRect> boxes;
    const int perLine = width >= kFourPerLineWidth ? 4 : 2;
    // The gaps are taken off before dividing, and the maximum keeps very narrow widths from giving
    // a negative size. Integer division can leave a few pixels unused at the end of the line.
    const int boxWidth = std::max(0, (width - (perLine - 1) * kSkeletonGap) / perLine);
    int y = 0;
    for (int i = 0; i < 4; ++i) {
        const int line = i / perLine;
        const int col = i % perLine;
        // Assigned, not added up, so after the loop y is the top of the last line whether there
        // were one or two.
        y = line * (kKpiBoxHeight + kSkeletonGap);
        boxes.emplace_back(col * (boxWidth + kSkeletonGap), y, boxWidth, kKpiBoxHeight);
    }
    y += kKpiBoxHeight + kSkeletonGap;
    boxes.emplace_back(0, y, width, kChartBoxHeight);
    y += kChartBoxHeight + kSkeletonGap;
    for (int i = 0; i < rows; ++i) {
        boxes.emplace_back(0, y, width, kRowBoxHeight);
        y += kRowBoxHeight + kSkeletonGap;
    }
    return boxes;
}

int ReportSkeleton::heightForWidth(int width) const
{
    const std::vector<QRect> boxes = boxesAt(width, rows_);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. Using the
    // last box leaves out the gap after it: two rows below two lines of boxes end at 468 + 56 =
    // 524. The list always holds at least the first four boxes and the chart, so back() has an
    // element.
    return boxes.back().bottom() + 1;
}

QSize ReportSkeleton::sizeHint() const
{
    return {kFourPerLineWidth, heightForWidth(kFourPerLineWidth)};
}

void ReportSkeleton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// The boxes are in no layout, so this must run on each resize to give them their size and
// position.
void ReportSkeleton::place()
{
    const std::vector<QRect> boxes = boxesAt(width(), rows_);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (std::size_t i = 0; i < boxes_.size() && i < boxes.size(); ++i) {
        QRect r = boxes[i];
        // Mirrors the box for right-to-left layouts. At width 400, a box at x = 206 that is 194
        // wide has right() = 399 and moves to 0, while the one at 0 has right() = 193 and moves to
        // 206.
        if (rtl)
            r.moveLeft(width() - r.right() - 1);
        boxes_[i]->setFixedSize(r.size());
        boxes_[i]->move(r.topLeft());
    }
}

// ---------------------------------------------------------------------------------------------

ReportMessage::ReportMessage(Glyph icon, QString title, QString message, QWidget *action,
                             QColor ColorScheme::*accent, QWidget *parent)
    : QWidget(parent), icon_(icon), accent_(accent ? accent : &ColorScheme::primary)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 24, 16, 24);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("report-message-panel"));
    panel->setMaximumWidth(kMessageMaxWidth);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // As wide as the place allows up to the maximum, centred: the side stretches take the rest.
    outer->addStretch(1);
    // The stretch of 1000 against 1 gives the panel nearly all the width until it reaches its
    // maximum. With 800 pixels inside the margins it stops at 460 and about 170 remain on each
    // side.
    outer->addWidget(panel, 1000, Qt::AlignVCenter);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Written as this->accent() because the constructor's parameter of the same name hides the
    // method.
    auto *badge = new MessageIcon(icon, [this] { return this->accent(); }, panel);
    badge->setObjectName(QStringLiteral("report-message-icon"));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *titleText = new ReportText(title, widget_metrics::kBodyLarge, widget_metrics::kBoldWeight, 4, Qt::AlignHCenter, panel);
    titleText->setObjectName(QStringLiteral("report-message-title"));
    column->addWidget(titleText);
    auto *messageText = new ReportText(message, widget_metrics::kBody, 400, 8, Qt::AlignHCenter, panel);
    messageText->setObjectName(QStringLiteral("report-message-text"));
    followTheme(messageText, [messageText] { messageText->setColour(WidgetStyle::colors().onSurfaceVariant); });
    column->addWidget(messageText);
    // A null action leaves out both the button and the space above it. Otherwise the panel becomes
    // its parent and so its owner, which is why callers may hand over a widget without a parent.
    if (action) {
        column->addSpacing(12);
        action->setParent(panel);
        // The button keeps its whole text; the message narrows around it instead.
        action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    setAccessibleName(title);
    setAccessibleDescription(message);
}

// The constructor replaces a null accent with the primary colour, so accent_ can be dereferenced
// here without a check.
QColor ReportMessage::accent() const
{
    return WidgetStyle::colors().*accent_;
}

// Forbidden gets no button, unauthenticated gets the sign-in button and the other kinds get retry,
// including a forbidden branch. The buttons are made without a parent because they are arguments
// to the base constructor, before this widget exists to hold them. Forbidden, forbidden branch and
// failed use the error colour; offline, unauthenticated and invalid filters use the milder accent.
ReportFailureView::ReportFailureView(const ReportFailure &failure, std::function<void()> retry,
                                     std::function<void()> signInAgain, QWidget *parent)
    : ReportMessage(reportFailureTexts(failure.kind()).icon, translate(reportFailureTexts(failure.kind()).titleKey),
                    translate(reportFailureTexts(failure.kind()).messageKey),
                    failure.kind() == ReportFailureKind::forbidden ? nullptr
                    : failure.kind() == ReportFailureKind::unauthenticated
                        ? static_cast<QWidget *>(signInButton(std::move(signInAgain), nullptr))
                        : static_cast<QWidget *>(retryButton(std::move(retry), nullptr)),
                    failure.kind() == ReportFailureKind::forbidden || failure.kind() == ReportFailureKind::locationForbidden
                            || failure.kind() == ReportFailureKind::failed
                        ? &ColorScheme::error
                        : tertiaryOrSecondary(),
                    parent)
{
    setObjectName(QStringLiteral("report-failure-") + reportFailureKindName(failure.kind()));
}

// ---------------------------------------------------------------------------------------------

ReportStaleBanner::ReportStaleBanner(const ReportFailure &failure, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("report-stale-banner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 6, 6, 6);
    layout->setSpacing(10);
    // Only offline has its own icon here; other kinds show the neutral info glyph instead of the
    // one from reportFailureTexts(), though the title still comes from there.
    const Glyph glyph = failure.kind() == ReportFailureKind::offline ? Glyph::cloudOff : Glyph::info;
    auto *icon = new GlyphView(glyph, &ColorScheme::onTertiaryContainer, 20, this);
    icon->setObjectName(QStringLiteral("report-stale-icon"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    const QString title = translate(reportFailureTexts(failure.kind()).titleKey);
    auto *text = new ReportText(title, widget_metrics::kBody, 500, 2, Qt::AlignLeading | Qt::AlignVCenter, this);
    text->setObjectName(QStringLiteral("report-stale-title"));
    followTheme(text, [text] { text->setColour(WidgetStyle::colors().onTertiaryContainer); });
    layout->addWidget(text, 1, Qt::AlignVCenter);
    auto *button = new QPushButton(translate(QStringLiteral("retry")), this);
    button->setObjectName(QStringLiteral("report-retry"));
    button->setProperty("variant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    followTheme(button, [button] {
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }")
                                  .arg(WidgetStyle::css(WidgetStyle::colors().onTertiaryContainer)));
    });
    connect(button, &QPushButton::clicked, this, [retry] {
        if (retry)
            retry();
    });
    layout->addWidget(button, 0, Qt::AlignVCenter);
    setAccessibleName(title);
}

void ReportStaleBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(WidgetStyle::colors().tertiaryContainer);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---------------------------------------------------------------------------------------------

ReportLoadView::ReportLoadView(ReportsController &controller, ReportKey key, ContentBuilder content,
                               int placeholderHeight, QWidget *parent)
    : QWidget(parent), controller_(&controller), key_(key), content_(std::move(content)),
      placeholderHeight_(placeholderHeight), layout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("report-load-") + key.wire());
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    Observable<ReportLoad<ReportResult>> &state = controller.stateOf(key);
    // Drawing the current value before subscribing gives the view a body from the start, even if
    // the state never changes afterwards.
    showState(state.value());
    subscription_ = state.subscribe([this](const ReportLoad<ReportResult> &next) { showState(next); });
}

ReportLoadView::~ReportLoadView() = default;

namespace {
// A view may be replaced from inside its own button's click (retry turns the state to loading
// at once), so it is hidden now and deleted once control is back in the event loop.
void retire(QVBoxLayout *layout, QWidget *&widget)
{
    // The pointer is taken by reference and cleared below, so retiring the same slot twice does
    // nothing the second time and the caller keeps no pointer to a widget awaiting deletion.
    if (!widget)
        return;
    // Deletion comes later, so without hiding the old widget and taking it out of the layout it
    // would still be on screen beside its replacement.
    widget->hide();
    layout->removeWidget(widget);
    widget->deleteLater();
    widget = nullptr;
}
} // namespace

void ReportLoadView::clear()
{
    retire(layout_, banner_);
    retire(layout_, body_);
    // Forgetting the data makes the next state that carries any build its content anew, even if it
    // equals what was shown before.
    shownData_.reset();
}

void ReportLoadView::showState(const ReportLoad<ReportResult> &state)
{
    const ReportKey key = key_;
    // The handlers hold a guarded pointer and a copy of the key instead of this view, so they do
    // not depend on the view still existing and do nothing once the controller is gone.
    QPointer<ReportsController> controller = controller_;
    auto retry = [controller, key] {
        if (controller)
            startDetached(controller->load(key));
    };
    auto signInAgain = [controller] {
        if (controller)
            controller->signInAgain();
    };
    // With no data the body is rebuilt on each state. A failed status without a failure object
    // falls through to the placeholder, since there would be nothing to explain.
    if (!state.data) {
        clear();
        if (state.status == ReportLoadStatus::failed && state.failure)
            body_ = new ReportFailureView(*state.failure, retry, signInAgain, this);
        else
            body_ = new ReportSkeletonBox(placeholderHeight_, std::nullopt, 12, this);
        layout_->addWidget(body_);
        body_->show();
        return;
    }
    // The content stays while the same data is shown; a failed reload only adds the banner.
    if (state.data != shownData_) {
        clear();
        shownData_ = state.data;
        // Without a content builder an empty widget stands in, so the steps below always have a
        // body to place.
        body_ = content_ ? content_(*state.data) : new QWidget;
        body_->setParent(this);
        layout_->addWidget(body_);
        // A child added to a parent that is already visible stays hidden until shown explicitly.
        body_->show();
    }
    // The old banner goes on each state that has data, so repeated failures never stack banners.
    // If a reload of shown data fails, the body stays and a banner appears; a following loading
    // state with the same data removes just the banner, and different data then replaces the body.
    retire(layout_, banner_);
    if (state.status == ReportLoadStatus::failed && state.failure) {
        banner_ = new ReportStaleBanner(*state.failure, retry, this);
        // Index 0 puts the banner above the body, which is already in the layout.
        layout_->insertWidget(0, banner_);
        banner_->show();
    }
}

} // namespace quillomar
