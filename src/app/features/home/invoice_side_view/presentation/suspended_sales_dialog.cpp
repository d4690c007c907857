/*
 * Shows the suspended sales in a modal list and hands the one chosen for resuming back to an
 * awaiting caller. pick() opens the dialog, whose constructor starts reload(); that awaits the
 * loader, merges in the device's own sales and stores the result. loading_, error_ and sales_
 * together are the state of the list, and redraw() rebuilds the whole body from them, so they have
 * to be set before it is called. A resume button records its sale in chosen_ before accepting the
 * dialog, and pick() reads it from there.
 */
#include "features/home/invoice_side_view/presentation/suspended_sales_dialog.h"

#include "features/core/core.h"
#include "features/login/login_widgets.h"
#include "features/sell/sell.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "utils/amount_with_currency.h"
#include "utils/money.h"
#include "utils/stored_date_time.h"
#include "widgets/dialog_header.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/progress_spinner.h"
#include "widgets/reading_start.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>

#include <cmath>

namespace quillomar {

namespace {

const QString kSuspendedSeparator = QStringLiteral(" · ");
// Serves both as the translation key of the message and as a marker: the session watch and
// failureNotice() compare error_ with it, so reload() has to store exactly this value.
const QString kSessionEnded = QStringLiteral("suspended_sales_session_ended");

} // namespace

SuspendedSalesDialog::SuspendedSalesDialog(Loader loader, NameOf customerName, QString currency, QWidget *context,
                                           LocalSales localSales)
    : OverlayDialog(context), loader_(std::move(loader)), localSales_(std::move(localSales)),
      customerName_(std::move(customerName)), currency_(std::move(currency))
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("suspended-sales-dialog"));
    panel()->setMaximumWidth(640);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(space::sides(kDialogPadding, space::kLg));
    column->setSpacing(space::kSm);
    DialogHeaderContent header;
    header.title = translate(QStringLiteral("suspended_sales"));
    header.closeName = QStringLiteral("suspended-sales-close");
    const DialogHeader built = buildDialogHeader(header, panel());
    connect(built.close, &QAbstractButton::clicked, this, [this] { done(QDialog::Rejected); });
    column->addLayout(built.row);
    column->addWidget(WidgetStyle::divider(panel()));

    body_ = new QWidget;
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    auto *scroll = new FittingScrollArea(panel());
    scroll->setObjectName(QStringLiteral("suspended-sales-list"));
    scroll->setWidget(body_);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    // Without a registered service there is nothing to watch, and the list is then fetched again
    // only through the retry button.
    if (const auto http = BaseHttpService::registered()) {
        // Signed in again over this dialog: the back-end's list is asked for anew.
        sessionWatch_ = http->sessionEnded.subscribe([this](bool ended) {
            // Only a list that failed because of the ended session is fetched again; a list
            // already shown, or one with another failure, is left as it is.
            if (!ended && error_ == kSessionEnded)
                startDetached(reload());
        });
    }
    redraw();
    startDetached(reload());
}

// A sale without an invoice number keeps the separator, so its title starts with it, followed by
// the customer's name.
QString SuspendedSalesDialog::titleOf(const SellsRequest &sale, const QString &customerName)
{
    return sale.invoiceNo.value_or(QString()) + kSuspendedSeparator + customerName;
}

// A missing total is written as a default-constructed Money, so the row still shows an amount with
// its currency.
QString SuspendedSalesDialog::moneyOf(const std::optional<Money> &finalTotal, const QString &currency)
{
    return amountWithCurrency(finalTotal.value_or(Money()).text(currencyPlaces()), currency);
}

// No date gives an empty string, and text that cannot be parsed is shown unchanged rather than
// lost. A parsed date is cut to minutes, as in 2024-03-05 14:07.
QString SuspendedSalesDialog::dateOf(const std::optional<QString> &transactionDate)
{
    if (!transactionDate)
        return {};
    const std::optional<QDateTime> parsed = parseStoredDateTime(*transactionDate);
    if (!parsed)
        return *transactionDate;
    return parsed->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Fetches the list and replaces sales_ as a whole. The first redraw() shows the spinner and the
// second the outcome, and an earlier error is cleared so that it cannot show up beside the new
// result.
QCoro::Task<> SuspendedSalesDialog::reload()
{
    loading_ = true;
    error_.reset();
    redraw();
    // The dialog can be closed and destroyed while the loader is awaited, so no member may be used
    // after the await until this pointer has been checked.
    QPointer<SuspendedSalesDialog> self(this);
    auto outcome = co_await loader_();
    if (!self)
        co_return;
    loading_ = false;
    Sales listed;
    if (outcome.isFailure()) {
        // A back-end that ended the session answers, but only to a till signed in again.
        const auto http = BaseHttpService::registered();
        // An ended session takes precedence over the loader's own error text, because it calls for
        // signing in and not for a retry.
        error_ = http && http->sessionEnded() ? kSessionEnded : outcome.error();
    }
    else
        listed = outcome.value();
    // Read after the back-end answered: a sale sent meanwhile is the back-end's now.
    QSet<QString> known;
    // Sales are matched by invoice number, since a sale that was not sent has no transaction id.
    // If the back-end lists A1 and A2 and the device holds A2 and A3, the result is A1, A2, A3. A
    // local sale without an invoice number cannot be matched and is always added.
    for (const auto &sale : listed)
        if (sale && sale->invoiceNo)
            known.insert(*sale->invoiceNo);
    if (localSales_)
        for (auto &sale : localSales_())
            if (sale && !(sale->invoiceNo && known.contains(*sale->invoiceNo)))
                listed.push_back(std::move(sale));
    // After a failure only this device's own sales are shown (none: the failure alone).
    sales_ = std::move(listed);
    redraw();
}

// Needs error_ to be set, as it is dereferenced without a check; both calls in redraw() test it
// first. The compact form only narrows the margins, for use above a list.
QWidget *SuspendedSalesDialog::failureNotice(QWidget *parent, bool compact)
{
    using namespace widget_metrics;
    auto *holder = new QWidget(parent);
    auto *l = new QVBoxLayout(holder);
    l->setContentsMargins(space::all(compact ? space::kMd : space::kXxl));
    l->setSpacing(space::kMd);
    auto *message = WidgetStyle::label(translate(*error_), kBody, 500, holder);
    message->setObjectName(QStringLiteral("suspended-sales-error"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    l->addWidget(message);
    // Asking again would not help while the session is ended, so this case offers signing in and
    // returns before the retry button is made. The session watch set up in the constructor then
    // reloads the list.
    if (*error_ == kSessionEnded) {
        l->addWidget(signInAgainButton(QStringLiteral("suspended-sales-sign-in-again"), holder), 0, Qt::AlignCenter);
        return holder;
    }
    auto *retry = new CentredIconButton(translate(QStringLiteral("retry")), holder);
    retry->setObjectName(QStringLiteral("suspended-sales-retry"));
    retry->setProperty("variant", QStringLiteral("outlined"));
    retry->setMinimumSize(64, 48);
    retry->setAutoDefault(false);
    retry->setIcon(glyphIcon(Glyph::refresh, &ColorScheme::primary));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(reload()); });
    l->addWidget(retry, 0, Qt::AlignCenter);
    return holder;
}

// Builds one row with its texts and its resume button. The click handler holds its own shared
// pointer to the sale, so the sale stays alive even if sales_ is replaced meanwhile.
QWidget *SuspendedSalesDialog::saleRow(const std::shared_ptr<const SellsRequest> &sale)
{
    using namespace widget_metrics;
    // A sale this device has not sent yet has no id of the back-end: it is named by its
    // invoice number, and it is resumed from the back-end's list once it is there.
    const bool sent = sale->transactionId.has_value();
    // The prefix keeps the object names of unsent sales apart from those built on a transaction
    // id: a sent sale 57 gives suspended-sale-57, an unsent one with invoice A3 gives
    // suspended-sale-local-A3.
    const QString id = sent ? QString::number(*sale->transactionId)
                            : QStringLiteral("local-") + sale->invoiceNo.value_or(QString());
    auto *row = new QWidget(body_);
    row->setObjectName(QStringLiteral("suspended-sale-") + id);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(space::sides(space::kSm, space::kMd));
    rowLayout->setSpacing(space::kMd);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(space::kTight);
    // Without a name lookup the title falls back to the sale's contact id.
    auto *title = WidgetStyle::label(titleOf(*sale, customerName_ ? customerName_(*sale) : sale->contactId), kBodyLarge, 600, row);
    // Caps the title at two text lines, so a long customer name cannot stretch the row: with a
    // line spacing of 20 the limit is 42 pixels. The subtitle is capped at three lines in the same
    // way.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    QStringList parts{moneyOf(sale->finalTotal, currency_), dateOf(sale->transactionDate)};
    if (sale->salesNote && !sale->salesNote->isEmpty())
        parts << *sale->salesNote;
    auto *subtitle = WidgetStyle::label(parts.join(kSuspendedSeparator), kBodySmall, 400, row);
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 3 + 2);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    if (!sent) {
        auto *waiting = WidgetStyle::label(translate(QStringLiteral("suspended_sale_not_sent")), kBodySmall, 500, row);
        waiting->setObjectName(QStringLiteral("suspended-sale-not-sent"));
        waiting->setWordWrap(true);
        WidgetStyle::setTextColour(waiting, WidgetStyle::colors().onSurfaceVariant);
        texts->addWidget(waiting);
    }
    // Invoice numbers, Latin names and amounts would otherwise stand at the left edge of an
    // Arabic row, apart from its Arabic lines.
    for (auto *line : row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        alignToReadingStart(line);
    rowLayout->addLayout(texts, 1);
    auto *resume = new QPushButton(translate(QStringLiteral("resume")), row);
    resume->setObjectName(QStringLiteral("suspended-sale-resume-") + id);
    resume->setProperty("variant", QStringLiteral("tonal"));
    resume->setMinimumSize(64, 48);
    resume->setAutoDefault(false);
    resume->setEnabled(sent);
    connect(resume, &QPushButton::clicked, this, [this, sale] {
        // chosen_ is set before done(), since done() emits the accepted signal on which pick()
        // reads it.
        chosen_ = sale;
        done(QDialog::Accepted);
    });
    rowLayout->addWidget(resume, 0, Qt::AlignVCenter);
    return row;
}

// Rebuilds the body from scratch, with the states tested in order: loading, failure with no sales,
// no sales, then the rows. Loading comes first, so sales kept from an earlier load stay hidden
// until the new answer is in.
void SuspendedSalesDialog::redraw()
{
    using namespace widget_metrics;
    while (QLayoutItem *item = bodyLayout_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The widgets are hidden at once but deleted later, because the call can come from a
            // button inside the body: retry leads to reload(), which redraws before its first
            // suspension. Deleting directly would destroy that button during its own click.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the item is freed separately;
        // this also covers the stretch, which has no widget.
        delete item;
    }
    if (loading_) {
        auto *holder = new QWidget(body_);
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(space::all(space::kXxxl));
        l->addWidget(new ProgressSpinner(36, &ColorScheme::primary, holder), 0, Qt::AlignCenter);
        holder->setObjectName(QStringLiteral("suspended-sales-loading"));
        bodyLayout_->addWidget(holder);
    } else if (error_ && sales_.empty()) {
        bodyLayout_->addWidget(failureNotice(body_, false));
    } else if (sales_.empty()) {
        auto *empty = WidgetStyle::label(translate(QStringLiteral("suspended_sales_empty")), kBody, 400, body_);
        empty->setObjectName(QStringLiteral("suspended-sales-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(space::all(space::kXxl));
        bodyLayout_->addWidget(empty);
    } else {
        // Only this device's own sales could be listed: the back-end's failure stands above them.
        if (error_) {
            bodyLayout_->addWidget(failureNotice(body_, true));
            bodyLayout_->addWidget(WidgetStyle::divider(body_));
        }
        // A divider goes before each shown row but the first. The flag is used in place of an
        // index because null entries are skipped and must not leave a divider behind.
        bool first = true;
        for (const auto &sale : sales_) {
            if (!sale)
                continue;
            if (!first)
                bodyLayout_->addWidget(WidgetStyle::divider(body_));
            first = false;
            bodyLayout_->addWidget(saleRow(sale));
        }
    }
    // Takes up the spare height, so that a short list stays at the top of the scroll area.
    bodyLayout_->addStretch(1);
    // Shown now, with the dialog, rather than on a later turn as a layout shows new children.
    for (int i = 0; i < bodyLayout_->count(); ++i)
        if (QWidget *widget = bodyLayout_->itemAt(i)->widget())
            widget->show();
}

void SuspendedSalesDialog::resizeEvent(QResizeEvent *event)
{
    // Keeps 24 pixels of the window free within the bounds of 280 and 640: a width of 500 gives
    // 476, 290 gives 280 and 1000 gives 640. The upper bound equals the maximum width set in the
    // constructor, so the minimum cannot exceed it.
    panel()->setMinimumWidth(std::max(280, std::min(640, width() - 24)));
    OverlayDialog::resizeEvent(event);
    // Limits the panel to 85 percent of the height, 680 of 800 pixels, beyond which the list has
    // to scroll.
    panel()->setMaximumHeight(int(height() * 0.85));
}

QCoro::Task<std::shared_ptr<const SellsRequest>> SuspendedSalesDialog::pick(Loader loader, NameOf customerName,
                                                                             QString currency, QWidget *context,
                                                                             LocalSales localSales)
{
    auto *dialog = new SuspendedSalesDialog(std::move(loader), std::move(customerName), std::move(currency), context,
                                            std::move(localSales));
    std::shared_ptr<const SellsRequest> chosen;
    // The choice is copied out while the dialog is still emitting accepted, so the dialog is not
    // needed after the await. The shared pointer keeps the sale alive for the caller.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] { chosen = dialog->chosen(); });
    const int result = co_await execDialog(dialog);
    // Closing the dialog without choosing gives a null pointer, which the caller has to check for.
    co_return result == QDialog::Accepted ? chosen : nullptr;
}

} // namespace quillomar
