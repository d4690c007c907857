/*
 * Builds the checkout column of the sales screen and turns presses in its payment panel into
 * dialogs, events or commands. State flows one way: the controllers' observables call rebuild(),
 * which makes a fresh PaymentActionInputs in inputsNow() and hands it to the panel, while
 * updateCashier() does the same for the header. Presses come back through the callbacks in those
 * inputs; some fire on the event bus at once, the others ask the cashier first in a detached
 * coroutine and fire only on a positive answer. Those coroutines are given what they need by
 * value, so they do not depend on the view staying alive.
 */
#include "features/home/invoice_side_view/presentation/invoice_control_side_view.h"

#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/invoice_side_view/invoice_side_view_controller.h"
#include "features/home/invoice_side_view/presentation/payment_action_panel.h"
#include "features/home/invoice_side_view/presentation/sale_note_dialog.h"
#include "features/home/invoice_side_view/presentation/suspended_sales_dialog.h"
#include "features/home/invoice_side_view/presentation/tendered_cash_dialog.h"
#include "features/home/invoice_side_view/presentation/multiple_pay_dialog.h"
#include "features/sell/sell.h"
#include "features/sync_to_online/sync_to_online.h"
#include "localization/localization_service.h"
#include "networking/networking_app_service.h"
#include "packages/event_handler/core/checkout_command.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/amount_with_currency.h"
#include "utils/money.h"
#include "widgets/alert_dialog.h"
#include "widgets/reading_start.h"
#include "widgets/widget_style.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// The cashier's name, cut with an ellipsis only where the panel is too narrow for it: it takes
// the width the header gives it rather than the width of the text it shows, and cuts the whole
// name again whenever that width changes.
class CashierNameLabel : public QLabel {
public:
    // The key under which updateCashier() stores the uncut name and resizeEvent() finds it. The
    // text of the label cannot serve for that, since it may already be cut.
    static constexpr const char *kFullText = "fullText";

    explicit CashierNameLabel(QWidget *parent) : QLabel(parent)
    {
        // With the width hint ignored, the text shown has no say in the width given. Otherwise a
        // shortened name would ask for less room and could never grow back.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString name = property(kFullText).toString();
        // The floor of 40 matches the minimum width the constructor sets, so a label not yet laid
        // out still gets a usable cut.
        setText(fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, width())));
    }
};

} // namespace

InvoiceControlSideView::InvoiceControlSideView(QWidget *parent) : QFrame(parent)
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("invoice-control-side-view"));
    ServiceRegistry &registry = ServiceRegistry::instance();
    // May come back null; the other methods test controller_ before using it, and the panel then
    // shows a default amount and an empty currency.
    controller_ = registry.find<InvoiceSideViewController>();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which is why the horizontal bar can be off:
    // only the height is left to scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made in the viewport it will fill: moved there once built, every widget of it would be
    // styled again.
    auto *content = new QWidget(scroll->viewport());
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(12);

    // Cashier header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    avatar_ = new QLabel(content);
    avatar_->setObjectName(QStringLiteral("cashier-avatar"));
    // The radius of 24px in the style sheet below is half of this side, which makes the square a
    // circle. Change both together.
    avatar_->setFixedSize(48, 48);
    avatar_->setAlignment(Qt::AlignCenter);
    WidgetStyle::setFont(avatar_, kBody, kBoldWeight);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *cashierLabel = new QLabel(translate(QStringLiteral("cashier")), content);
    WidgetStyle::setFont(cashierLabel, kBodySmall, 400);
    cashierName_ = new CashierNameLabel(content);
    cashierName_->setObjectName(QStringLiteral("cashier-name"));
    WidgetStyle::setFont(cashierName_, kBody, kBoldWeight);
    cashierName_->setMinimumWidth(40);
    alignToReadingStart(cashierName_);
    texts->addWidget(cashierLabel);
    texts->addWidget(cashierName_);
    header->addWidget(avatar_);
    header->addLayout(texts, 1);
    column_->addLayout(header);
    // The colours are written into the style sheet as text, so they have to be worked out again
    // inside this callback when the theme changes; a sheet set once would keep the old ones.
    followTheme(avatar_, [this] {
        const WidgetColors &colors = WidgetStyle::colors();
        avatar_->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 24px;")
                                   .arg(WidgetStyle::css(WidgetStyle::withOpacity(colors.onSurface, 0.08)),
                                        WidgetStyle::css(colors.onSurface)));
    });

    panel_ = new PaymentActionPanel(content);
    column_->addWidget(panel_);
    // Takes up the spare height, so that the header and the panel stay at the top of a tall
    // window.
    column_->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Everything inputsNow() reads that can change while the view stands needs a subscription
    // here, or the panel keeps showing the old state. The sell and summary controllers are
    // optional and are tested one by one.
    if (controller_) {
        watching_.push_back(controller_->cashierName.subscribe([this](const QString &) { updateCashier(); }));
        watching_.push_back(controller_->avatarInitialText.subscribe([this](const QString &) { updateCashier(); }));
        watching_.push_back(controller_->currency.subscribe([this](const QString &) { rebuild(); }));
        if (SellController *sales = controller_->sellController())
            watching_.push_back(sales->isSaving.subscribe([this](const bool &) { rebuild(); }));
        if (InvoiceSummaryController *summary = controller_->invoiceSummaryController())
            connect(summary, &InvoiceSummaryController::changed, this, [this] { rebuild(); });
    }
    // Stands outside the test of controller_ because isResumedSale() asks HomeLeftController
    // directly.
    if (auto *left = registry.existing<HomeLeftController>())
        watching_.push_back(left->resumedSale.subscribe([this](const auto &) { rebuild(); }));
    // The first fill, so that header and panel do not wait for a change to be reported.
    updateCashier();
    rebuild();
}

InvoiceControlSideView::~InvoiceControlSideView() = default;

void InvoiceControlSideView::setRecentTransactionsButton(QWidget *button)
{
    // Index 0 is the cashier header, so 1 is the place right above the payment panel. This relies
    // on the header being the first item of column_.
    column_->insertWidget(1, button);
}

// Stores the whole name before showing the cut one: a new name does not by itself resize the
// label, so the cut is made here too, and later resizes start again from the stored property. The
// tooltip carries the name uncut.
void InvoiceControlSideView::updateCashier()
{
    if (!controller_)
        return;
    avatar_->setText(controller_->avatarInitialText());
    const QString name = controller_->cashierName();
    cashierName_->setToolTip(name);
    cashierName_->setProperty(CashierNameLabel::kFullText, name);
    cashierName_->setText(cashierName_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, cashierName_->width())));
}

// Gathers a snapshot of amounts and flags together with the callbacks of the buttons. The
// callbacks that need the view hold a QPointer and do nothing once it is gone; the others only
// fire an event and capture nothing.
PaymentActionInputs InvoiceControlSideView::inputsNow()
{
    PaymentActionInputs inputs;
    inputs.payable = controller_ ? controller_->payableAmount() : Money();
    inputs.currency = controller_ ? controller_->currency() : QString();
    inputs.isSaving = controller_ && controller_->isSaving();
    inputs.isResumedSale = isResumedSale();
    const CheckoutSettings settings = CheckoutContext::settings();
    QPointer<InvoiceControlSideView> self(this);
    inputs.onCash = [self] {
        // The amount is read again at the press rather than taken from inputs.payable, so the
        // dialog gets the figure of that moment.
        if (self)
            self->payCash(self->controller_ ? self->controller_->payableAmount() : Money());
    };
    inputs.onCard = [] { EventBusDispatcher::fire(PosEventState{pos_event::OnCreateSell{PaymentMethods::card}}); };
    inputs.onMultiplePay = [self] {
        if (self)
            startDetached(MultiplePayDialog::open(self->window()));
    };
    inputs.onDraft = [] { EventBusDispatcher::fire(PosEventState{pos_event::OnDraftSell{}}); };
    inputs.onCancel = [self] {
        if (self)
            self->confirmCancel();
    };
    // A disabled feature leaves its callback unset; nothing else in the inputs tells the panel
    // about it. The settings are read again at every rebuild.
    if (!settings.disableCreditSaleButton)
        inputs.onCreditSale = [self] {
            if (self)
                self->creditSale(self->controller_ ? self->controller_->payableAmount() : Money());
        };
    if (!settings.disableQuotation)
        inputs.onQuotation = [] { EventBusDispatcher::fire(CheckoutCommand{QuotationCommand{}}); };
    if (!settings.disableSuspend) {
        inputs.onSuspend = [self] {
            if (self)
                self->suspend();
        };
        inputs.onOpenSuspended = [self] {
            if (self)
                self->openSuspended();
        };
    }
    return inputs;
}

void InvoiceControlSideView::rebuild()
{
    panel_->setInputs(inputsNow());
}

QString InvoiceControlSideView::money(Money amount) const
{
    return amountWithCurrency(amount.text(currencyPlaces()), controller_ ? controller_->currency() : QString());
}

// Falls back to the contact id whenever no name can be had: no customer controller, an unknown
// contact, or a name that is unset or empty. A sale for contact 17 without a name is thus listed
// as 17. It is static because openSuspended() passes it to the dialog as a plain function.
QString InvoiceControlSideView::customerName(const SellsRequest &sale)
{
    auto *customers = ServiceRegistry::instance().existing<CustomerController>();
    if (!customers)
        return sale.contactId;
    const auto contact = customers->findContact(sale.contactId);
    if (!contact || !contact->name || contact->name->isEmpty())
        return sale.contactId;
    return *contact->name;
}

void InvoiceControlSideView::showError(const QString &key)
{
    EventBusDispatcher::fire(PosEventState{pos_event::OnError{pos_error::Message{translate(key), QString()}}});
}

bool InvoiceControlSideView::isResumedSale()
{
    auto *left = ServiceRegistry::instance().existing<HomeLeftController>();
    // Compared through left first, so a missing HomeLeftController counts as no resumed sale.
    return left && left->resumedSale() != nullptr;
}

// Cash needs a clocked-in cashier. Without that the controller gives the warning and no dialog
// opens; past this test controller_ is known to be set.
void InvoiceControlSideView::payCash(Money payable)
{
    if (!controller_ || !controller_->isClockedIn()) {
        if (controller_)
            controller_->warnNotClockedIn();
        return;
    }
    auto *dialog = new TenderedCashDialog(payable, controller_->currency(), &TenderedCashDialog::submitCash, window());
    // The lambda captures nothing and takes the dialog as a parameter on purpose: parameters are
    // copied into the coroutine's frame, while captures would be lost with the temporary closure
    // at the first suspension. The coroutines below follow the same rule.
    startDetached([](TenderedCashDialog *opened) -> QCoro::Task<> { co_await execDialog(opened); }(dialog));
}

void InvoiceControlSideView::confirmCancel()
{
    AlertDialogContent content;
    content.objectName = QStringLiteral("cancel-invoice-dialog");
    content.icon = Glyph::deleteBin;
    content.iconColour = GlyphColour(&ColorScheme::error);
    content.title = translate(QStringLiteral("cancel_invoice_title"));
    content.message = translate(QStringLiteral("cancel_invoice_message"));
    DialogAction keep{translate(QStringLiteral("keep_invoice")), QStringLiteral("keep-invoice")};
    // QDialog::Accepted is the result this button gives, and the coroutine below fires
    // CancelInvoice for that result alone; however else the prompt ends, the sale is left as it
    // was.
    DialogAction cancel{translate(QStringLiteral("cancel_invoice")), QStringLiteral("confirm-cancel-invoice"),
                        DialogAction::Kind::filled, true, QDialog::Accepted};
    content.actions = {keep, cancel};
    startDetached([](AlertDialogContent content, QPointer<QWidget> context) -> QCoro::Task<> {
        const int result = co_await showAlert(content, context);
        if (result == QDialog::Accepted)
            EventBusDispatcher::fire(PosEventState{pos_event::CancelInvoice{}});
    }(std::move(content), QPointer<QWidget>(window())));
}

// Checks the selected account against the amount before asking anything; a refusal is a
// translation key, shown as an error, and ends the attempt. What the dialog lists is for the
// cashier to read: the command fired afterwards carries only the note, neither the amount nor the
// customer.
void InvoiceControlSideView::creditSale(Money payable)
{
    const CustomerAccount account = CheckoutContext::selectedAccount();
    if (const auto refusal = CreditSalePolicy::validate(account, payable)) {
        showError(*refusal);
        return;
    }
    QStringList lines;
    lines << translateParams(QStringLiteral("credit_sale_customer"),
                             {{QStringLiteral("name"), account.customer().name.value_or(QString())}});
    lines << translateParams(QStringLiteral("credit_sale_amount"), {{QStringLiteral("amount"), money(payable)}});
    lines << translateParams(QStringLiteral("customer_balance_due"), {{QStringLiteral("amount"), money(account.balanceDue())}});
    // An account without a limit gets no line for it, rather than a line with an empty or zero
    // figure.
    if (const auto limit = account.creditLimit())
        lines << translateParams(QStringLiteral("customer_credit_limit"), {{QStringLiteral("amount"), money(*limit)}});
    SaleNoteDialog::Content content{QStringLiteral("credit-sale-dialog"), QStringLiteral("credit_sale_title"),
                                    QStringLiteral("credit_sale_message"), QStringLiteral("credit_sale_confirm"),
                                    Glyph::clockLock, lines};
    startDetached([](SaleNoteDialog::Content content, QPointer<QWidget> context) -> QCoro::Task<> {
        const auto note = co_await SaleNoteDialog::ask(std::move(content), context);
        // No value means that the dialog was left without confirming, so nothing is fired.
        if (note)
            EventBusDispatcher::fire(CheckoutCommand{CreditSaleCommand{*note}});
    }(std::move(content), QPointer<QWidget>(window())));
}

// Asks for a note as creditSale() does, but checks no account and has no extra lines to list,
// hence the empty last field.
void InvoiceControlSideView::suspend()
{
    SaleNoteDialog::Content content{QStringLiteral("suspend-sale-dialog"), QStringLiteral("suspend_title"),
                                    QStringLiteral("suspend_message"), QStringLiteral("suspend_action"), Glyph::pause,
                                    {}};
    startDetached([](SaleNoteDialog::Content content, QPointer<QWidget> context) -> QCoro::Task<> {
        const auto note = co_await SaleNoteDialog::ask(std::move(content), context);
        if (note)
            EventBusDispatcher::fire(CheckoutCommand{SuspendSaleCommand{*note}});
    }(std::move(content), QPointer<QWidget>(window())));
}

void InvoiceControlSideView::openSuspended()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    // Tested before the repository is built, since that needs the networking service; the cashier
    // gets an error instead of a dialog that could not load.
    if (!registry.isRegistered<NetworkingAppService>()) {
        showError(QStringLiteral("suspended_sales_load_failed"));
        return;
    }
    // Shared because the loader captures it and runs after this function has returned.
    auto repository = std::make_shared<SuspendedSalesRepository>(
        SuspendedSalesRepository::network(registry.find<NetworkingAppService>()));
    // Stays empty when there is no selection, when its getter is not set, or when no location is
    // chosen.
    QString branch;
    if (auto *selection = registry.existing<CheckoutContext::Selection>())
        if (selection->currentBusinessLocationId)
            branch = selection->currentBusinessLocationId().value_or(QString());
    // The sales this till suspended and has not sent yet: listed too, so that the cashier finds
    // the sale just held, online or not.
    SuspendedSalesDialog::LocalSales localSales = [branch]() {
        SuspendedSalesDialog::Sales held;
        const auto push = ServiceRegistry::instance().tryFind<PosPushToOnlineSyncer>();
        if (!push)
            return held;
        for (auto &sale : push->getUnSyncedSellRequests())
            if (sale->isSuspended() && (!sale->locationId || *sale->locationId == branch))
                held.push_back(std::move(sale));
        return held;
    };
    // While online, they are sent first (the push job does it at once after a suspension; a
    // run under way is waited for), so that they come back resumable in the back-end's list.
    SuspendedSalesDialog::Loader loader = [repository, branch,
                                           localSales]() -> QCoro::Task<Outcome<SuspendedSalesDialog::Sales, QString>> {
        // The syncer is looked up at each run, and sending is skipped when it is missing, offline
        // or has nothing held for this branch. The captures live in the closure, not in the
        // coroutine's frame, so the holder of the loader must keep it until the run ends.
        const auto push = ServiceRegistry::instance().tryFind<PosPushToOnlineSyncer>();
        if (push && push->isOnline().value() && !localSales().empty())
            co_await push->flushPendingUploads();
        // Named before the wait: this compiler destroys an awaited call's argument twice.
        auto fetching = repository->fetch(branch);
        co_return co_await std::move(fetching);
    };
    // The loader holds its own copy of localSales, so moving the original into the dialog here
    // takes nothing away from it.
    startDetached([](SuspendedSalesDialog::Loader loader, SuspendedSalesDialog::LocalSales localSales, QString currency,
                     QPointer<QWidget> context) -> QCoro::Task<> {
        auto picking = SuspendedSalesDialog::pick(std::move(loader), &InvoiceControlSideView::customerName,
                                                  std::move(currency), context, std::move(localSales));
        const auto sale = co_await std::move(picking);
        if (sale)
            EventBusDispatcher::fire(CheckoutCommand{ResumeSuspendedSaleCommand{sale}});
    }(std::move(loader), std::move(localSales), controller_ ? controller_->currency() : QString(),
                   QPointer<QWidget>(window())));
}

} // namespace quillomar
