/*
 * Builds a searchable list of interface languages, shows it as a modal overlay and applies the
 * choice. Typing in the search field rebuilds the rows from the stored language list, and a click
 * on a row, or Enter when a single language is left, emits chosen. The picker itself changes
 * nothing: showLanguagePicker waits for that signal through the dialog's result, then asks the
 * localization service to switch if the code differs. The sign-in button starts the same coroutine
 * as a detached task.
 */
#include "features/settings/language_picker.h"

#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// One language row: the native name (written in its own locale) and, for the current
// language, a check mark at the end.
class LanguageRow final : public QPushButton {
public:
    // The name sits in a child label instead of the button's own text, so the button has none and
    // needs its accessible name set separately. Bold, colour, checked state and check mark all
    // follow the same current flag, fixed at construction; a different current language needs new
    // rows.
    LanguageRow(const AppLanguage &language, bool current, QWidget *parent) : QPushButton(parent)
    {
        setObjectName(LanguagePicker::optionKey(language.code));
        setProperty("variant", QStringLiteral("text"));
        setCheckable(true);
        setChecked(current);
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(language.nativeName);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(space::sides(space::kLg, 0));
        auto *name = new QLabel(language.nativeName, this);
        name->setObjectName(QStringLiteral("language_name"));
        name->setLocale(language.locale.toQLocale());
        // Lets clicks on the label fall through to the button, which otherwise would not receive
        // them. The check mark needs the same.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = name->font();
        font.setPixelSize(16);
        font.setBold(current);
        name->setFont(font);
        const QColor colour = current ? currentTheme().colors.primary : currentTheme().colors.onSurface;
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
        name->setTextFormat(Qt::PlainText);
        // At the start edge of the interface, whatever the name's own script.
        name->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute
                           | (QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
        name->setMinimumWidth(40);
        // Ignored drops the label's size hint, so a long name can't widen the row; the label takes
        // the width the layout leaves it, down to 40 pixels.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Keeps the full name, because the label's own text gets replaced by a shortened one.
        elided_ = language.nativeName;
        nameLabel_ = name;
        layout->addWidget(name, 1);
        if (current) {
            auto *check = new GlyphView(Glyph::check, &ColorScheme::primary, 20, this);
            check->setObjectName(QStringLiteral("language_current"));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(check);
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        // Shortens from the full name each time, not from the label's text, so a row that grows
        // again gets its lost letters back. The base class and the layout have handled the resize
        // by now, so the label's width is the new one.
        nameLabel_->setText(nameLabel_->fontMetrics().elidedText(elided_, Qt::ElideRight, nameLabel_->width()));
    }

private:
    QLabel *nameLabel_ = nullptr;
    QString elided_;
};

} // namespace

LanguagePicker::LanguagePicker(AppLanguage current, std::vector<AppLanguage> languages, bool autofocus, QWidget *parent)
    : QWidget(parent), current_(std::move(current)), languages_(std::move(languages)), autofocus_(autofocus)
{
    setObjectName(QStringLiteral("language_picker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(space::all(space::kLg));
    layout->setSpacing(space::kMd);

    auto *title = new QLabel(translate(QStringLiteral("language_title")), this);
    title->setObjectName(QStringLiteral("language_title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    title->setAccessibleName(title->text());
    title->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(title);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(space::kSm);
    auto *searchSign = new QLabel(this);
    searchSign->setPixmap(glyphIcon(Glyph::search, &ColorScheme::onSurfaceVariant).pixmap(20, 20));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("language_picker_search"));
    search_->setPlaceholderText(translate(QStringLiteral("language_search_hint")));
    searchRow->addWidget(searchSign);
    searchRow->addWidget(search_, 1);
    layout->addLayout(searchRow);

    noMatch_ = new QLabel(translate(QStringLiteral("language_no_match")), this);
    noMatch_->setObjectName(QStringLiteral("language_no_match"));
    noMatch_->setAlignment(Qt::AlignCenter);
    noMatch_->setWordWrap(true);
    noMatch_->setStyleSheet(QStringLiteral("color: %1;").arg(currentTheme().colors.onSurfaceVariant.name()));
    // Shares the stretch of 1 with the scroll area below. Since rebuild shows just one of the two,
    // the visible one fills the space.
    layout->addWidget(noMatch_, 1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("language_list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("language_rows"));
    list_->setStyleSheet(QStringLiteral("#language_rows { background: transparent; }"));
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list_);
    layout->addWidget(scroll, 1);
    // From here on list_ means the scroll area, no longer the widget holding the rows. rebuild
    // relies on this: it hides the whole area and casts list_ back to reach the content.
    list_ = scroll;

    connect(search_, &QLineEdit::textChanged, this, &LanguagePicker::rebuild);
    connect(search_, &QLineEdit::returnPressed, this, &LanguagePicker::submit);
    // An untouched search field sends no textChanged, so the first fill is made by hand. It must
    // come after search_, noMatch_, list_ and rows_ are set, as rebuild uses them all.
    rebuild();
}

void LanguagePicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is set on the next pass of the event loop, once showing is done. With search_ as the
    // timer's context, the call is dropped if the field is destroyed first.
    if (autofocus_)
        QTimer::singleShot(0, search_, [search = search_] { search->setFocus(Qt::OtherFocusReason); });
}

QString LanguagePicker::optionKey(const QString &code)
{
    return QStringLiteral("language_option_") + code;
}

// Names match anywhere but codes only at their start: "en" finds code "en" and also any language
// with "en" inside a name. Input of blanks alone counts as empty and returns the full list.
std::vector<AppLanguage> LanguagePicker::matching(const std::vector<AppLanguage> &languages, const QString &search)
{
    const QString needle = search.toLower().trimmed();
    if (needle.isEmpty())
        return languages;
    std::vector<AppLanguage> found;
    for (const AppLanguage &language : languages)
        if (language.nativeName.toLower().trimmed().contains(needle)
            || language.englishName.toLower().trimmed().contains(needle)
            || language.code.toLower().trimmed().startsWith(needle))
            found.push_back(language);
    return found;
}

void LanguagePicker::rebuild()
{
    auto *content = qobject_cast<QScrollArea *>(list_)->widget();
    // Also removes the stretch added at the end of the previous run, whose widget is null and
    // harmless to delete; otherwise stretches would pile up with each keystroke.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<AppLanguage> found = matching(languages_, search_->text());
    noMatch_->setVisible(found.empty());
    list_->setVisible(!found.empty());
    for (const AppLanguage &language : found) {
        auto *row = new LanguageRow(language, language.code == current_.code, content);
        // The language is captured by copy, because found is gone when the click comes.
        connect(row, &QPushButton::clicked, this, [this, language] { Q_EMIT chosen(language); });
        rows_->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows_->addStretch(1);
}

// Enter chooses only when the match is unambiguous; with none or several matches it does nothing.
void LanguagePicker::submit()
{
    const std::vector<AppLanguage> found = matching(languages_, search_->text());
    if (found.size() == 1)
        Q_EMIT chosen(found.front());
}

QCoro::Task<std::optional<AppLanguage>> showLanguagePicker(QWidget *context)
{
    const auto service = ServiceRegistry::instance().tryFind<LocalizationService>();
    // Without a registered service, the current language is derived from Qt's default locale.
    const AppLanguage current = LocalizationService::languageOf(
        service ? std::optional<AppLocale>(service->currentLocale())
                : std::optional<AppLocale>(AppLocale::fromQLocale(QLocale())));
    QWidget *window = context ? context->window() : nullptr;
    // A window 600 wide gets the dialog, one of 599 the sheet; with no window it is the dialog.
    const bool dialogForm = !window || window->width() >= 600;

    // A dialog in the middle, or a sheet along the bottom taking 85 % of the height.
    auto *dialog = new PlacedOverlayDialog(context, [sheet = !dialogForm](QSize area) -> std::optional<QRect> {
        if (!sheet)
            return std::nullopt;
        // For an area 800 high the sheet is 680 high and starts at 120. The top is computed from
        // the truncated height, so the sheet still ends at the bottom edge.
        const int h = int(area.height() * 0.85);
        return QRect(0, area.height() - h, area.width(), h);
    });
    dialog->setObjectName(QStringLiteral("language_picker_dialog"));
    dialog->setDismissible(true);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picker = new LanguagePicker(current, AppLanguage::all(), dialogForm, dialog->panel());
    layout->addWidget(picker);
    if (dialogForm) {
        dialog->panel()->setMaximumSize(440, 600);
        // The minimum gives way to small windows: one 500 high allows 468, keeping 32 free. From
        // 632 high it equals the maximum, which fixes the panel at 440 by 600.
        dialog->panel()->setMinimumSize(std::min(440, window ? window->width() - 32 : 440),
                                        std::min(600, window ? window->height() - 32 : 600));
        dialog->setInitialFocus(picker->searchField());
    }
    // Shared between the signal handler and this coroutine, and still empty after the dialog
    // closes if no row was chosen.
    auto chosen = std::make_shared<std::optional<AppLanguage>>();
    QObject::connect(picker, &LanguagePicker::chosen, dialog, [dialog, chosen](const AppLanguage &language) {
        *chosen = language;
        dialog->accept();
    });
    co_await execDialog(dialog);
    if (!*chosen)
        co_return std::nullopt;
    const AppLanguage picked = **chosen;
    if (picked.code != current.code) {
        // The service found at the start is reused; without one, registeredOrFresh supplies it.
        // Awaiting the change means the caller resumes only after changeLanguage has finished.
        const auto applier = service ? service : LocalizationService::registeredOrFresh();
        co_await applier->changeLanguage(picked);
    }
    co_return picked;
}

SignInLanguageButton::SignInLanguageButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("sign_in_language"));
    setFixedSize(48, 48);
    setIcon(glyphIcon(Glyph::language, &ColorScheme::onSurfaceVariant));
    setIconSize(QSize(24, 24));
    setToolTip(translate(QStringLiteral("language_title")));
    setAccessibleName(toolTip());
    connect(this, &QToolButton::clicked, this, [this] {
        // The QPointer turns null when the button is destroyed, so the picker isn't opened with a
        // dangling context.
        startDetached([button = QPointer<SignInLanguageButton>(this)]() -> QCoro::Task<> {
            if (button)
                co_await showLanguagePicker(button);
        });
    });
}

} // namespace quillomar
