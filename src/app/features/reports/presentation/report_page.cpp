/*
 * Builds the page shell shared by the reports area, its margin arithmetic and a coroutine that
 * waits for a page to go. The constructor puts a fixed app bar over a scroll area and watches the
 * scroll area's viewport. A viewport resize runs applyMargins, which turns the viewport width and
 * widest_ into side margins and emits widthChanged when that width differs from the last one laid
 * out; a new widest_ takes the same path. Colours are set in the followTheme callback, tooltips in
 * retranslate on a language change.
 */
#include "features/reports/presentation/report_page.h"

#include "localization/localization_service.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quillomar {

namespace {

constexpr int kAppBarHeight = 64;
constexpr int kMaxContent = 1320;

} // namespace

QCoro::Task<> reportPageClosed(QPointer<QWidget> page)
{
    if (!page)
        co_return;
    // The page's own destroyed signal is relayed through a timer that outlives it: an awaiter
    // bound to the page itself would be cut off by the page's destruction.
    auto relay = std::make_unique<QTimer>();
    relay->setSingleShot(true);
    QTimer *timer = relay.get();
    // The timer is also the connection's context, so the link goes away with the coroutine's
    // frame. start(0) leaves the timeout to the event loop, so the waiting code resumes later and
    // not from inside the destroyed signal.
    QObject::connect(page.data(), &QObject::destroyed, timer, [timer] { timer->start(0); });
    co_await qCoro(timer, &QTimer::timeout);
}

int reportPageMargin(int width, int widest)
{
    int margin = width >= 720 ? 24 : 16;
    // Integer halves would let an odd surplus leave the content one pixel wider than the cap.
    const int centred = (width - std::max(kMaxContent, widest) + 1) / 2;
    // In narrow windows centred is small or negative and the fixed margin wins. At 1400 wide with
    // widest 0, centred is (1400 - 1320 + 1) / 2 = 40, leaving 1320; at 1401 it is 41, leaving
    // 1319.
    return std::max(margin, centred);
}

ReportPageFrame::ReportPageFrame(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("report-app-bar"));
    bar->setFixedHeight(kAppBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(4);
    auto *back = back_ = new QToolButton;
    back->setObjectName(QStringLiteral("report-back"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(48, 48);
    row->addWidget(back);
    connect(back, &QToolButton::clicked, this, [] {
        if (auto routes = ServiceRegistry::instance().tryFind<ReportRoutes>(); routes && routes->back)
            routes->back();
    });
    title_ = WidgetStyle::label(QString(), widget_metrics::kHeadline, 500);
    title_->setObjectName(QStringLiteral("report-page-title"));
    title_->setTextFormat(Qt::PlainText);
    row->addSpacing(8);
    row->addWidget(title_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row->addLayout(actions_);
    outer->addWidget(bar);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setObjectName(QStringLiteral("report-app-bar-rule"));
    outer->addWidget(rule);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("report-page-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A permanent bar keeps the viewport width independent of the content's height, so growing
    // content does not start another margin pass.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("report-page-body"));
    column_ = new QVBoxLayout(body_);
    column_->setSpacing(16);
    column_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(body_);
    WidgetStyle::makeTransparent(scroll_);
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(scroll_, 1);

    followTheme(this, [this, back, rule] {
        const auto &colors = WidgetStyle::colors();
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, colors.surface);
        setPalette(palette);
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(WidgetStyle::css(colors.outlineVariant)));
        back->setIcon(glyphIcon(Glyph::chevronBack, &ColorScheme::onSurface, {}, layoutDirection() == Qt::RightToLeft));
    });
    // Needs column_ and scroll_ in place. The widthChanged emitted here comes before anyone can
    // connect, so users of the frame read contentWidth() for their first layout.
    applyMargins();
    retranslate();
}

void ReportPageFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void ReportPageFrame::retranslate()
{
    back_->setToolTip(translate(QStringLiteral("close")));
    back_->setAccessibleName(back_->toolTip());
    for (const auto &[button, key] : tooltips_) {
        button->setToolTip(translate(key));
        button->setAccessibleName(button->toolTip());
    }
}

void ReportPageFrame::setTitle(const QString &text)
{
    title_->setText(text);
    title_->setAccessibleName(text);
}

void ReportPageFrame::addAction(QWidget *action) { actions_->addWidget(action); }

QToolButton *ReportPageFrame::addIconAction(Glyph glyph, const QString &tooltipKey, const QString &key)
{
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setIconSize(QSize(24, 24));
    button->setIcon(glyphIcon(glyph, &ColorScheme::onSurfaceVariant));
    // Listed so that retranslate can renew the tooltip. The pointer is a plain one, so the button
    // has to live as long as the frame can be retranslated.
    tooltips_.emplace_back(button, tooltipKey);
    button->setToolTip(translate(tooltipKey));
    button->setAccessibleName(button->toolTip());
    addAction(button);
    return button;
}

int ReportPageFrame::pageWidth() const { return scroll_->viewport()->width(); }

bool ReportPageFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        applyMargins();
    return QWidget::eventFilter(watched, event);
}

void ReportPageFrame::setWidestContent(int widest)
{
    if (widest == widest_)
        return;
    widest_ = widest;
    // The viewport width is still the same, so the remembered one is dropped to make applyMargins
    // announce the new content width.
    laidOutWidth_ = -1;
    applyMargins();
}

void ReportPageFrame::applyMargins()
{
    const int width = pageWidth();
    const int margin = reportPageMargin(width, widest_);
    column_->setContentsMargins(margin, 16, margin, 32);
    if (width != laidOutWidth_) {
        // Stored before the signal, so a slot that leads back here at the same width does not emit
        // again. At 800 wide with widest_ 0 the margin is 24 and the signal carries 752.
        laidOutWidth_ = width;
        Q_EMIT widthChanged(reportContentWidth(width, widest_));
    }
}

} // namespace quillomar
