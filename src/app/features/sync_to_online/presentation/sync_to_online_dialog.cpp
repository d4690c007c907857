/*
 * Shows what still waits to be sent as a list of rows, with a button that starts a push.
 * pendingRows turns the source's counts and last outcomes into plain rows, pendingTile turns one
 * row into widgets, and redraw fills the list with them. The constructor builds the fixed frame
 * once and subscribes redraw to the three observables, so a change in syncing, connection or
 * outcomes rebuilds the list and the button from fresh reads. The counts are not observed
 * themselves: a sale made while the dialog is open shows at the next redraw.
 */
#include "features/sync_to_online/presentation/sync_to_online_dialog.h"

#include "features/core/core.h"
#include "features/local_account/local_account.h"
#include "localization/localization_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/detached_task.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Gives a message only for a category that has an entry, is marked failed and carries a text. A
// failure with an empty message counts as none, so a row gets no extra line from it, and the stock
// row does not appear at all.
std::optional<QString> failureOf(const PendingUploadStatuses &statuses, const QString &category)
{
    const auto found = statuses.find(category);
    if (found == statuses.end() || found->second.succeeded || found->second.message.isEmpty())
        return std::nullopt;
    return found->second.message;
}

QLabel *symbol(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(WidgetStyle::font(20));
    WidgetStyle::setTextColour(label, colour);
    // The same width for every glyph keeps the titles of the tiles in one column.
    label->setFixedWidth(28);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *pendingTile(const SyncPendingRow &row, QWidget *parent)
{
    const auto &colors = WidgetStyle::colors();
    auto *tile = new QWidget(parent);
    // Entity and status together name the tile, since the returns can fill two rows at once:
    // "sync-pending-SellReturnRequests-sync_status_pending" and the same with
    // "sync_status_needs_verification".
    tile->setObjectName(QStringLiteral("sync-pending-") + row.entity + QLatin1Char('-') + row.statusKey);
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(space::sides(0, space::kSm));
    line->setSpacing(space::kMd);
    // An upload arrow for what waits to be sent, a note for the drafts that stay here.
    line->addWidget(row.isUpload ? symbol(QStringLiteral("\u2b06"), colors.error, tile)
                                 : symbol(QStringLiteral("\u270e"), colors.onSurfaceVariant, tile),
                    0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(space::kTight);
    auto *title = new QLabel(SyncToOnlineDialog::entityLabel(row.entity), tile);
    title->setObjectName(QStringLiteral("sync-pending-title"));
    title->setFont(WidgetStyle::font(widget_metrics::kBodyLarge));
    text->addWidget(title);
    QString subtitleText = translate(row.statusKey);
    // The message is already translated, so it is appended as it is, on a line of its own below
    // the status.
    if (row.failure)
        subtitleText += QLatin1Char('\n') + *row.failure;
    auto *subtitle = new QLabel(subtitleText, tile);
    subtitle->setObjectName(QStringLiteral("sync-pending-subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setFont(WidgetStyle::font(widget_metrics::kBodySmall));
    WidgetStyle::setTextColour(subtitle, colors.onSurfaceVariant);
    text->addWidget(subtitle);
    line->addLayout(text, 1);
    // Only the stock row arrives here with a count of 0; it shows its failure without a number.
    if (row.count > 0) {
        auto *count = new QLabel(QString::number(row.count), tile);
        count->setObjectName(QStringLiteral("sync-pending-count"));
        count->setFont(WidgetStyle::font(widget_metrics::kBodyLarge, widget_metrics::kBoldWeight));
        line->addWidget(count, 0, Qt::AlignVCenter);
    }
    return tile;
}

} // namespace

// Works from its arguments alone and puts untranslated keys in the rows; pendingTile translates
// them. The order of the calls below is the order on screen.
std::vector<SyncPendingRow> SyncToOnlineDialog::pendingRows(const PendingUploadsSource &source,
                                                            const PendingUploadStatuses &statuses,
                                                            const QSet<QString> &uncertainReturnIds,
                                                            int localDraftCount)
{
    const QString pending = QStringLiteral("sync_status_pending");
    std::vector<SyncPendingRow> rows;
    // Drops a category with nothing waiting, even when its last outcome was a failure.
    const auto add = [&rows](SyncPendingRow row) {
        if (row.count > 0)
            rows.push_back(std::move(row));
    };
    add({QStringLiteral("SellRequests"), source.unSyncedSellRequestCount(), pending,
         failureOf(statuses, QStringLiteral("SellRequests")), true});

    std::size_t sendable = 0;
    std::size_t uncertain = 0;
    // Splits the returns by whether the journal holds them open. With ids A, B and C and only B in
    // the journal, sendable becomes 2 and uncertain 1; the failure then goes to the row of 2. If
    // all three were in the journal, the first row would be dropped and the failure would move to
    // the verification row.
    for (const auto &id : source.unSyncedSellReturnIds())
        (uncertainReturnIds.contains(id) ? uncertain : sendable) += 1;
    const auto returnFailure = failureOf(statuses, QStringLiteral("SellReturnRequests"));
    add({QStringLiteral("SellReturnRequests"), sendable, pending, returnFailure, true});
    // The same failure is never shown twice.
    add({QStringLiteral("SellReturnRequests"), uncertain, QStringLiteral("sync_status_needs_verification"),
         sendable > 0 ? std::nullopt : returnFailure, true});

    add({QStringLiteral("ExpenseRequests"), source.unSyncedExpensesCount(), pending,
         failureOf(statuses, QStringLiteral("ExpenseRequests")), true});
    add({QStringLiteral("CustomersRequest"), source.unSyncedCustomersCount(), pending,
         failureOf(statuses, QStringLiteral("CustomersRequest")), true});
    add({QStringLiteral("ProductRequest"), source.unSyncedProductsCount(), pending,
         failureOf(statuses, QStringLiteral("ProductRequest")), true});
    // The register and attendance changes are the shift drawer's own to send; they wait here
    // as the rest does, and say so when only a new sign-in lets them go.
    const PendingUploadsSource::WaitingShiftChanges shift = source.waitingShiftChanges();
    add({QStringLiteral("shift_drawer"), shift.count,
         shift.waitsForSignIn ? QStringLiteral("sync_status_waits_sign_in") : pending, std::nullopt, true});
    // The clamp has to come before the conversion: -1 turned into a size_t would be a huge number
    // and pass the test for a count above 0.
    add({QStringLiteral("drafts"), std::size_t(std::max(0, localDraftCount)), QStringLiteral("sync_status_local_only"),
         std::nullopt, false});
    // Pushed directly, because add would drop a row whose count is 0.
    if (const auto stock = failureOf(statuses, QStringLiteral("InventoryStock")))
        rows.push_back({QStringLiteral("InventoryStock"), 0, pending, stock, true});
    return rows;
}

QSet<QString> SyncToOnlineDialog::uncertainReturnIds()
{
    QSet<QString> ids;
    // The database is asked for only once the boxes are initialized; until then no return counts
    // as uncertain, and pendingRows lists them all as sendable.
    if (!PosBoxManager::isInitialized())
        return ids;
    const Box *journal = PosBoxManager::database().findBox(QString::fromLatin1(box_names::returnSyncJournal.name));
    if (!journal)
        return ids;
    for (const auto &key : journal->keys()) {
        // isText is tested first, so text is read only from keys that hold one. The marker is an
        // entry of the journal but not the id of a return.
        if (key.isText() && key.text() != QLatin1String(ReturnSyncJournal::kMarker))
            ids.insert(key.text());
    }
    return ids;
}

QString SyncToOnlineDialog::entityLabel(const QString &entity)
{
    const QString key = QStringLiteral("sync_entity_") + entity;
    const QString text = translate(key);
    // Relies on translate handing back the key itself when it has no text for it, so an unknown
    // category shows its bare key rather than "sync_entity_" and the key.
    return text == key ? entity : text;
}

SyncToOnlineDialog::SyncToOnlineDialog(std::shared_ptr<PendingUploadsSource> source, QWidget *context)
    : OverlayDialog(context), source_(std::move(source))
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("sync_to_online_dialog"));
    setDismissible(false);
    setClosesOnEscape(false);

    QFrame *surface = panel();
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(space::all(kDialogPadding));
    column->setSpacing(space::kLg);

    auto *header = new QHBoxLayout;
    header->setSpacing(space::kSm);
    header->addWidget(symbol(QStringLiteral("\u27f3"), WidgetStyle::colors().primary, surface));
    auto *title = new QLabel(translate(QStringLiteral("sync_items")), surface);
    title->setObjectName(QStringLiteral("sync_items"));
    title->setFont(WidgetStyle::font(kHeadline));
    header->addWidget(title, 1);
    column->addLayout(header);

    // The list takes the height of its rows and scrolls only when the window is too low for
    // them; it asks again whenever a redraw changes the rows.
    auto *scroll = new FittingScrollArea(surface);
    scroll->setObjectName(QStringLiteral("sync_pending_scroll"));
    // The list lies on the panel's own surface.
    WidgetStyle::makeTransparent(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("sync_pending_list"));
    // The rows keep this width; the scroll area below is wider by the scroll bar's own width, so
    // the bar does not cover them when it appears.
    content->setFixedWidth(kContentWidth);
    content_ = new QVBoxLayout(content);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    scroll->setWidget(content);
    scroll->setFixedWidth(kContentWidth + scroll->verticalScrollBar()->sizeHint().width());
    // One row stays in view however low the window.
    scroll->setMinimumHeight(64);
    scroll_ = scroll;
    column->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    auto *close = new QPushButton(translate(QStringLiteral("close")), surface);
    close->setObjectName(QStringLiteral("close"));
    close->setProperty("variant", QStringLiteral("text"));
    close->setMinimumHeight(kMinTapTarget);
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    actions->addWidget(close);
    syncButton_ = new QPushButton(surface);
    syncButton_->setObjectName(QStringLiteral("sync_now"));
    syncButton_->setMinimumHeight(kMinTapTarget);
    // Both conditions are read again at the click, as the button's state dates from the last
    // redraw. The push runs detached, so the handler returns at once, and its progress comes back
    // through the isSyncing subscription. The first pair of brackets fetches the observable, the
    // second reads its value.
    connect(syncButton_, &QPushButton::clicked, this, [this] {
        if (!source_->isSyncing()() && source_->isOnline()())
            startDetached(source_->syncNow());
    });
    actions->addWidget(syncButton_);
    column->addLayout(actions);
    setDefaultButton(close);

    // Takes a value of either type, bool or statuses, and ignores it, because redraw reads
    // everything anew. redraw uses content_ and syncButton_, so both must be set before this
    // point. The callbacks hold this, which is why the subscriptions are kept in the dialog.
    const auto relay = [this](const auto &) { redraw(); };
    subscriptions_.push_back(source_->isSyncing().subscribe(relay));
    subscriptions_.push_back(source_->isOnline().subscribe(relay));
    subscriptions_.push_back(source_->syncStatuses().subscribe(relay));
    // Fills the list and labels the button for the first time; until here the button has no text.
    redraw();
}

SyncToOnlineDialog::~SyncToOnlineDialog() = default;

void SyncToOnlineDialog::resizeEvent(QResizeEvent *event)
{
    // Caps an embedded panel at 85% of the dialog's height, but not below 160: a height of 600
    // gives 510, while 150 would give 127 and is raised to 160. The cap is set before the base
    // class handles the event.
    if (isEmbedded())
        panel()->setMaximumHeight(std::max(160, int(event->size().height() * 0.85)));
    OverlayDialog::resizeEvent(event);
}

// Rebuilds the whole list instead of changing single rows, so no widget has to be matched to a row
// across calls.
void SyncToOnlineDialog::redraw()
{
    QWidget *content = content_->parentWidget();
    // takeAt returns null once the layout is empty, which ends the loop. It hands over the layout
    // item, which must be deleted here; the widget is still a child of content and needs its own
    // deletion.
    while (QLayoutItem *item = content_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Gone from view now, not only at its deferred deletion.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The drafts are counted only when the boxes are initialized; otherwise 0 is passed and the
    // drafts row is left out.
    const auto rows = pendingRows(*source_, source_->syncStatuses()(), uncertainReturnIds(),
                                  PosBoxManager::isInitialized() ? LocalAccountBoxes().localDraftCount() : 0);
    if (rows.empty()) {
        auto *nothing = new QLabel(translate(QStringLiteral("sync_nothing_pending")), content);
        nothing->setObjectName(QStringLiteral("sync_nothing_pending"));
        nothing->setAlignment(Qt::AlignCenter);
        WidgetStyle::setTextColour(nothing, WidgetStyle::colors().onSurfaceVariant);
        nothing->setMinimumHeight(48);
        content_->addWidget(nothing);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only: three rows get two.
        if (i > 0)
            content_->addWidget(WidgetStyle::divider(content));
        content_->addWidget(pendingTile(rows[i], content));
    }
    // Comes after the rows, or after the text for an empty list, so both can be on show together.
    if (!source_->isOnline()()) {
        auto *offline = new QWidget(content);
        offline->setObjectName(QStringLiteral("sync_offline"));
        auto *line = new QHBoxLayout(offline);
        line->setContentsMargins(0, space::kMd, 0, 0);
        line->addWidget(new GlyphView(Glyph::cloudOff, GlyphColour(&ColorScheme::onSurfaceVariant), 20, offline));
        auto *text = new QLabel(translate(QStringLiteral("sync_offline")), offline);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        content_->addWidget(offline);
    }

    const bool syncing = source_->isSyncing()();
    syncButton_->setText(syncing ? QStringLiteral("\u231b ") + translate(QStringLiteral("sync_in_progress"))
                                 : QStringLiteral("\u27f3 ") + translate(QStringLiteral("sync_now")));
    // The same conditions as in the click handler; keep the two in step, or an enabled button
    // could do nothing when clicked.
    syncButton_->setEnabled(!syncing && source_->isOnline()());
    syncButton_->setProperty("translationKey", syncing ? QStringLiteral("sync_in_progress") : QStringLiteral("sync_now"));
    // The new rows are shown when the event loop next runs: the scroll area follows their
    // height from there (a height read now would be that of no rows at all).
}

} // namespace quillomar
