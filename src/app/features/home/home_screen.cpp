#include "features/home/home_screen.h"

#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "runtime/service_registry.h"
#include "utils/money.h"
#include "widgets/alert_dialog.h"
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
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillomar {

namespace {

constexpr int kDesktopHeader = 76;
constexpr int kCompactHeader = 64;
constexpr int kLowCompactHeader = 56;
constexpr int kLowWindowBelow = 500;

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
    if (panels_.demoBanner)
        if (QWidget *banner = panels_.demoBanner())
            column->addWidget(banner);
    if (inputs_.setScannerActiveTest)
        inputs_.setScannerActiveTest([self = QPointer<HomeScreen>(this)] { return self && self->isActiveScreen(); });
    auto *summary = ServiceRegistry::instance().existing<InvoiceSummaryController>();
    if (summary) {
        const auto redraw = [this](const auto &) { refreshCompactBar(); };
        watches_.push_back(summary->subTotalValue.subscribe(redraw));
        watches_.push_back(summary->discountValue.subscribe(redraw));
        watches_.push_back(summary->shipping.subscribe(redraw));
        watches_.push_back(summary->rewardPoints.subscribe(redraw));
    }
    if (auto *orders = ServiceRegistry::instance().existing<InvoiceOrdersController>())
        watches_.push_back(orders->orders.subscribe([this](const auto &) { refreshCompactBar(); }));
    qApp->installEventFilter(this);
    build();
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
    return pages_ ? pages_->currentIndex() : -1;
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

void HomeScreen::build()
{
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

QWidget *HomeScreen::panel(const std::function<QWidget *()> &make, const QString &name)
{
    if (make)
        if (QWidget *real = make())
            return real;
    // Until the panel's feature is wired in, a labelled frame holds its place.
    auto *frame = new QFrame;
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

void HomeScreen::buildDesktop()
{
    tabs_ = nullptr;
    pages_ = nullptr;
    compactBar_ = nullptr;
    auto *row = new QHBoxLayout(body_);
    row->setContentsMargins(12 + safeLeft_, 12, 12 + safeRight_, 12);
    row->setSpacing(12);
    row->addWidget(panel(panels_.catalogue, QStringLiteral("pos-catalogue-panel")), 6);
    row->addWidget(panel(panels_.invoice, QStringLiteral("pos-invoice-panel")), 7);
    QWidget *checkout = panel(panels_.checkout, QStringLiteral("pos-checkout-panel"));
    checkout->setMinimumWidth(260);
    checkout->setMaximumWidth(320);
    row->addWidget(checkout, 0);
}

void HomeScreen::buildTabbed()
{
    const auto &colors = WidgetStyle::colors();
    auto *column = new QVBoxLayout(body_);
    column->setContentsMargins(safeLeft_, 0, safeRight_, 0);
    column->setSpacing(0);

    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("pos-tab-strip"));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 4, 8, 0);
    stripRow->setSpacing(0);
    auto *group = new QButtonGroup(strip);
    pages_ = new QStackedWidget;
    const std::pair<const char *, const char *> tabs[] = {
        {"products", "pos-products-tab"}, {"invoice", "pos-invoice-tab"}, {"payment", "pos-payment-tab"}};
    for (int i = 0; i < 3; ++i) {
        auto *tab = new QPushButton(translate(QLatin1String(tabs[i].first)));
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
    connect(group, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);
    connect(pages_, &QStackedWidget::currentChanged, group, [group](int index) {
        if (auto *button = group->button(index))
            button->setChecked(true);
    });
    column->addWidget(strip);
    pages_->addWidget(panel(panels_.catalogue, QStringLiteral("pos-catalogue-panel")));
    pages_->addWidget(panel(panels_.invoice, QStringLiteral("pos-invoice-panel")));
    pages_->addWidget(panel(panels_.checkout, QStringLiteral("pos-checkout-panel")));
    pages_->setCurrentIndex(0);
    auto *pageArea = new QWidget;
    auto *pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(8, 8, 8, 8);
    pageLayout->addWidget(pages_);
    column->addWidget(pageArea, 1);

    // The compact checkout bar: cart badge, payable total, payment button.
    auto *bar = new QFrame;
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
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(WidgetStyle::css(colors.onSurfaceVariant)));
    total_ = new QLabel;
    total_->setObjectName(QStringLiteral("pos-compact-total"));
    WidgetStyle::setFont(total_, 18, 700);
    total_->setMinimumWidth(40);
    total_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    connect(pay_, &QPushButton::clicked, this, [this] {
        if (pages_)
            pages_->setCurrentIndex(2);
    });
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
    const double payable = summary ? summary->adjustments().totalFor(summary->subTotal()) : 0.0;
    badge_->setText(QString::number(count));
    const QString currency = panels_.currency ? panels_.currency() : QString();
    QString text = moneyText(payable);
    if (!currency.isEmpty())
        text += QLatin1Char(' ') + currency;
    total_->setText(QFontMetrics(total_->font()).elidedText(text, Qt::ElideRight, std::max(40, total_->width())));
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
    // The Enter that ended a recognised scan goes no further than this screen.
    if (event->type() == QEvent::KeyPress && inputs_.takeHandledScanKey && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == QApplication::focusWidget() && isAncestorOf(widget) &&
            inputs_.takeHandledScanKey(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HomeScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap that no control took hides the on-screen keyboard.
    if (inputs_.onKeyboardDismissed)
        inputs_.onKeyboardDismissed();
    QWidget::mousePressEvent(event);
}

} // namespace quillomar
