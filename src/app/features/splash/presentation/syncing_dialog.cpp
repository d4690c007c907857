#include "features/splash/presentation/syncing_dialog.h"

#include "features/demo/demo.h"
#include "features/core/core.h"
#include "features/home/home.h"
#include "features/splash/pos_cache_syncer_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/splash/startup_download.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/widget_style.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

namespace {

// Keeps a text left to right inside a right-to-left line (a page count reads "3 / 5" in
// every language).
QString leftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

QWidget *rowProgress(int current, int total, bool isComplete, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("sync-row-progress"));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const bool full = isComplete && total < 1;
    if (total >= 1) {
        const int shown = std::clamp(current, 0, total);
        auto *count = new QLabel(leftToRight(QStringLiteral("%1 / %2").arg(shown).arg(total)), box);
        count->setObjectName(QStringLiteral("sync-row-count"));
        count->setFont(WidgetStyle::font(widget_metrics::kBody));
        line->addWidget(count);
        // One node for assistive technology: its value says the count in words.
        box->setAccessibleName(translateParams(QStringLiteral("sync_progress_value"),
                                               {{QStringLiteral("current"), QString::number(shown)},
                                                {QStringLiteral("total"), QString::number(total)}}));
        count->setAccessibleName(QString());
    }
    line->addWidget(new SyncProgressIndicator(full ? 1 : current, full ? 1 : total, box));
    return box;
}

QWidget *failedMark(QWidget *parent)
{
    auto *label = new QLabel(translate(QStringLiteral("failed")), parent);
    label->setObjectName(QStringLiteral("sync-row-failed"));
    label->setFont(WidgetStyle::font(widget_metrics::kBody, widget_metrics::kBoldWeight));
    WidgetStyle::setTextColour(label, WidgetStyle::colors().error);
    return label;
}

} // namespace

SyncProgressIndicator::SyncProgressIndicator(int current, int total, QWidget *parent)
    : QWidget(parent), current_(current), total_(total)
{
    setObjectName(QStringLiteral("sync-progress-ring"));
    setFixedSize(28, 28);
    if (!value()) {
        spin_ = new QTimer(this);
        spin_->setInterval(60);
        connect(spin_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        spin_->start();
    }
}

std::optional<double> SyncProgressIndicator::value() const
{
    if (total_ <= 0)
        return std::nullopt;
    return std::clamp(double(current_) / double(total_), 0.0, 1.0);
}

void SyncProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    const auto &colors = WidgetStyle::colors();
    painter.setPen(QPen(WidgetStyle::withOpacity(colors.primary, 0.18), 3));
    painter.drawEllipse(ring);
    QPen arc(colors.primary, 3);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    if (const auto v = value()) {
        if (*v >= 1.0) {
            // A full ring alone reads as an empty circle: a finished row also shows a tick.
            painter.drawEllipse(ring);
            const QRectF box = ring.adjusted(5, 5, -5, -5);
            painter.drawPolyline(QPolygonF({QPointF(box.left(), box.center().y()),
                                            QPointF(box.left() + box.width() * 0.4, box.bottom() - box.height() * 0.1),
                                            QPointF(box.right(), box.top() + box.height() * 0.15)}));
        } else
            painter.drawArc(ring, 90 * 16, -int(*v * 360 * 16));
    } else {
        painter.drawArc(ring, -angle_ * 16, 100 * 16);
    }
}

std::optional<QString> SyncingDialog::endpointKey(const QString &path, const std::optional<QString> &saveGroup)
{
    static const std::pair<const char *, const char *> kWords[] = {
        {"connector/api/unit", "units"},
        {"connector/api/new_contactapi", "customers"},
        {"connector/api/new_product", "products"},
        {"connector/api/business-location", "business_locations"},
        {"connector/api/business-details", "business_details"},
        {"connector/api/tax", "taxes"},
        {"connector/api/list-sell-return", "returns"},
        {"connector/api/variation", "variations"},
        {"connector/api/expense-categories", "expense_categories"},
        {"connector/api/user/loggedin", "logged_in_user"},
        {"connector/api/payment-accounts", "payment_accounts"},
        {"connector/api/cash-register", "cash_register"},
        {"connector/api/new_sell", "sales"},
        {"connector/api/user", "users"},
        {"connector/api/taxonomy?type=product", "product_categories"},
        {"connector/api/brand", "brands"},
    };
    const QString prefix = QStringLiteral("sync_endpoint_");
    for (const auto &[candidate, word] : kWords) {
        if (path == QLatin1String(candidate))
            return prefix + QLatin1String(word);
    }
    if (path.startsWith(QLatin1String("connector/api/customer-group/business/")))
        return prefix + QStringLiteral("customer_groups");
    if (saveGroup == QLatin1String("transactions"))
        return prefix + QStringLiteral("transactions");
    return std::nullopt;
}

QString SyncingDialog::endpointLabel(const CacheableRequest &request)
{
    const QString path = request.endpoint();
    if (const auto key = endpointKey(path, request.saveGroup())) {
        const QString text = translate(*key);
        if (text != *key)
            return text;
    }
    QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype query = last.indexOf(QLatin1Char('?'));
    if (query >= 0)
        last.truncate(query);
    return last.replace(QLatin1Char('-'), QLatin1Char(' '));
}

SyncingDialog::SyncingDialog(std::shared_ptr<PosCacheSyncerController> controller, QWidget *context)
    : OverlayDialog(context), controller_(std::move(controller))
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("syncing_dialog"));
    setDismissible(false);
    setClosesOnEscape(false);

    QFrame *surface = panel();
    surface->setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
    column->setSpacing(16);

    title_ = new QLabel(surface);
    title_->setObjectName(QStringLiteral("sync_dialog_title"));
    title_->setWordWrap(true);
    title_->setFont(WidgetStyle::font(kHeadline));
    column->addWidget(title_);

    auto *scroll = new QScrollArea(surface);
    scroll->setObjectName(QStringLiteral("sync_dialog_list"));
    scroll->setWidgetResizable(true);
    // The list lies on the panel's own surface.
    WidgetStyle::makeTransparent(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    // Room between the rows and the scroll bar, which stands on the trailing side (layout
    // margins are not mirrored, so the side is chosen here).
    const int gap = 12;
    if (isRightToLeft())
        rows_->setContentsMargins(gap, 0, 0, 0);
    else
        rows_->setContentsMargins(0, 0, gap, 0);
    rows_->setSpacing(12);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    column->addLayout(buttons_);

    connect(controller_.get(), &PosCacheSyncerController::changed, this, &SyncingDialog::redraw);
    redraw();
}

SyncingDialog::~SyncingDialog() = default;

void SyncingDialog::resizeEvent(QResizeEvent *event)
{
    if (isEmbedded()) {
        const int height = int(event->size().height() * 0.85);
        panel()->setFixedHeight(std::max(160, height));
        panel()->setFixedWidth(std::min(kWidth, std::max(280, event->size().width() - 48)));
    }
    OverlayDialog::resizeEvent(event);
}

void SyncingDialog::finish(SyncDialogResult result)
{
    result_ = result;
    accept();
}

void SyncingDialog::redraw()
{
    const PosCacheSyncerController &c = *controller_;
    QString titleKey;
    if (c.canTryAgain())
        titleKey = QStringLiteral("sync_refresh_failed");
    else if (c.canCloseSyncDialog())
        titleKey = QStringLiteral("sync_ready_text");
    else if (c.isFetchFinished())
        titleKey = QStringLiteral("saving_data_wait_text");
    else
        titleKey = QStringLiteral("fetching_data_wait_text");
    title_->setText(translate(titleKey));
    title_->setProperty("translationKey", titleKey);

    // The list: the recovery paragraph, then one row per answered request.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (const auto recovery = c.recoveryMessage()) {
        auto *paragraph = new QLabel(translate(*recovery), list_);
        paragraph->setObjectName(QStringLiteral("sync_recovery_message"));
        paragraph->setProperty("translationKey", *recovery);
        paragraph->setWordWrap(true);
        paragraph->setFont(WidgetStyle::font(widget_metrics::kBody));
        rows_->addWidget(paragraph);
    }
    for (const auto &[endpoint, request] : c.requestStates()) {
        auto *row = new QWidget(list_);
        row->setObjectName(QStringLiteral("sync-row-") + endpoint);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        auto *label = new QLabel(endpointLabel(request), row);
        label->setObjectName(QStringLiteral("sync-row-title"));
        label->setFont(WidgetStyle::font(widget_metrics::kBodyLarge));
        text->addWidget(label);
        // Under the label: the request's failure, or else how many of its rows could not be
        // read and were left out.
        const auto skipped = std::count_if(c.skippedRows().begin(), c.skippedRows().end(),
                                           [&endpoint](const auto &skippedRow) { return skippedRow.endpoint == endpoint; });
        if (request.error() || skipped > 0) {
            auto *subtitle = new QLabel(request.error() ? translate(*request.error())
                                                        : translateParams(QStringLiteral("sync_rows_skipped"),
                                                                          {{QStringLiteral("count"), QString::number(skipped)}}),
                                        row);
            subtitle->setObjectName(request.error() ? QStringLiteral("sync-row-error") : QStringLiteral("sync-row-skipped"));
            subtitle->setWordWrap(true);
            subtitle->setFont(WidgetStyle::font(widget_metrics::kBodySmall));
            WidgetStyle::setTextColour(subtitle, WidgetStyle::colors().onSurfaceVariant);
            text->addWidget(subtitle);
        }
        line->addLayout(text, 1);
        if (request.error())
            line->addWidget(failedMark(row), 0, Qt::AlignVCenter);
        else
            line->addWidget(rowProgress(request.current(), request.total().value_or(0), request.completedFetch(), row),
                            0, Qt::AlignVCenter);
        rows_->addWidget(row);
    }
    rows_->addStretch(1);

    // The buttons, at the end of the line, each only when its getter allows it.
    while (QLayoutItem *item = buttons_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    buttons_->addStretch(1);
    struct Offer {
        const char *key;
        bool outlined;
        bool shown;
        SyncDialogResult result;
    };
    const Offer offers[] = {
        {"done", false, c.canCloseSyncDialog(), {false, false, true, false}},
        {"continue_offline", true, c.canSkip(), {false, true, false, false}},
        {"sign_in_again", false, c.canReauthenticate(), {false, false, false, true}},
        {"try_again", true, c.canTryAgain(), SyncDialogResult::ofRetry()},
    };
    QPushButton *last = nullptr;
    for (const auto &offer : offers) {
        if (!offer.shown)
            continue;
        auto *button = new QPushButton(translate(QString::fromLatin1(offer.key)), panel());
        button->setObjectName(QString::fromLatin1(offer.key));
        if (offer.outlined)
            button->setProperty("variant", QStringLiteral("outlined"));
        button->setFont(WidgetStyle::font(widget_metrics::kLabel, widget_metrics::kBoldWeight));
        button->setMinimumHeight(widget_metrics::kMinTapTarget);
        button->setAutoDefault(false);
        const SyncDialogResult result = offer.result;
        connect(button, &QPushButton::clicked, this, [this, result] { finish(result); });
        buttons_->addWidget(button);
        last = button;
    }
    setDefaultButton(last);
}

PosSyncMixin::PosSyncMixin()
{
    context_.applyDemoFlagFromBusinessDetails = [](const nlohmann::json &details) {
        startDetached(applyDemoFlagFromBusinessDetails(details));
    };
    // Until a download names the business, it is the one whose data the device holds.
    if (PosBoxManager::isInitialized()) {
        try {
            Box &business = PosBoxManager().businessDetailsBox();
            if (business.length() == 1) {
                if (const auto details = business.get<BusinessDetailsModel>(business.keys().front()))
                    *context_.currentBusinessId = QString::number(details->id);
            }
        } catch (const std::exception &) {
            // An unreadable record leaves the id empty; the download replaces the record.
        }
    }
}

std::vector<CacheableRequest> PosSyncMixin::defineCacheableRequests() const
{
    return quillomar::defineCacheableRequests(context_);
}

QCoro::Task<SyncDialogResult> PosSyncMixin::startSyncing(std::shared_ptr<StartupCacheGuard> guard, bool isOnline,
                                                         QWidget *context)
{
    // Lets the frame that asked for the step finish first. The window may go meanwhile (the
    // program quits, and its window goes before the loop ends): the step then ends at once,
    // without a download or a dialog over a window that is no more.
    const QPointer<QWidget> host(context);
    QTimer yield;
    yield.setSingleShot(true);
    yield.start(0);
    co_await yield;
    if (context && !host)
        co_return SyncDialogResult::ofRetry();

    auto &registry = ServiceRegistry::instance();
    if (registry.isRegistered<PosCacheSyncerController>())
        registry.remove<PosCacheSyncerController>(true);
    // A new download starts the catalogue over: its search, category and brand are cleared.
    if (auto *catalogue = registry.existing<VariationListController>())
        catalogue->resetFilter();

    const QString session = guard->session();
    auto controller = std::make_shared<PosCacheSyncerController>(
        defineCacheableRequests(), registry.find<BaseHttpService>(), downloadOperations(guard, session));
    if (isOnline)
        controller->start();
    else
        controller->markConnectionUnavailable();

    auto *dialog = new SyncingDialog(controller, host.data());
    std::optional<SyncDialogResult> result;
    QObject::connect(dialog, &QDialog::finished, dialog, [&result, dialog] { result = dialog->result(); });
    co_await execDialog(dialog);
    co_return result.value_or(SyncDialogResult::ofRetry());
}

} // namespace quillomar
