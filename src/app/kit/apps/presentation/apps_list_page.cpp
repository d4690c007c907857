/*
 * Shows the maker's apps as one of four stacked views: a spinner, an error text, the list or an
 * empty note. The page takes its controller from the service registry and subscribes to its
 * observables; each change makes refresh choose the view, and a new set of apps first rebuilds the
 * entries. Entries keep a copy of the accent colour, so restyle rebuilds them when the surrounding
 * theme may have changed. A click in an entry comes back to the page through a callback, which
 * opens the app, while each icon loads its own picture.
 */
#include "kit/apps/presentation/apps_list_page.h"

#include "kit/appearance/vantorelle_appearance_scope.h"
#include "kit/appearance/vantorelle_icons.h"
#include "kit/appearance/vantorelle_title_bar.h"
#include "kit/apps/app_list_controller.h"
#include "kit/core/vantorelle_client.h"
#include "kit/core/vantorelle_core.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// An app's picture in a small square with rounded corners, fetched from its address; the
// generic apps symbol while there is none to show. The property "showsPicture" tells which.
class VantorelleAppIcon final : public QWidget {
public:
    static constexpr int kSide = 52;
    // A picture larger than this is not an icon; it is not shown.
    static constexpr qint64 kMaxBytes = qint64(4) * 1024 * 1024;

    VantorelleAppIcon(QColor accent, QWidget *parent) : QWidget(parent), accent_(std::move(accent))
    {
        setFixedSize(kSide, kSide);
        setProperty("showsPicture", false);
    }

    void load(const QUrl &url)
    {
        // Only a web address with a host is fetched; for anything else, or when the kit has no
        // client, the symbol stays.
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
            || url.host().isEmpty())
            return;
        if (const std::shared_ptr<VantorelleClient> client = VantorelleCore::client())
            startDetached(fetch(client, url));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 12, 12);
        if (!picture_.isNull()) {
            // The picture may be larger than the square. It is centred and the clip cuts off the
            // rest: one of 104 by 52 is drawn at x = (52 - 104) / 2 = -26, losing 26 on each side.
            painter.setClipPath(square);
            const QSizeF size = picture_.deviceIndependentSize();
            painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), picture_);
            return;
        }
        // Without a picture, the symbol sits in a margin of 12 on a pale tint of the accent, in a
        // square of 52 - 24 = 28.
        painter.fillPath(square, WidgetStyle::withOpacity(accent_, 0.12));
        paintVantorelleIcon(painter, QRectF(12, 12, kSide - 24, kSide - 24), VantorelleIcon::apps, accent_);
    }

private:
    // Through the kit's client, which holds the application's reply size limit and failures; the
    // kit sets no time-outs of its own, so the icon gets 30 s for each step.
    QCoro::Task<> fetch(std::shared_ptr<VantorelleClient> client, QUrl url)
    {
        // The entry, and this icon with it, can be deleted by a list rebuild while the request
        // runs. The client and the address are held by value in the coroutine, so they outlast the
        // wait.
        const QPointer<VantorelleAppIcon> self(this);
        RequestOptions options;
        options.connectTimeout = options.sendTimeout = options.receiveTimeout = std::chrono::seconds(30);
        options.maxBodyBytes = kMaxBytes;
        QImage image;
        try {
            image = co_await client->v2().fetchImage(std::move(url), 0, std::move(options));
        } catch (const HttpClientError &) {
            co_return; // the symbol stays
        }
        if (!self)
            co_return;
        // Scaled in device pixels so that it stays sharp on dense screens. At a ratio of 2 the
        // target is 104 by 104, and a 200 by 100 image becomes 208 by 104, as expanding makes the
        // shorter side fill the square.
        picture_ = QPixmap::fromImage(image.scaled(kSide * devicePixelRatioF(), kSide * devicePixelRatioF(),
                                                   Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        // Tells the painter the density, so that those 208 by 104 pixels count as 104 by 52 in the
        // widget's own units.
        picture_.setDevicePixelRatio(devicePixelRatioF());
        setProperty("showsPicture", true);
        update();
    }

    QColor accent_;
    QPixmap picture_;
};

// One app: its picture, name, description and the "Open" button; a click anywhere opens it.
class VantorelleAppEntry final : public QWidget {
public:
    VantorelleAppEntry(const VantorelleAppItem &app, const QString &openText, const QColor &accent, int index,
             std::function<void()> open, QWidget *parent)
        : QWidget(parent), open_(std::move(open))
    {
        setObjectName(QStringLiteral("vantorelle-app-%1").arg(index));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        const WidgetColors &c = WidgetStyle::colors();
        // The rule names this entry's own object name, so the border and background do not spread
        // to the labels and the icon inside.
        setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                          .arg(objectName(), WidgetStyle::css(c.surface), WidgetStyle::css(c.outlineVariant)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        auto *icon = new VantorelleAppIcon(accent, this);
        icon->setObjectName(QStringLiteral("vantorelle-app-icon-%1").arg(index));
        if (app.iconUrl)
            icon->load(QUrl(app.iconUrl->trimmed()));
        row->addWidget(icon, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel *name = WidgetStyle::label(app.name, widget_metrics::kBodyLarge, widget_metrics::kBoldWeight, this);
        WidgetStyle::setTextColour(name, c.onSurface, true);
        texts->addWidget(name);
        if (app.description && !app.description->isEmpty()) {
            description_ = WidgetStyle::label(*app.description, widget_metrics::kBody, 400, this);
            WidgetStyle::setTextColour(description_, c.onSurfaceVariant, true);
            description_->setWordWrap(true);
            // The label's text is replaced by a shortened one on resizing, so the whole text is
            // kept here to cut from again when the entry grows wider.
            fullDescription_ = *app.description;
            texts->addWidget(description_);
        }
        row->addLayout(texts, 1);

        auto *button = new QPushButton(openText, this);
        button->setObjectName(QStringLiteral("vantorelle-app-open-%1").arg(index));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "16px; padding: 6px 18px; font-weight: 600; }")
                                  .arg(WidgetStyle::css(accent), WidgetStyle::css(vantorelleOnAccent(accent))));
        // The button takes its own mouse events, so a click on it does not reach the entry's
        // release handler and open the app twice.
        QObject::connect(button, &QPushButton::clicked, this, [this] { open_(); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the entry after pressing inside it cancels the click, as with a
        // button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open_();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // At most two lines, cut with an ellipsis.
        if (!description_)
            return;
        const QFontMetrics metrics(description_->font());
        // The floor of 40 keeps the text from being cut to nothing while the label has hardly any
        // width.
        const int width = std::max(40, description_->width());
        // The text is measured as one long line. With a label 300 wide and characters of 7 on
        // average it may take 600 - 28 = 572; the four characters held back make up for a first
        // line that word wrap ends early.
        const QString cut = metrics.elidedText(fullDescription_, Qt::ElideRight, width * 2 - metrics.averageCharWidth() * 4);
        description_->setText(cut);
        // Holds the label to two lines even where wrapping would still need a third.
        description_->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    }

private:
    std::function<void()> open_;
    QLabel *description_ = nullptr;
    QString fullDescription_;
};

QLabel *appsCentredLabel(const QString &text, int size, int weight, QWidget *parent)
{
    QLabel *label = WidgetStyle::label(text, size, weight, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

AppsListPage::AppsListPage(AppListStrings strings, QWidget *parent) : QWidget(parent), strings_(std::move(strings))
{
    setObjectName(QStringLiteral("vantorelle-apps-page"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    titleBar_ = new VantorelleTitleBar(strings_.title, this);
    title_ = titleBar_->title();
    title_->setObjectName(kTitle);
    column->addWidget(titleBar_);

    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    loading_ = new QWidget(body_);
    loading_->setObjectName(kLoading);
    auto *loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new ProgressSpinner(36, GlyphColour(&ColorScheme::primary), loading_), 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    body_->addWidget(loading_);

    error_ = appsCentredLabel(QString(), widget_metrics::kBodyLarge, 400, body_);
    error_->setObjectName(kError);
    error_->setContentsMargins(24, 24, 24, 24);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->addWidget(error_);

    auto *scroll = new QScrollArea(body_);
    scroll->setObjectName(kList);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // One centred column, as wide as a phone's list at most, so that entries stay readable on a
    // wide window.
    auto *canvas = new QWidget(scroll);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(16, 16, 16, 16);
    listPage_ = new QWidget(canvas);
    // The list takes nearly all the width until it reaches 720, and then the stretches on both
    // sides share the rest. In a canvas 1000 wide, 968 remain inside the margins, so about 124
    // stay free on each side.
    listPage_->setMaximumWidth(720);
    centre->addStretch(1);
    centre->addWidget(listPage_, 100);
    centre->addStretch(1);
    list_ = new QVBoxLayout(listPage_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(12);
    scroll->setWidget(canvas);
    WidgetStyle::makeTransparent(scroll);
    // This must stay the third widget added to the stack, because refresh selects the list by its
    // index, 2.
    body_->addWidget(scroll);

    empty_ = new QWidget(body_);
    empty_->setObjectName(kEmpty);
    auto *emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(32, 32, 32, 32);
    emptyLayout->addStretch();
    emptyLayout->addWidget(appsCentredLabel(strings_.emptyTitle, widget_metrics::kHeadline, widget_metrics::kBoldWeight, empty_));
    emptyLayout->addWidget(appsCentredLabel(strings_.emptyMessage, widget_metrics::kBody, 400, empty_));
    emptyLayout->addStretch();
    body_->addWidget(empty_);

    // From here on callbacks can reach refresh and rebuildList, which use the views, so the views
    // are built first.
    controller_ = ServiceRegistry::instance().find<AppListController>();
    subscriptions_.push_back(controller_->loading.subscribe([this](const bool &) { refresh(); }));
    subscriptions_.push_back(controller_->errorText.subscribe([this](const QString &) { refresh(); }));
    subscriptions_.push_back(controller_->apps.subscribe([this](const std::vector<VantorelleAppItem> &apps) {
        // The entries are rebuilt before the view is chosen, so the list is complete when it comes
        // to the front.
        rebuildList(apps);
        refresh();
    }));
    // Draws what the controller already holds. A new controller starts with loading on, so a page
    // normally opens on the spinner.
    rebuildList(controller_->apps.value());
    restyle();
    refresh();
}

// The registry's controller is removed only if it is the one this page uses; one registered in its
// place since then is left alone.
AppsListPage::~AppsListPage()
{
    // The callbacks capture this page, so they are dropped before anything else is taken down.
    subscriptions_.clear();
    // The page's controller goes with the page; its factory stays for the next page.
    if (controller_ && ServiceRegistry::instance().existing<AppListController>() == controller_.get())
        ServiceRegistry::instance().remove<AppListController>();
}

void AppsListPage::refresh()
{
    // The order of the tests sets the priority: the spinner hides everything while loading, and an
    // error hides apps left from an earlier load. The empty note shows only when loading has ended
    // without an error or apps.
    if (controller_->loading.value())
        body_->setCurrentWidget(loading_);
    else if (!controller_->errorText.value().isEmpty()) {
        error_->setText(controller_->errorText.value());
        body_->setCurrentWidget(error_);
    } else if (!controller_->apps.value().empty())
        body_->setCurrentWidget(body_->widget(2));
    else
        body_->setCurrentWidget(empty_);
}

void AppsListPage::rebuildList(const std::vector<VantorelleAppItem> &apps)
{
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The stretch at the end has no widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor accent = VantorelleAppearanceScope::maybeOf(this).accent(this);
    int index = 0;
    for (const VantorelleAppItem &app : apps) {
        // The callback holds its own copy of the app, so it does not depend on the vector passed
        // in. With open_ empty, the address goes to the desktop's handler.
        list_->addWidget(new VantorelleAppEntry(app, strings_.openButton, accent, index++, [this, app] {
            openVantorelleApp(app, open_);
        }, listPage_));
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    list_->addStretch();
}

void AppsListPage::restyle()
{
    // Setting a style sheet sends this page a style change of its own.
    if (restyling_)
        return;
    // Every path below must reach the line that clears this flag, or later theme changes would be
    // ignored.
    restyling_ = true;
    const WidgetColors &c = WidgetStyle::colors();
    const QColor accent = VantorelleAppearanceScope::maybeOf(this).accent(this);
    setStyleSheet(QStringLiteral("#vantorelle-apps-page { background: %1; }").arg(WidgetStyle::css(c.surface)));
    titleBar_->setTitleColour(accent);
    WidgetStyle::setTextColour(error_, c.onSurface, true);
    // The entries paint with the accent of the scope the page now sits in.
    if (!controller_->apps.value().empty())
        rebuildList(controller_->apps.value());
    restyling_ = false;
}

void AppsListPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A scope receives a page that already exists and adopts it through its layout, so the change
    // of parent is when the scope's accent first becomes reachable. Until then maybeOf yields the
    // default theme, whose accent is the application's primary colour.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange
        || event->type() == QEvent::PaletteChange)
        restyle();
}

void AppsListPage::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the outermost scope, just as the back button does; other keys go to the base
    // class, which lets the parent have them.
    if (event->key() == Qt::Key_Escape) {
        VantorelleTitleBar::closePage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppsListPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Colours may have changed while the page was hidden or before it was placed, so they are read
    // again on each showing.
    restyle();
}

} // namespace quillomar
