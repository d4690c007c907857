#include "features/splash/presentation/syncing_dialog.h"

#include "features/demo/demo.h"
#include "features/core/core.h"
#include "features/home/home.h"
#include "features/splash/pos_cache_syncer_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/splash/startup_download.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QCoroTimer>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPolygonF>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillomar {

namespace {

// How long the closed dialog stays, hidden, before it is destroyed.
constexpr int kDisposeAfterMs = 1000;

// Keeps a text left to right inside a right-to-left line (a page count reads "3 / 5" in
// every language).
QString leftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

QLabel *failedMark(QWidget *parent)
{
    auto *label = new QLabel(translate(QStringLiteral("failed")), parent);
    label->setObjectName(QStringLiteral("sync-row-failed"));
    label->setFont(WidgetStyle::font(widget_metrics::kBody, widget_metrics::kBoldWeight));
    WidgetStyle::setTextColour(label, WidgetStyle::colors().error);
    return label;
}

} // namespace

SyncProgressIndicator::SyncProgressIndicator(int current, int total, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sync-progress-ring"));
    setFixedSize(28, 28);
    setProgress(current, total);
}

void SyncProgressIndicator::setProgress(int current, int total)
{
    if (spin_ && current == current_ && total == total_)
        return;
    current_ = current;
    total_ = total;
    if (!value()) {
        if (!spin_) {
            spin_ = new QTimer(this);
            spin_->setInterval(60);
            connect(spin_, &QTimer::timeout, this, [this] {
                angle_ = (angle_ + 30) % 360;
                update();
            });
        }
        if (!spin_->isActive())
            spin_->start();
    } else if (spin_) {
        spin_->stop();
    }
    update();
}

std::optional<double> SyncProgressIndicator::value() const
{
    if (total_ <= 0)
        return std::nullopt;
    return std::clamp(double(current_) / double(total_), 0.0, 1.0);
}

namespace {

// The ring: its track, then the arc done (a tick too when whole), or a turning arc.
void drawRing(QPainter &painter, const QRectF &ring, std::optional<double> value, int angle)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &colors = WidgetStyle::colors();
    painter.setPen(QPen(WidgetStyle::withOpacity(colors.primary, 0.18), 3));
    painter.drawEllipse(ring);
    QPen arc(colors.primary, 3);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    if (value) {
        if (*value >= 1.0) {
            // A full ring alone reads as an empty circle: a finished row also shows a tick.
            painter.drawEllipse(ring);
            const QRectF box = ring.adjusted(5, 5, -5, -5);
            painter.drawPolyline(QPolygonF({QPointF(box.left(), box.center().y()),
                                            QPointF(box.left() + box.width() * 0.4, box.bottom() - box.height() * 0.1),
                                            QPointF(box.right(), box.top() + box.height() * 0.15)}));
        } else
            painter.drawArc(ring, 90 * 16, -int(*value * 360 * 16));
    } else {
        painter.drawArc(ring, -angle * 16, 100 * 16);
    }
}

} // namespace

void SyncProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    const auto v = value();
    if (!v || *v < 1.0) {
        drawRing(painter, ring, v, angle_);
        return;
    }
    // A finished row looks the same every time, and the dialog's rows are all drawn again at
    // each frame of a row still turning (and at the press of "Done"): a finished ring is drawn
    // once, then copied.
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("sync-ring-done-%1x%2@%3-%4")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(WidgetStyle::colors().primary.rgba());
    QPixmap done;
    if (!QPixmapCache::find(key, &done)) {
        done = QPixmap(size() * ratio);
        done.setDevicePixelRatio(ratio);
        done.fill(Qt::transparent);
        QPainter onPixmap(&done);
        drawRing(onPixmap, ring, v, angle_);
        onPixmap.end();
        QPixmapCache::insert(key, done);
    }
    painter.drawPixmap(0, 0, done);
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
    column->setContentsMargins(space::all(kDialogPadding));
    column->setSpacing(space::kLg);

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
    rows_->setSpacing(space::kMd);
    rows_->addStretch(1);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(space::kSm);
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

    // The list: the recovery paragraph, then one row per answered request. A download answers
    // hundreds of pages, each changing one row's count: the rows are made once and changed in
    // place, a part made or removed only when what it shows comes or goes.
    if (const auto recovery = c.recoveryMessage()) {
        if (!recovery_) {
            recovery_ = new QLabel(list_);
            recovery_->setObjectName(QStringLiteral("sync_recovery_message"));
            recovery_->setWordWrap(true);
            recovery_->setFont(WidgetStyle::font(widget_metrics::kBody));
            rows_->insertWidget(0, recovery_);
        }
        recovery_->setText(translate(*recovery));
        recovery_->setProperty("translationKey", *recovery);
    } else if (recovery_) {
        delete std::exchange(recovery_, nullptr);
    }

    QHash<QString, qsizetype> skipped;
    for (const auto &skippedRow : c.skippedRows())
        ++skipped[skippedRow.endpoint];
    const RequestStates &states = c.requestStates();
    // A row whose request is no longer listed goes (a list only grows during one download).
    for (auto it = lines_.begin(); it != lines_.end();) {
        const bool listed = std::any_of(states.begin(), states.end(),
                                        [&](const auto &state) { return state.first == it->endpoint; });
        if (listed) {
            ++it;
        } else {
            delete it->widget;
            it = lines_.erase(it);
        }
    }
    for (std::size_t at = 0; at < states.size(); ++at) {
        const auto &[endpoint, request] = states[at];
        auto line = std::find_if(lines_.begin(), lines_.end(), [&](const Row &row) { return row.endpoint == endpoint; });
        if (line == lines_.end()) {
            Row row;
            row.endpoint = endpoint;
            row.widget = new QWidget(list_);
            row.widget->setObjectName(QStringLiteral("sync-row-") + endpoint);
            row.line = new QHBoxLayout(row.widget);
            row.line->setContentsMargins(0, 0, 0, 0);
            row.text = new QVBoxLayout;
            row.text->setSpacing(space::kTight);
            row.title = new QLabel(row.widget);
            row.title->setObjectName(QStringLiteral("sync-row-title"));
            row.title->setFont(WidgetStyle::font(widget_metrics::kBodyLarge));
            row.text->addWidget(row.title);
            row.line->addLayout(row.text, 1);
            // After the rows before it (and the recovery paragraph), before the closing stretch.
            rows_->insertWidget(int(lines_.size()) + (recovery_ ? 1 : 0), row.widget);
            lines_.push_back(row);
            line = std::prev(lines_.end());
        }
        updateRow(*line, request, skipped.value(endpoint));
    }

    updateButtons();
}

void SyncingDialog::updateRow(Row &row, const CacheableRequest &request, qsizetype skipped)
{
    row.title->setText(endpointLabel(request));
    // Under the label: the request's failure, or else how many of its rows could not be read
    // and were left out.
    if (request.error() || skipped > 0) {
        if (!row.subtitle) {
            row.subtitle = new QLabel(row.widget);
            row.subtitle->setWordWrap(true);
            row.subtitle->setFont(WidgetStyle::font(widget_metrics::kBodySmall));
            WidgetStyle::setTextColour(row.subtitle, WidgetStyle::colors().onSurfaceVariant);
            row.text->addWidget(row.subtitle);
        }
        row.subtitle->setObjectName(request.error() ? QStringLiteral("sync-row-error") : QStringLiteral("sync-row-skipped"));
        row.subtitle->setText(request.error() ? translate(*request.error())
                                              : translateParams(QStringLiteral("sync_rows_skipped"),
                                                                {{QStringLiteral("count"), QString::number(skipped)}}));
    } else if (row.subtitle) {
        delete std::exchange(row.subtitle, nullptr);
    }

    if (request.error()) {
        if (row.progress) {
            delete std::exchange(row.progress, nullptr);
            row.count = nullptr;
            row.ring = nullptr;
        }
        if (!row.failed) {
            row.failed = failedMark(row.widget);
            row.line->addWidget(row.failed, 0, Qt::AlignVCenter);
        }
        return;
    }
    if (row.failed)
        delete std::exchange(row.failed, nullptr);
    if (!row.progress) {
        row.progress = new QWidget(row.widget);
        row.progress->setObjectName(QStringLiteral("sync-row-progress"));
        auto *line = new QHBoxLayout(row.progress);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(space::kSm);
        row.ring = new SyncProgressIndicator(0, 0, row.progress);
        line->addWidget(row.ring);
        row.line->addWidget(row.progress, 0, Qt::AlignVCenter);
    }
    const int total = request.total().value_or(0);
    const int current = request.current();
    const bool full = request.completedFetch() && total < 1;
    if (total >= 1) {
        const int shown = std::clamp(current, 0, total);
        if (!row.count) {
            row.count = new QLabel(row.progress);
            row.count->setObjectName(QStringLiteral("sync-row-count"));
            row.count->setFont(WidgetStyle::font(widget_metrics::kBody));
            // One node for assistive technology: the progress's value says the count in words.
            row.count->setAccessibleName(QString());
            static_cast<QHBoxLayout *>(row.progress->layout())->insertWidget(0, row.count);
        }
        row.count->setText(leftToRight(QStringLiteral("%1 / %2").arg(shown).arg(total)));
        row.progress->setAccessibleName(translateParams(QStringLiteral("sync_progress_value"),
                                                        {{QStringLiteral("current"), QString::number(shown)},
                                                         {QStringLiteral("total"), QString::number(total)}}));
    } else if (row.count) {
        delete std::exchange(row.count, nullptr);
        row.progress->setAccessibleName(QString());
    }
    row.ring->setProgress(full ? 1 : current, full ? 1 : total);
}

void SyncingDialog::updateButtons()
{
    const PosCacheSyncerController &c = *controller_;
    // The buttons, at the end of the line, each only when its getter allows it.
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
    std::vector<const char *> shown;
    for (const auto &offer : offers) {
        if (offer.shown)
            shown.push_back(offer.key);
    }
    if (shown == shownButtons_ && buttons_->count() > 0)
        return;
    shownButtons_ = shown;
    while (QLayoutItem *item = buttons_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    buttons_->addStretch(1);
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
            if (const auto details = box_reads::soleRecord<BusinessDetailsModel>(PosBoxManager::businessDetailsBox()))
                *context_.currentBusinessId = QString::number(details->id);
        } catch (const std::exception &) {
            // An unreadable record leaves the id empty; the download replaces the record.
            warnCurrentError(u"Start-up download: the stored business could not be read");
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
    // The guard and the download's requests reach for nearly every box: those a later start is
    // still reading on the pool are waited for here, the loop turning, instead of by that reach,
    // which held the interface thread while the window had just come up.
    if (PosBoxManager::isInitialized()) {
        co_await PosBoxManager::database().whenBoxesRead();
        if (context && !host)
            co_return SyncDialogResult::ofRetry();
    }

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

    // The sales screen's controllers reload from the boxes as soon as the download is saved,
    // while the dialog shows "Done": the screen the cashier then opens finds its catalogue
    // already read, rather than reading and drawing it again as it is first shown.
    bool announced = false;
    const auto announce = [&announced, saved = controller.get()](bool) {
        if (!announced && saved->canCloseSyncDialog()) {
            announced = true;
            EventBusDispatcher::fire(PosEventState{pos_event::OnSyncComplete{}});
        }
    };
    ObservableSubscription watch = controller->isSaved.subscribe(announce);

    auto *dialog = new SyncingDialog(controller, host.data());
    std::optional<SyncDialogResult> result;
    QObject::connect(dialog, &QDialog::finished, dialog, [&result, dialog] { result = dialog->result(); });
    // Its rows go a second after "Done", once the sales screen stands: destroyed in the turn
    // that builds the screen's header, they added half again to it.
    co_await execDialog(dialog, kDisposeAfterMs);
    SyncDialogResult outcome = result.value_or(SyncDialogResult::ofRetry());
    outcome.syncAnnounced = announced;
    co_return outcome;
}

} // namespace quillomar
