/*
 * Builds the receipt printer dialog, the printer list it opens and the helpers that start them.
 * The constructor loads the stored settings into a draft, lays out the widgets and starts a query
 * for what the platform can do. An edit replaces the draft through setDraft, and refresh then
 * copies the draft, the capabilities and the choosing, saving and error fields into the widgets.
 * State is therefore changed first and the widgets after it. The coroutines hold a QPointer to the
 * dialog and test it after a wait, because the dialog may be gone when they resume. Only save
 * hands the draft to the store.
 */
#include "features/settings/printer_settings_dialog.h"

#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/printing/application/receipt_context_resolver.h"
#include "packages/printing/presentation/printing_plugin_platform.h"
#include "runtime/detached_task.h"
#include "styles/theme_controller.h"
#include "widgets/dialog_header.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace quillomar {

namespace {

// The settings' rows stand a little closer than the dialog's step; a new section adds a little
// more room before its title.
constexpr int kRowGap = 10;
constexpr int kSectionGap = 6;

// Takes a translation key, not finished text. The font is copied from the label itself, so only
// the weight changes and the family and size stay as they were.
QLabel *sectionTitle(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(translate(key), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The colour is read from the theme once, when the label is made. refresh rewrites the text of the
// hints but not their colour.
QLabel *hintLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().colors.onSurfaceVariant.name()));
    return label;
}

} // namespace

QString paperLabel(ReceiptPaper paper)
{
    switch (paper) {
    case ReceiptPaper::roll58:
        return translate(QStringLiteral("printer_paper_58"));
    case ReceiptPaper::roll80:
        return translate(QStringLiteral("printer_paper_80"));
    case ReceiptPaper::a4:
        return translate(QStringLiteral("printer_paper_a4"));
    // Leaves the switch instead of returning, so a value outside the enumerators gets the
    // automatic label too. There is no default case, which lets the compiler warn when a new paper
    // is added and not handled here.
    case ReceiptPaper::automatic:
        break;
    }
    return translate(QStringLiteral("printer_paper_auto"));
}

// The order matters: refresh writes to every widget, so it runs only after all of them exist, and
// the capability query starts last because it may finish without suspending and call refresh
// itself. context may be null; the size limits then fall back to values that need no window.
PrinterSettingsDialog::PrinterSettingsDialog(PrinterSettingsStore store, std::shared_ptr<PrinterPlatform> platform,
                                             std::optional<InvoiceLayout> layout, QWidget *context)
    : OverlayDialog(context), store_(std::move(store)), platform_(std::move(platform)), layout_(std::move(layout))
{
    setObjectName(QStringLiteral("printer-settings"));
    setDismissible(true);
    draft_ = store_.load();
    const ColorScheme &colors = currentTheme().colors;

    panel()->setMaximumWidth(520);
    // Leaves 48 pixels of the window free: a window 400 wide gives a minimum of 352, and one of
    // 568 or more gives the full 520.
    panel()->setMinimumWidth(std::min(520, context ? context->window()->width() - 48 : 520));
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(space::sides(space::kXxl, space::kXl));
    outer->setSpacing(space::kMd);

    // Heading row.
    DialogHeaderContent heading;
    heading.icon = Glyph::print;
    heading.iconSize = widget_metrics::kIconSize;
    heading.title = translate(QStringLiteral("printer_settings"));
    heading.titleName = QStringLiteral("printer-settings-title");
    heading.titleSize = 20;
    heading.closeName = QStringLiteral("printer-settings-close");
    // The smaller close of this compact dialog.
    heading.closeSize = 40;
    const DialogHeader built = buildDialogHeader(heading, panel());
    close_ = built.close;
    outer->addLayout(built.row);

    // The middle scrolls when the window is low.
    auto *scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *middle = new QWidget(scroll);
    auto *body = new QVBoxLayout(middle);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(kRowGap);

    body->addWidget(sectionTitle(QStringLiteral("printer_paper_width"), middle));
    auto *paperRow = new QWidget(middle);
    paperRow->setObjectName(QStringLiteral("printer-paper"));
    auto *paperLayout = new QHBoxLayout(paperRow);
    paperLayout->setContentsMargins(0, 0, 0, 0);
    paperLayout->setSpacing(0);
    // The order here is the order on the screen. Each segment is kept in papers_ beside its value,
    // so that refresh can check the one that matches the draft.
    for (const ReceiptPaper paper : {ReceiptPaper::automatic, ReceiptPaper::roll58, ReceiptPaper::roll80, ReceiptPaper::a4}) {
        auto *segment = new QPushButton(paperLabel(paper), paperRow);
        segment->setObjectName(QStringLiteral("printer-paper-") + ReceiptPaperFormat::storageValue(paper));
        segment->setProperty("variant", QStringLiteral("segmented"));
        // A checkable button flips itself on a click, and the segments are not in an exclusive
        // group. The refresh after the click sets all of them again from the draft, so pressing
        // the chosen segment a second time leaves it checked.
        segment->setCheckable(true);
        segment->setMinimumWidth(60);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // clicked is not emitted by setChecked, so refresh can set the segments without coming
        // back here.
        connect(segment, &QPushButton::clicked, this, [this, paper] {
            setDraft(draft_.copyWith({.paper = paper}));
        });
        paperLayout->addWidget(segment, 1);
        papers_.emplace_back(paper, segment);
    }
    body->addWidget(paperRow);
    paperHint_ = hintLabel(middle, QStringLiteral("printer-paper-hint"));
    body->addWidget(paperHint_);

    body->addSpacing(kSectionGap);
    body->addWidget(sectionTitle(QStringLiteral("printer_default"), middle));
    // Holds the place of the printer card until capabilities_ has a value; refresh shows exactly
    // one of the two.
    loading_ = new QLabel(QStringLiteral("\u2026"), middle);
    loading_->setObjectName(QStringLiteral("printer-capabilities-loading"));
    body->addWidget(loading_);
    printerBox_ = new QFrame(middle);
    printerBox_->setProperty("variant", QStringLiteral("card"));
    auto *box = new QVBoxLayout(printerBox_);
    box->setContentsMargins(space::kNotePadding);
    auto *selectedRow = new QHBoxLayout;
    printerIcon_ = new QLabel(printerBox_);
    selected_ = new QLabel(printerBox_);
    selected_->setObjectName(QStringLiteral("printer-selected-name"));
    selected_->setWordWrap(true);
    selectedRow->addWidget(printerIcon_);
    selectedRow->addWidget(selected_, 1);
    box->addLayout(selectedRow);
    auto *printerButtons = new QHBoxLayout;
    choose_ = new QPushButton(translate(QStringLiteral("printer_choose")), printerBox_);
    choose_->setObjectName(QStringLiteral("printer-choose"));
    choose_->setProperty("variant", QStringLiteral("outlined"));
    choose_->setIcon(glyphIcon(Glyph::search, colors.primary));
    clear_ = new QPushButton(translate(QStringLiteral("printer_clear")), printerBox_);
    clear_->setObjectName(QStringLiteral("printer-clear"));
    clear_->setProperty("variant", QStringLiteral("text"));
    printerButtons->addWidget(choose_);
    printerButtons->addWidget(clear_);
    printerButtons->addStretch(1);
    box->addLayout(printerButtons);
    unsupported_ = hintLabel(printerBox_, QStringLiteral("printer-direct-unsupported"));
    unsupported_->setText(translate(QStringLiteral("printer_direct_unsupported")));
    box->addWidget(unsupported_);
    body->addWidget(printerBox_);

    body->addSpacing(kSectionGap);
    autoPrint_ = new QCheckBox(translate(QStringLiteral("printer_auto_print")), middle);
    autoPrint_->setObjectName(QStringLiteral("printer-auto-print"));
    body->addWidget(autoPrint_);
    autoPrintHint_ = hintLabel(middle, QStringLiteral("printer-auto-print-hint"));
    body->addWidget(autoPrintHint_);
    body->addStretch(1);
    // The scroll area takes ownership of the body here. The rows are all in place by now, so the
    // size hint read below counts them.
    scroll->setWidget(middle);
    // setWidget turns automatic background filling on for the body, so it has to be turned off
    // after that call and not before. Otherwise the body would paint over the panel's own colour.
    scroll->viewport()->setAutoFillBackground(false);
    middle->setAutoFillBackground(false);
    middle->setObjectName(QStringLiteral("printer-settings-body"));
    // The rule names the body by its object name, so the transparent background does not spread to
    // the labels and buttons inside it.
    middle->setStyleSheet(QStringLiteral("#printer-settings-body { background: transparent; }"));
    // As tall as its content while the window allows; it scrolls in a low window.
    scroll->setMinimumHeight(std::min(middle->sizeHint().height(),
                                      context ? context->window()->height() - 260 : middle->sizeHint().height()));
    // With content 600 high in a window 700 high, the minimum above is 700 - 260 = 440, and the
    // rest is reached by scrolling. The stretch gives the scroll area the spare height of the
    // panel.
    outer->addWidget(scroll, 1);

    errorLine_ = new QLabel(panel());
    errorLine_->setObjectName(QStringLiteral("printer-settings-error"));
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    outer->addWidget(errorLine_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(translate(QStringLiteral("cancel")), panel());
    cancel_->setObjectName(QStringLiteral("printer-settings-cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    saveButton_ = new QPushButton(translate(QStringLiteral("save")), panel());
    saveButton_->setObjectName(QStringLiteral("printer-settings-save"));
    buttons->addWidget(cancel_);
    buttons->addWidget(saveButton_);
    outer->addLayout(buttons);
    setDefaultButton(saveButton_);

    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear_, &QPushButton::clicked, this, [this] { setDraft(draft_.copyWith({.clearPrinter = true})); });
    // toggled also fires when code changes the box, so only a value that differs from the draft is
    // taken as an edit.
    connect(autoPrint_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != draft_.autoPrint)
            setDraft(draft_.copyWith({.autoPrint = on}));
    });
    // A signal handler cannot wait for a coroutine, so the task is started detached. choosePrinter
    // and save check for themselves whether the dialog still exists.
    connect(choose_, &QPushButton::clicked, this, [this] { startDetached(choosePrinter()); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { startDetached(save()); });

    // The first fill runs with capabilities_ still empty, so the dialog opens with the placeholder
    // in the printer section.
    refresh();
    startDetached(loadCapabilities());
}

// The draft is replaced as a whole and shown at once, so the widgets and draft() agree after each
// edit. Nothing is written to the store here.
void PrinterSettingsDialog::setDraft(PrinterSettings draft)
{
    draft_ = std::move(draft);
    refresh();
}

// The fixed papers share one hint. Automatic depends on the branch layout: without one the hint
// says so, and with one it names the paper that resolve picks. If that is roll58, the parameter is
// the text of printer_paper_58.
QString PrinterSettingsDialog::paperHint() const
{
    if (draft_.paper != ReceiptPaper::automatic)
        return translate(QStringLiteral("printer_paper_fixed_hint"));
    if (!layout_)
        return translate(QStringLiteral("printer_paper_auto_no_layout"));
    return translateParams(QStringLiteral("printer_paper_auto_hint"),
                           {{QStringLiteral("paper"), paperLabel(ReceiptPaperFormat::resolve(ReceiptPaper::automatic, layout_))}});
}

// Derives the look of the dialog from the fields and keeps no state of its own, so it can be
// called any number of times. Code that changes the draft, the capabilities, a flag or the error
// while the dialog stays open has to call it afterwards, or the widgets show the old state.
void PrinterSettingsDialog::refresh()
{
    const ColorScheme &colors = currentTheme().colors;
    for (auto &[paper, segment] : papers_) {
        segment->setChecked(paper == draft_.paper);
        segment->setEnabled(!saving_);
    }
    paperHint_->setText(paperHint());

    loading_->setVisible(!capabilities_);
    printerBox_->setVisible(capabilities_.has_value());
    const bool hasPrinter = draft_.hasPrinter();
    printerIcon_->setPixmap(glyphIcon(hasPrinter ? Glyph::print : Glyph::description, colors.onSurfaceVariant).pixmap(22, 22));
    // A printer without a name is shown by its URL. value_or evaluates its argument even when the
    // name is present, so this line needs a URL whenever hasPrinter() is true.
    selected_->setText(hasPrinter ? draft_.printerName.value_or(*draft_.printerUrl)
                                  : translate(QStringLiteral("printer_none_selected")));
    // False while the capabilities are unknown, which hides the printer buttons. The unsupported
    // hint tests capabilities_ as well, so "not known yet" is not shown as "not supported".
    const bool direct = capabilities_ && capabilities_->directPrint;
    choose_->setVisible(direct);
    choose_->setEnabled(!choosing_ && !saving_);
    choose_->setText(choosing_ ? QStringLiteral("\u2026") : translate(QStringLiteral("printer_choose")));
    clear_->setVisible(direct && hasPrinter);
    clear_->setEnabled(!saving_);
    unsupported_->setVisible(capabilities_ && !direct);

    // A changed check mark would emit toggled in the middle of the refresh. The blocker suppresses
    // that signal and lasts until the function returns.
    const QSignalBlocker blocker(autoPrint_);
    autoPrint_->setChecked(draft_.autoPrint);
    autoPrint_->setEnabled(!saving_);
    autoPrintHint_->setText(translate(hasPrinter ? QStringLiteral("printer_auto_print_direct_hint")
                                                 : QStringLiteral("printer_auto_print_preview_hint")));
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_.value_or(QString()));
    close_->setEnabled(!saving_);
    cancel_->setEnabled(!saving_);
    saveButton_->setEnabled(!saving_);
    saveButton_->setText(saving_ ? QStringLiteral("\u2026") : QStringLiteral("\u2713 ") + translate(QStringLiteral("save")));
}

// A failed query counts as a platform that can neither print directly nor list printers.
// capabilities_ gets a value either way, so the placeholder goes away and the card shows the
// unsupported hint.
QCoro::Task<> PrinterSettingsDialog::loadCapabilities()
{
    QPointer<PrinterSettingsDialog> self(this);
    // This copy of the shared pointer lives in the coroutine, so the platform outlasts the wait
    // even if the dialog and its own reference are gone.
    const std::shared_ptr<PrinterPlatform> platform = platform_;
    PrinterCapabilities capabilities;
    try {
        capabilities = co_await platform->capabilities();
    } catch (const std::exception &) {
        capabilities = PrinterCapabilities{false, false};
    }
    // No member may be touched before this test, since this may point to a destroyed dialog after
    // the wait.
    if (!self)
        co_return;
    capabilities_ = capabilities;
    refresh();
}

// Needs a platform that prints directly, and returns at once while choosing_ is set. If the
// platform can list its printers they are shown in showPrinterPicker; otherwise the platform's own
// pickPrinter asks. Dismissing either one leaves the draft as it is.
QCoro::Task<> PrinterSettingsDialog::choosePrinter()
{
    if (!capabilities_ || !capabilities_->directPrint || choosing_)
        co_return;
    QPointer<PrinterSettingsDialog> self(this);
    const std::shared_ptr<PrinterPlatform> platform = platform_;
    const PrinterCapabilities capabilities = *capabilities_;
    choosing_ = true;
    error_.reset();
    refresh();
    try {
        std::optional<SystemPrinter> picked;
        if (capabilities.canListPrinters) {
            std::vector<SystemPrinter> printers = co_await platform->listPrinters();
            if (!self)
                co_return;
            // An empty list gets its own message, apart from a failed query, and no picker is
            // opened. The flag is reset here because this return skips the common ending below.
            if (printers.empty()) {
                error_ = translate(QStringLiteral("printer_none_found"));
                choosing_ = false;
                refresh();
                co_return;
            }
            // The button shows the ellipsis only while the list is being fetched, not while the
            // picker is open.
            choosing_ = false;
            refresh();
            picked = co_await showPrinterPicker(std::move(printers), draft_.printerUrl, this);
        } else {
            picked = co_await platform->pickPrinter();
        }
        // The dialog may have gone during the wait, so self is tested along with the answer. A
        // printer without a name is stored with its URL in both fields: URL "usb-1" gives the name
        // "usb-1" too.
        if (picked && self)
            setDraft(draft_.copyWith({.printerUrl = picked->url, .printerName = picked->name.value_or(picked->url)}));
    } catch (const std::exception &) {
        if (self)
            error_ = translate(QStringLiteral("printer_list_failed"));
    }
    // A choice, a dismissal and a caught failure all come through here, so the button is released
    // and a failure message becomes visible in one place.
    if (!self)
        co_return;
    choosing_ = false;
    refresh();
}

// On success the dialog closes and an alert confirms it. On failure it stays open with the draft
// untouched, so the user can try again.
QCoro::Task<> PrinterSettingsDialog::save()
{
    if (saving_)
        co_return;
    QPointer<PrinterSettingsDialog> self(this);
    // The store is copied into the coroutine, so the write does not run on a member of a dialog
    // that may be destroyed during the wait.
    const PrinterSettingsStore store = store_;
    // Set before refresh, which then disables the dialog's inputs and buttons, so the draft is not
    // edited through them while it is being written.
    saving_ = true;
    error_.reset();
    holdBusyLook(true);
    refresh();
    // The failure is only noted in the handler. The checks for a destroyed or hidden dialog must
    // come first, whichever way the write ended.
    bool failed = false;
    try {
        co_await store.save(draft_);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    holdBusyLook(false);
    // A dialog that is already hidden is neither accepted nor given a message, after a success or
    // a failure.
    if (!isVisible())
        co_return;
    if (failed) {
        saving_ = false;
        error_ = translate(QStringLiteral("printer_settings_save_failed"));
        refresh();
        co_return;
    }
    // saving_ stays true on this path, so a further call to save is refused while the dialog
    // closes.
    accept();
    AlertController::show(translate(QStringLiteral("printer_settings_saved")), TypeAlert::success);
}

// The answer travels through a shared optional: a row's handler fills it and accepts the dialog,
// and the coroutine returns what it holds once the dialog has finished. A dismissal leaves it
// empty.
QCoro::Task<std::optional<SystemPrinter>> showPrinterPicker(std::vector<SystemPrinter> printers,
                                                            std::optional<QString> currentUrl, QWidget *context)
{
    // A printer without a name is sorted by its URL. With C as the default, the names B, C, a
    // become C, B, a, since capitals come before small letters; rows with equal names keep the
    // order they came in.
    std::stable_sort(printers.begin(), printers.end(), [](const SystemPrinter &a, const SystemPrinter &b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.name.value_or(a.url) < b.name.value_or(b.url);
    });
    auto *dialog = new OverlayDialog(context);
    dialog->setObjectName(QStringLiteral("printer-picker"));
    dialog->panel()->setMinimumWidth(320);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(space::all(space::kLg));
    auto *title = new QLabel(translate(QStringLiteral("printer_choose")), dialog->panel());
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(18);
    title->setFont(font);
    layout->addWidget(title);
    // Shared between the handlers and this coroutine, so it can still be read after the wait
    // without touching the dialog.
    auto answer = std::make_shared<std::optional<SystemPrinter>>();
    for (const SystemPrinter &printer : printers) {
        // The current printer is recognised by its URL, because the name is optional. With no
        // current URL every row gets the empty circle.
        QString text = (currentUrl && *currentUrl == printer.url ? QStringLiteral("\u25C9  ") : QStringLiteral("\u25CB  "))
                       + printer.name.value_or(printer.url);
        if (printer.isDefault)
            text += QLatin1Char('\n') + QStringLiteral("     ") + translate(QStringLiteral("printer_system_default"));
        auto *row = new QPushButton(text, dialog->panel());
        row->setObjectName(QStringLiteral("printer-option-") + printer.url);
        row->setProperty("variant", QStringLiteral("text"));
        row->setMinimumHeight(48);
        // The style sheet names a fixed side, so the side is picked from the application's layout
        // direction.
        row->setStyleSheet(QGuiApplication::isRightToLeft() ? QStringLiteral("text-align: right; padding: 6px 12px;")
                                                             : QStringLiteral("text-align: left; padding: 6px 12px;"));
        // The capture copies the printer, as the loop variable is only a reference into this
        // coroutine's list. Using dialog as the context object ends the connection when the dialog
        // is destroyed.
        QObject::connect(row, &QPushButton::clicked, dialog, [dialog, answer, printer] {
            *answer = printer;
            dialog->accept();
        });
        layout->addWidget(row);
    }
    co_await execDialog(dialog);
    co_return *answer;
}

// A resolver that throws is treated like a missing layout, so the settings can still be opened and
// paperHint shows its text for no layout.
std::optional<InvoiceLayout> currentBranchLayout()
{
    try {
        return ReceiptContextResolver().resolve().layout();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The layout is resolved once, before the dialog opens, so the paper hint does not follow a change
// of branch made while it is open.
QCoro::Task<> showPrinterSettingsDialog(QWidget *context)
{
    auto *dialog = new PrinterSettingsDialog(PrinterSettingsStore::device(), std::make_shared<PrintingPluginPlatform>(),
                                             currentBranchLayout(), context);
    co_await execDialog(dialog);
}

} // namespace quillomar
