/*
 * Turns a register summary and the sales kept on the device into widgets. RegisterDetailsView
 * holds no figures of its own: it watches the controller's summary, loading and unavailable
 * values, and redraw() rebuilds the body from whatever they hold at that moment. A loaded summary
 * becomes a RegisterSummaryTable, a snapshot that is replaced and not updated. The kept sales take
 * a separate path: keptSalesOf() finds those that belong to the current state, keptSalesNote()
 * adds them up and words them, and keptSalesLine() shows the text under the table.
 */
#include "features/shift_drawer/presentation/register_summary_view.h"

#include "features/core/core.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/login/login_widgets.h"
#include "localization/localization_service.h"
#include "networking/base_http_service.h"
#include "runtime/detached_task.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace quillomar {

// The listed methods double as translation keys, so a method added to the list needs a translation
// under the same name. A method found neither there nor as "advance" is labelled as "other", and
// its raw name is not shown.
QString registerMethodLabel(const QString &method)
{
    static const QStringList own = {QStringLiteral("cash"),         QStringLiteral("card"),
                                    QStringLiteral("cheque"),       QStringLiteral("bank_transfer"),
                                    QStringLiteral("other"),        QStringLiteral("custom_pay_1"),
                                    QStringLiteral("custom_pay_2"), QStringLiteral("custom_pay_3")};
    if (own.contains(method))
        return translate(method);
    if (method == QLatin1String("advance"))
        return translate(QStringLiteral("register_method_advance"));
    return translate(QStringLiteral("other"));
}

// Reads the summary once, while building. Rows are placed from top to bottom through the shared
// counter `row`, so the order of the calls below is the order on screen, and each direct
// grid->addWidget() has to advance the counter itself.
RegisterSummaryTable::RegisterSummaryTable(const RegisterSummary &summary, QWidget *parent) : QWidget(parent)
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("register-summary"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    int row = 0;
    const int places = currencyPlaces();
    // Only rows whose amount has to be found by name pass `name`; the others leave the amount
    // label without an object name. AlignTrailing follows the layout direction, so amounts keep to
    // the outer edge in right-to-left languages too.
    const auto addRow = [&](const QString &label, Money amount, bool strong = false, const QString &name = {}) {
        auto *title = new QLabel(label, this);
        auto *value = new AmountLabel(amount.text(places), this);
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        if (!name.isEmpty())
            value->setObjectName(name);
        const int size = strong ? kBodyLarge : kBody;
        const int weight = strong ? kBoldWeight : 400;
        WidgetStyle::setFont(title, size, weight);
        WidgetStyle::setFont(value, size, weight);
        grid->addWidget(title, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    };
    // A section heading spans both columns and uses up a grid row, which is why it advances `row`
    // as addRow does.
    const auto addSection = [&](const QString &key) {
        auto *label = new QLabel(translate(key), this);
        WidgetStyle::setFont(label, kBodySmall);
        WidgetStyle::setTextColour(label, WidgetStyle::colors().onSurfaceVariant);
        grid->addWidget(label, row++, 0, 1, 2);
    };

    addRow(translate(QStringLiteral("register_opening_cash")), summary.openingCash);
    addSection(QStringLiteral("register_sales"));
    const QStringList methods = summary.methods();
    // Sales rows are chosen by has() and not by a non-zero amount, unlike the sections further
    // down. The amount of the "cash" row is named "register-sales-cash".
    for (const auto &method : methods) {
        if (RegisterSummary::has(summary.sales, method))
            addRow(registerMethodLabel(method), RegisterSummary::amountOf(summary.sales, method), false,
                   QStringLiteral("register-sales-") + method);
    }
    addRow(translate(QStringLiteral("register_total_sales")), summary.totalSales(), true,
           QStringLiteral("register-total-sales"));
    // Goes through the methods twice, because the heading has to come before its rows and must not
    // appear without one. With cash 0 and card 5.00 it gives the heading and a card row; with
    // zeros throughout it gives nothing. The test is "not equal to zero", so a negative amount is
    // shown as well.
    const auto section = [&](const RegisterSummary::MethodAmounts &amounts, const QString &key) {
        bool any = false;
        for (const auto &method : methods)
            any = any || RegisterSummary::amountOf(amounts, method) != Money();
        if (!any)
            return;
        addSection(key);
        for (const auto &method : methods) {
            const Money amount = RegisterSummary::amountOf(amounts, method);
            if (amount != Money())
                addRow(registerMethodLabel(method), amount);
        }
    };
    section(summary.returns, QStringLiteral("register_returns"));
    section(summary.expenses, QStringLiteral("register_expenses"));
    // These four movements are single amounts with no split by method, so each is a plain row that
    // is left out when it is zero.
    if (summary.cashIn != Money())
        addRow(translate(QStringLiteral("register_cash_in")), summary.cashIn);
    if (summary.cashOut != Money())
        addRow(translate(QStringLiteral("register_cash_out")), summary.cashOut);
    if (summary.purchases != Money())
        addRow(translate(QStringLiteral("register_purchases_cash")), summary.purchases);
    if (summary.purchaseReturns != Money())
        addRow(translate(QStringLiteral("register_purchase_returns_cash")), summary.purchaseReturns);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    grid->addWidget(divider, row++, 0, 1, 2);
    addRow(translate(QStringLiteral("register_expected_cash")), summary.expectedCash(), true,
           QStringLiteral("register-expected-cash"));
}

// Adds up the kept sales and builds their line. For invoices A1 to A4 with cash 10, 0, 5, 0 and
// card 0, 20, 5, 0 it gives cash 15, card 25, two slips and the names "A1, A2, A3 +1". An empty
// list leaves the sums at zero and `text` unset, which is how a caller knows that there is no line
// to show.
KeptSalesNote keptSalesNote(const std::vector<KeptSaleFigures> &kept)
{
    KeptSalesNote note;
    if (kept.empty())
        return note;
    QStringList invoices;
    for (const KeptSaleFigures &sale : kept) {
        invoices << sale.invoiceNo;
        note.cash += sale.cash;
        note.card += sale.card;
        // One slip per sale with a card part, however the sale was split; a sale paid in cash
        // alone adds none.
        if (sale.card > Money())
            ++note.cardSlips;
    }
    // At most three invoice numbers are written out, to keep the line short; mid() simply gives
    // fewer when there are fewer. The rest appear only as a number, while their amounts are still
    // in the sums.
    QString names = QStringList(invoices.mid(0, 3)).join(QStringLiteral(", "));
    if (invoices.size() > 3)
        names += QStringLiteral(" +") + QString::number(invoices.size() - 3);
    const int places = currencyPlaces();
    note.text = translateParams(QStringLiteral("register_kept_sales"),
                                {{QStringLiteral("names"), names},
                                 {QStringLiteral("cash"), note.cash.text(places)},
                                 {QStringLiteral("card"), note.card.text(places)},
                                 {QStringLiteral("slips"), QString::number(note.cardSlips)}});
    return note;
}

// Without a state or a branch there is no register session to match, so nothing is looked up. A
// missing opening time does not stop the lookup: a null QDateTime is passed in its place.
std::vector<KeptSaleFigures> keptSalesOf(const std::optional<ShiftDrawerState> &state)
{
    if (!state || state->identity.locationId.isEmpty())
        return {};
    return KeptUploads::keptSales(state->identity.locationId, state->registerOpenedAt.value_or(QDateTime()));
}

QLabel *keptSalesLine(const QString &text, QWidget *parent)
{
    auto *line = new QLabel(text, parent);
    line->setObjectName(QStringLiteral("register-kept-sales"));
    line->setWordWrap(true);
    WidgetStyle::setTextColour(line, WidgetStyle::colors().onSurfaceVariant);
    return line;
}

// The title sits in the outer column and only body_ is emptied by redraw(), so the title survives
// each rebuild. body_ has to exist before the watches are set up, because their callbacks work on
// it.
RegisterDetailsView::RegisterDetailsView(ShiftDrawerController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("register-details"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(translate(QStringLiteral("register_details")), this);
    WidgetStyle::setFont(title, widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    column->addWidget(title);
    body_ = new QVBoxLayout;
    column->addLayout(body_);
    watches_.push_back(controller_.summary.subscribe([this](const auto &) { redraw(); }));
    watches_.push_back(controller_.summaryLoading.subscribe([this](const auto &) { redraw(); }));
    watches_.push_back(controller_.summaryUnavailable.subscribe([this](const auto &) { redraw(); }));
    if (const auto http = BaseHttpService::registered()) {
        // When the session is back and the summary could not be had before, it is loaded again
        // without the cashier asking; the watches above then bring the result to the screen. In
        // the other cases only the wording and the offer can change, so a redraw is enough.
        watches_.push_back(http->sessionEnded.subscribe([this](bool ended) {
            if (!ended && controller_.summaryUnavailable())
                startDetached(controller_.loadSummary());
            else
                redraw();
        }));
    }
    redraw();
}

// The order of the branches matters: a summary wins over loading, so a table already shown stays
// while a new one is fetched. With no summary, no loading and no failure the body stays empty.
void RegisterDetailsView::redraw()
{
    while (auto *item = body_->takeAt(0)) {
        // takeAt() gives up the layout item but not its widget, so the two are released
        // separately. The widget goes through deleteLater() because a rebuild can begin from the
        // click of the retry button that is being removed.
        if (auto *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (controller_.summary()) {
        body_->addWidget(new RegisterSummaryTable(*controller_.summary(), this));
        // What the server's figures leave out is named under them.
        if (const KeptSalesNote kept = keptSalesNote(keptSalesOf(controller_.state())); kept.text)
            body_->addWidget(keptSalesLine(*kept.text, this));
    } else if (controller_.summaryLoading()) {
        auto *bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("register-details-loading"));
        // A range of 0 to 0 makes the bar show activity without a percentage.
        bar->setRange(0, 0);
        bar->setMaximumHeight(4);
        bar->setTextVisible(false);
        body_->addWidget(bar);
    } else if (controller_.summaryUnavailable()) {
        const auto http = BaseHttpService::registered();
        const bool sessionEnded = http && http->sessionEnded();
        auto *text = new QLabel(translate(sessionEnded ? QStringLiteral("register_details_session_ended")
                                                       : QStringLiteral("register_details_unavailable")),
                                this);
        text->setObjectName(QStringLiteral("register-details-unavailable"));
        text->setWordWrap(true);
        body_->addWidget(text);
        if (sessionEnded) {
            // A change waiting for the sign-in offers it beside itself: one offer in the dialog.
            const auto &state = controller_.state();
            if (!state || state->lastError != QLatin1String(kWaitsForSignIn))
                body_->addWidget(signInAgainButton(QStringLiteral("register-details-sign-in-again"), this), 0,
                                 Qt::AlignLeading);
            // No retry button here: loading again waits for the sign-in, and the session watch in
            // the constructor starts it then.
            return;
        }
        auto *retry = new QPushButton(translate(QStringLiteral("register_retry")), this);
        retry->setObjectName(QStringLiteral("register-details-retry"));
        retry->setProperty("variant", QStringLiteral("text"));
        retry->setMinimumHeight(widget_metrics::kMinTapTarget);
        connect(retry, &QPushButton::clicked, this, [this] { startDetached(controller_.loadSummary()); });
        body_->addWidget(retry, 0, Qt::AlignLeading);
    }
}

} // namespace quillomar
