#include "features/home/home_screen.h"

#include "features/core/core.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "runtime/service_registry.h"
#include "utils/amount_with_currency.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/alert_dialog.h"
#include "widgets/animation_settings.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

constexpr int kDesktopHeader = 76;
constexpr int kCompactHeader = 64;
constexpr int kLowCompactHeader = 56;
constexpr int kLowWindowBelow = 500;
// A press becomes a swipe between the tabs once it has moved this far sideways, at least twice
// as far as up or down; a switch slides for this long.
constexpr int kSwipeDistance = 48;
constexpr int kTabSlideMs = 300;

} // namespace

HomeScreen::HomeScreen(std::shared_ptr<ControlAppbarController> header, ControlAppBar::Screens headerScreens,
                       SalesPanels panels, SalesScreenInputs inputs, QWidget *parent)
    : QWidget(parent), controller_(std::move(header)), headerScreens_(std::move(headerScreens)),
      panels_(std::move(panels)), inputs_(std::move(inputs))
{
    setObjectName(QStringLiteral("/home"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The screen takes the size it is offered and picks its layout from it.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    header_ = new ControlAppBar(controller_, headerScreens_, this);
    column->addWidget(header_);
    if (panels_.sessionBanner)
        if (QWidget *banner = panels_.sessionBanner(this))
            column->addWidget(banner);
    if (panels_.demoBanner)
        if (QWidget *banner = panels_.demoBanner(this))
            column->addWidget(banner);
    if (inputs_.setScannerActiveTest)
        inputs_.setScannerActiveTest([self = QPointer<HomeScreen>(this)] { return self && self->isActiveScreen(); });
    auto *summary = ServiceRegistry::instance().existing<InvoiceSummaryController>();
    // Redrawn once the summary has taken in all of a change: a figure read while the discount's
    // value is new and its type still the old one would be wrong (5 % shown as 5.00 off).
    if (summary)
        connect(summary, &InvoiceSummaryController::changed, this, &HomeScreen::refreshCompactBar);
    if (auto *orders = ServiceRegistry::instance().existing<InvoiceOrdersController>())
        watches_.push_back(orders->orders.subscribe([this](const auto &) { refreshCompactBar(); }));
    qApp->installEventFilter(this);
    // The later panels come on a timer's turns rather than as posted calls: a turn of the
    // timer follows the posted work of its turn (the last panel's layout and paint), so no
    // turn holds a panel and the drawing of the one before it.
    fillTimer_.setSingleShot(true);
    fillTimer_.setInterval(0);
    connect(&fillTimer_, &QTimer::timeout, this, &HomeScreen::fillNextPlace);
    connect(header_, &ControlAppBar::firstBuilt, this, [this] {
        if (!later_.empty())
            fillTimer_.start();
    });
    // The body is built once the screen has its place: built now, at the size a new widget
    // starts with, it would be the narrow layout, thrown away again at the first resize with
    // every panel (the catalogue's among them) built twice.
}

HomeScreen::~HomeScreen()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (inputs_.setScannerActiveTest)
        inputs_.setScannerActiveTest([] { return false; });
}

bool HomeScreen::isActiveScreen() const
{
    return isVisible() && !OverlayDialog::topmostIn(window()) && !QApplication::activeModalWidget();
}

int HomeScreen::currentTab() const
{
    return pages_ ? selectedTab_ : -1;
}

bool HomeScreen::isSwitchingTab() const
{
    return tabSlide_ != nullptr;
}

void HomeScreen::showTab(int index)
{
    if (!pages_ || index < 0 || index >= pages_->count() || index == selectedTab_)
        return;
    finishTabSwitch();
    const int from = pages_->currentIndex();
    selectedTab_ = index;
    if (tabButtons_)
        if (auto *button = tabButtons_->button(index))
            button->setChecked(true);
    if (AnimationSettings::disabled() || !pages_->isVisible()) {
        pages_->setCurrentIndex(index);
        return;
    }
    // The new page comes in from the side it lies on in the tab strip (the strip follows the
    // reading direction), pushing the old one out of the other side.
    QWidget *leaving = pages_->widget(from);
    QWidget *coming = pages_->widget(index);
    const QRect place = leaving->geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int side = ((index > from) != rtl) ? 1 : -1;
    coming->setGeometry(place.translated(side * place.width(), 0));
    coming->show();
    coming->raise();
    auto *slide = new QParallelAnimationGroup(this);
    auto *out = new QPropertyAnimation(leaving, "pos", slide);
    out->setStartValue(place.topLeft());
    out->setEndValue(place.topLeft() - QPoint(side * place.width(), 0));
    auto *in = new QPropertyAnimation(coming, "pos", slide);
    in->setStartValue(coming->pos());
    in->setEndValue(place.topLeft());
    for (auto *move : {out, in}) {
        move->setDuration(kTabSlideMs);
        move->setEasingCurve(QEasingCurve::OutCubic);
    }
    tabSlide_ = slide;
    connect(slide, &QAbstractAnimation::finished, this, [this, leaving = QPointer<QWidget>(leaving), place] {
        tabSlide_ = nullptr;
        if (pages_)
            pages_->setCurrentIndex(selectedTab_);
        if (leaving)
            leaving->setGeometry(place);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void HomeScreen::finishTabSwitch()
{
    if (tabSlide_)
        tabSlide_->setCurrentTime(tabSlide_->totalDuration());
}

void HomeScreen::setSafePadding(int left, int right)
{
    safeLeft_ = left;
    safeRight_ = right;
    build();
}

void HomeScreen::setSoftKeyboardShown(bool shown)
{
    softKeyboard_ = shown;
    if (compactBar_)
        compactBar_->setVisible(!shown);
}

int HomeScreen::headerHeight() const
{
    if (layout_ == PosLayout::desktop)
        return kDesktopHeader;
    return window()->height() < kLowWindowBelow ? kLowCompactHeader : kCompactHeader;
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    build();
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!built_)
        build();
}

void HomeScreen::build()
{
    // A new size or layout ends a slide where it was going.
    finishTabSwitch();
    const PosLayout next = posLayoutForWidth(double(width() - safeLeft_ - safeRight_));
    const bool tabbedBefore = built_ && layout_ != PosLayout::desktop;
    const bool tabbedNow = next != PosLayout::desktop;
    layout_ = next;
    header_->setFixedHeight(headerHeight());
    if (built_ && tabbedBefore == tabbedNow)
        return;
    built_ = true;
    // The old body goes on the next turn of the event loop: a language change rebuilds the
    // screen while the application is still handing that change to every widget, the old
    // body's among them.
    if (body_) {
        body_->hide();
        layout()->removeWidget(body_);
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    later_.clear();
    body_ = new QWidget(this);
    body_->setObjectName(tabbedNow ? QStringLiteral("pos-tabbed-layout") : QStringLiteral("pos-desktop-layout"));
    static_cast<QVBoxLayout *>(layout())->addWidget(body_, 1);
    if (tabbedNow)
        buildTabbed();
    else
        buildDesktop();
    body_->show();
    refreshCompactBar();
}

QWidget *HomeScreen::panel(const SalesPanels::Make &make, const QString &name, QWidget *parent)
{
    if (make)
        if (QWidget *real = make(parent))
            return real;
    // A panel whose controller is not registered (a binding that leaves it out) keeps its place
    // as a labelled frame.
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    const auto &colors = WidgetStyle::colors();
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(name, WidgetStyle::css(colors.surface), WidgetStyle::css(colors.outlineVariant)));
    auto *label = new QLabel(name, frame);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(WidgetStyle::css(colors.onSurfaceVariant)));
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(label);
    return frame;
}

// The screen is made with its header and an empty place for each panel; the catalogue, the
// invoice and the checkout panels each come on turns of their own after it, in that order, so
// that no one turn holds the till for the whole screen's making (the panels' widgets, their
// styles and first fonts: about a hundred milliseconds at once, twice that on a busy two-core
// till). Until then each has its place, empty, at the size it will have.
QWidget *HomeScreen::placeFor(SalesPanels::Make SalesPanels::*make, const QString &name, QWidget *parent,
                              std::function<void(QWidget *)> fit)
{
    auto *place = new QWidget(parent);
    place->setObjectName(name + QStringLiteral("-place"));
    if (fit)
        fit(place);
    later_.push_back({place, {}, make, name, std::move(fit)});
    // The header's content comes first, on a turn of its own: the panels follow it.
    if (header_->isBuilt())
        fillTimer_.start();
    return place;
}

void HomeScreen::fillNextPlace()
{
    // Each panel takes two turns: one to make its widgets (hidden), one to show it in its place
    // (styled, laid out and drawn), each about half of the panel's cost.
    while (!later_.empty()) {
        LaterPanel &next = later_.front();
        // A place whose body was rebuilt meanwhile is gone with it.
        if (!next.place || next.place->parentWidget() == nullptr) {
            later_.pop_front();
            continue;
        }
        QWidget *parent = next.place->parentWidget();
        if (!next.made) {
            next.made = panel(panels_.*next.make, next.name, parent);
            next.made->hide();
            if (next.fit)
                next.fit(next.made);
            break;
        }
        QWidget *made = next.made;
        QWidget *place = next.place;
        later_.pop_front();
        if (pages_ && parent == pages_.data()) {
            // A page shows only while it is the selected tab.
            const int at = pages_->indexOf(place);
            pages_->insertWidget(at, made);
            pages_->removeWidget(place);
            pages_->setCurrentIndex(selectedTab_);
            if (pages_->currentWidget() == made)
                made->show();
        } else if (parent->layout()) {
            delete parent->layout()->replaceWidget(place, made);
            made->show();
        }
        delete place;
        break;
    }
    if (!later_.empty())
        fillTimer_.start();
}

void HomeScreen::buildDesktop()
{
    tabs_ = nullptr;
    pages_ = nullptr;
    tabButtons_ = nullptr;
    compactBar_ = nullptr;
    auto *row = new QHBoxLayout(body_);
    row->setContentsMargins(12 + safeLeft_, 12, 12 + safeRight_, 12);
    row->setSpacing(12);
    row->addWidget(placeFor(&SalesPanels::catalogue, QStringLiteral("pos-catalogue-panel"), body_), 6);
    row->addWidget(placeFor(&SalesPanels::invoice, QStringLiteral("pos-invoice-panel"), body_), 7);
    row->addWidget(placeFor(&SalesPanels::checkout, QStringLiteral("pos-checkout-panel"), body_,
                            [](QWidget *checkout) {
                                checkout->setMinimumWidth(260);
                                checkout->setMaximumWidth(320);
                            }),
                   0);
}

void HomeScreen::buildTabbed()
{
    const auto &colors = WidgetStyle::colors();
    auto *column = new QVBoxLayout(body_);
    column->setContentsMargins(safeLeft_, 0, safeRight_, 0);
    column->setSpacing(0);

    // Every widget is made under its parent: one moved there once built would be styled again.
    auto *strip = new QWidget(body_);
    strip->setObjectName(QStringLiteral("pos-tab-strip"));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 4, 8, 0);
    stripRow->setSpacing(0);
    auto *group = new QButtonGroup(strip);
    auto *pageArea = new QWidget(body_);
    pages_ = new QStackedWidget(pageArea);
    const std::pair<const char *, const char *> tabs[] = {
        {"products", "pos-products-tab"}, {"invoice", "pos-invoice-tab"}, {"payment", "pos-payment-tab"}};
    for (int i = 0; i < 3; ++i) {
        auto *tab = new QPushButton(translate(QLatin1String(tabs[i].first)), strip);
        tab->setObjectName(QLatin1String(tabs[i].second));
        tab->setCheckable(true);
        tab->setMinimumHeight(44);
        WidgetStyle::setFont(tab, widget_metrics::kBody, 700);
        tab->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 0;"
                                          " border-bottom: 2px solid transparent; color: %1; }"
                                          "QPushButton:checked { border-bottom: 3px solid %2; color: %2; }")
                               .arg(WidgetStyle::css(colors.onSurfaceVariant), WidgetStyle::css(colors.primary)));
        group->addButton(tab, i);
        stripRow->addWidget(tab, 1);
    }
    group->button(0)->setChecked(true);
    tabButtons_ = group;
    selectedTab_ = 0;
    connect(group, &QButtonGroup::idClicked, this, &HomeScreen::showTab);
    column->addWidget(strip);
    pages_->addWidget(placeFor(&SalesPanels::catalogue, QStringLiteral("pos-catalogue-panel"), pages_));
    pages_->addWidget(placeFor(&SalesPanels::invoice, QStringLiteral("pos-invoice-panel"), pages_));
    pages_->addWidget(placeFor(&SalesPanels::checkout, QStringLiteral("pos-checkout-panel"), pages_));
    pages_->setCurrentIndex(0);
    auto *pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(8, 8, 8, 8);
    pageLayout->addWidget(pages_);
    column->addWidget(pageArea, 1);

    // The compact checkout bar: cart badge, payable total, payment button.
    auto *bar = new QFrame(body_);
    bar->setObjectName(QStringLiteral("pos-compact-bar"));
    bar->setMinimumHeight(64);
    bar->setStyleSheet(QStringLiteral("#pos-compact-bar { background: %1; border-top: 1px solid %2; }")
                           .arg(WidgetStyle::css(colors.surface), WidgetStyle::css(colors.outlineVariant)));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 10, 8);
    barRow->setSpacing(14);
    auto *cart = new QLabel;
    cart->setPixmap(glyphIcon(Glyph::cartPlus, GlyphColour(&ColorScheme::primary)).pixmap(28, 28));
    badge_ = new QLabel(QStringLiteral("0"));
    badge_->setObjectName(QStringLiteral("pos-compact-badge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumSize(22, 22);
    WidgetStyle::setFont(badge_, widget_metrics::kBodySmall, 700);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 11px; padding: 0 6px;")
                              .arg(WidgetStyle::css(colors.error), WidgetStyle::css(colors.onError)));
    auto *cartBox = new QHBoxLayout;
    cartBox->setSpacing(2);
    cartBox->addWidget(cart);
    cartBox->addWidget(badge_, 0, Qt::AlignTop);
    barRow->addLayout(cartBox);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *caption = new QLabel(translate(QStringLiteral("total_payable")));
    WidgetStyle::setFont(caption, widget_metrics::kBodySmall);
    WidgetStyle::setTextColour(caption, colors.onSurfaceVariant);
    // The whole figure, in a smaller font when the bar is narrow; never cut.
    total_ = new AmountLabel;
    total_->setObjectName(QStringLiteral("pos-compact-total"));
    WidgetStyle::setFont(total_, 18, 700);
    total_->setMinimumWidth(40);
    total_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Figures read left to right, but the line starts where the caption does.
    total_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    texts->addWidget(caption);
    texts->addWidget(total_);
    barRow->addLayout(texts, 1);
    pay_ = new CentredIconButton(translate(QStringLiteral("payment")));
    pay_->setObjectName(QStringLiteral("pos-compact-checkout"));
    pay_->setIcon(glyphIcon(Glyph::chevronForward, GlyphColour(&ColorScheme::onPrimary), {}, layoutDirection() == Qt::RightToLeft));
    pay_->setLayoutDirection(layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft);
    pay_->setMinimumHeight(48);
    WidgetStyle::setFont(pay_, widget_metrics::kBodyLarge, 700);
    pay_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 0 20px; }"
                                       "QPushButton:disabled { background: %3; color: %4; }")
                            .arg(WidgetStyle::css(colors.primary), WidgetStyle::css(colors.onPrimary),
                                 WidgetStyle::css(WidgetStyle::withOpacity(colors.onSurface, 0.12)),
                                 WidgetStyle::css(WidgetStyle::withOpacity(colors.onSurface, 0.38))));
    connect(pay_, &QPushButton::clicked, this, [this] { showTab(2); });
    barRow->addWidget(pay_);
    compactBar_ = bar;
    bar->setVisible(!softKeyboard_);
    column->addWidget(bar);
}

void HomeScreen::refreshCompactBar()
{
    if (!compactBar_)
        return;
    auto *summary = ServiceRegistry::instance().existing<InvoiceSummaryController>();
    auto *orders = ServiceRegistry::instance().existing<InvoiceOrdersController>();
    const int count = orders ? orders->itemsQuantity() : (summary ? summary->itemsCount() : 0);
    const Money payable = summary ? summary->payableTotal() : Money();
    badge_->setText(QString::number(count));
    const QString currency = panels_.currency ? panels_.currency() : QString();
    const QString text = amountWithCurrency(payable.text(currencyPlaces()), currency);
    total_->setText(text);
    total_->setToolTip(text);
    total_->setProperty("fullText", text);
    pay_->setEnabled(count != 0);
}

void HomeScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new language redraws the tab labels and the bar in its own direction.
    if (built_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)) {
        built_ = false;
        build();
    }
}

void HomeScreen::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (pages_ && watched->isWidgetType() && trackSwipe(static_cast<QWidget *>(watched), event))
        return true;
    // The Enter that ended a recognised scan goes no further than this screen.
    if (event->type() == QEvent::KeyPress && inputs_.takeHandledScanKey && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == QApplication::focusWidget() && isAncestorOf(widget) &&
            inputs_.takeHandledScanKey(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A sideways drag that starts on a page moves to the neighbouring tab: dragging towards the
// start of the reading direction reveals the next tab. Touches arrive here as the mouse events
// the platform makes of them. Once the drag counts as a swipe, the control under the finger
// loses its press (no click) and the rest of the drag is kept from it.
bool HomeScreen::trackSwipe(QWidget *widget, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (swipe_.cancelling)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress) {
        // A press that bubbles up to the parents is seen once per widget: only its first sight counts.
        if (swipe_.tracking && swipe_.pressedAt == mouse->timestamp() && swipe_.start == mouse->globalPosition())
            return false;
        swipe_ = {};
        if (mouse->button() == Qt::LeftButton && (widget == pages_ || pages_->isAncestorOf(widget)) && isActiveScreen()) {
            swipe_.tracking = true;
            swipe_.start = mouse->globalPosition();
            swipe_.pressedAt = mouse->timestamp();
            swipe_.target = widget;
        }
        return false;
    }
    if (!swipe_.tracking)
        return false;
    const QPointF moved = mouse->globalPosition() - swipe_.start;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) {
            swipe_ = {};
            return false;
        }
        if (!swipe_.swiping) {
            if (std::abs(moved.y()) >= kSwipeDistance && std::abs(moved.y()) * 2 > std::abs(moved.x())) {
                swipe_ = {}; // up or down: the page scrolls, no swipe
                return false;
            }
            if (std::abs(moved.x()) < kSwipeDistance || std::abs(moved.x()) < 2 * std::abs(moved.y()))
                return false;
            swipe_.swiping = true;
            if (swipe_.target) {
                // Released far outside itself, the pressed control lets go without acting.
                const QPointF away(-1e6, -1e6);
                QMouseEvent letGo(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton,
                                  mouse->modifiers());
                swipe_.cancelling = true;
                QCoreApplication::sendEvent(swipe_.target, &letGo);
                swipe_.cancelling = false;
            }
        }
        return true;
    }
    // The release.
    const bool swiped = swipe_.swiping;
    swipe_ = {};
    if (!swiped)
        return false;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool towardsStart = rtl ? moved.x() > 0 : moved.x() < 0;
    showTab(std::clamp(selectedTab_ + (towardsStart ? 1 : -1), 0, pages_->count() - 1));
    return true;
}

void HomeScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap that no control took hides the on-screen keyboard.
    if (inputs_.onKeyboardDismissed)
        inputs_.onKeyboardDismissed();
    QWidget::mousePressEvent(event);
}

} // namespace quillomar
