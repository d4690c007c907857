/*
 * Builds a scrolling page with one centred card and paints the caller's background behind it. The
 * constructor makes the card, its empty column and the two heading labels, but does not place the
 * labels. A screen has to call heading() and add the returned box to cardLayout(), along with its
 * own content. Colours are reapplied on a theme change and texts on a language change.
 */
#include "features/auth/presentation/sign_in_page.h"

#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillomar {

namespace {
constexpr int kCardRadius = 20;
constexpr int kCardPadding = 32;
} // namespace

SignInPage::SignInPage(int maxCardWidth, std::function<void(QPainter &, const QRect &)> background, QWidget *parent)
    : QWidget(parent), background_(std::move(background))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content grows to fill the viewport, which gives the stretches above and below the card
    // room to centre it. A taller card scrolls instead.
    scroll->setWidgetResizable(true);
    WidgetStyle::makeTransparent(scroll);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    // The content and the scroll area stay unfilled so that the background painted by the page
    // shows through.
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 24);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    card_ = new QWidget(content);
    card_->setObjectName(QStringLiteral("sign_in_card"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setMaximumWidth(maxCardWidth);
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The factor 100 against 1 on each side lets the card take nearly the whole row until it
    // reaches its maximum width. In a row 408 wide it gets about 400; beyond the maximum the two
    // stretches share the rest equally.
    row->addWidget(card_, 100);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    scroll->setWidget(content);

    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    cardLayout_->setSpacing(20);

    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("sign_in_title"));
    title_->setWordWrap(true);
    title_->setAccessibleDescription(QStringLiteral("heading"));
    WidgetStyle::setFont(title_, widget_metrics::kHeadline, 800);
    hint_ = new QLabel(card_);
    hint_->setObjectName(QStringLiteral("sign_in_hint"));
    hint_->setWordWrap(true);
    WidgetStyle::setFont(hint_, widget_metrics::kBody);

    followTheme(this, [this] {
        const auto &c = WidgetStyle::colors();
        // The selector names the card, because a bare rule would also give its child widgets the
        // border and background.
        card_->setStyleSheet(QStringLiteral("#sign_in_card { background-color: %1; border-radius: %2px; "
                                            "border: 1px solid %3; }")
                                 .arg(WidgetStyle::css(c.surface))
                                 .arg(kCardRadius)
                                 .arg(WidgetStyle::css(c.outlineVariant)));
        WidgetStyle::setTextColour(title_, c.onSurface);
        WidgetStyle::setTextColour(hint_, c.onSurfaceVariant);
        // The page repaints too, since the background callback may draw with theme colours.
        update();
    });
    retranslate();
}

// Adding the labels to the new box moves them there, so a second call would take them out of the
// first box. The box belongs to the card until a layout places it elsewhere.
QWidget *SignInPage::heading(Qt::Alignment alignment)
{
    auto *box = new QWidget(card_);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    title_->setAlignment(alignment);
    hint_->setAlignment(alignment);
    layout->addWidget(title_);
    layout->addWidget(hint_);
    return box;
}

void SignInPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The callback gets the whole page rectangle, not just the exposed part, so the picture stays
    // fixed while the card scrolls.
    if (background_)
        background_(p, rect());
}

void SignInPage::retranslate()
{
    title_->setText(translate(QStringLiteral("welcome_to_quillomar")));
    hint_->setText(translate(QStringLiteral("login_secure_hint")));
}

void SignInPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace quillomar
