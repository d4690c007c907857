#include "widgets/alert_dialog.h"

#include "widgets/widget_style.h"

#include <QCoroSignal>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

namespace quillomar {

namespace {

// Room around the surface for its shadow.
constexpr int kShadowMargin = 16;

// Relays the end of a dialog, or its destruction, as one signal the coroutine can wait on.
class DialogWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void settled(int result);
};

QString richMessage(const QString &message, double lineHeight)
{
    QString html = message.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (lineHeight == 1.0)
        return html;
    return QStringLiteral("<p style=\"line-height:%1%; margin:0\">%2</p>").arg(qRound(lineHeight * 100)).arg(html);
}

} // namespace

AlertDialog::AlertDialog(const AlertDialogSpec &spec, QWidget *parent) : QDialog(parent)
{
    using namespace widget_metrics;
    const WidgetColors &c = WidgetStyle::colors();

    setObjectName(spec.objectName);
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(spec.title);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);

    auto *surface = new QFrame(this);
    surface->setObjectName(QStringLiteral("dialog-surface"));
    surface->setStyleSheet(QStringLiteral("QFrame#dialog-surface { background-color: %1; border-radius: %2px; }")
                               .arg(WidgetStyle::css(c.surface))
                               .arg(kDialogRadius));
    auto *shadow = new QGraphicsDropShadowEffect(surface);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(15, 23, 42, c.dark ? 160 : 60));
    surface->setGraphicsEffect(shadow);
    outer->addWidget(surface);

    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
    column->setSpacing(0);

    const bool hasIcon = spec.icon.has_value();
    if (hasIcon) {
        const QColor iconColour = spec.iconColour.isValid() ? spec.iconColour : c.primary;
        auto *icon = new GlyphView(*spec.icon, iconColour, kIconSize, surface);
        icon->setObjectName(QStringLiteral("dialog-icon"));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(16);
    }

    title_ = new QLabel(spec.title, surface);
    title_->setObjectName(QStringLiteral("dialog-title"));
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(hasIcon ? Qt::AlignHCenter : (Qt::AlignLeading | Qt::AlignVCenter));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(WidgetStyle::css(c.onSurface)).arg(kHeadline));
    title_->setFont(WidgetStyle::font(kHeadline));
    column->addWidget(title_);

    message_ = new QLabel(surface);
    message_->setObjectName(QStringLiteral("dialog-message"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::RichText);
    message_->setText(richMessage(spec.message, spec.lineHeight));
    message_->setAccessibleName(spec.message);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    message_->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(WidgetStyle::css(c.onSurfaceVariant)).arg(kBody));
    message_->setFont(WidgetStyle::font(kBody));

    // Width: as wide as the longest of title, message and buttons wants, between 280 and 560.
    const QFontMetrics titleMetrics(WidgetStyle::font(kHeadline));
    const QFontMetrics bodyMetrics(WidgetStyle::font(kBody));
    int wanted = qMax(titleMetrics.horizontalAdvance(spec.title), bodyMetrics.horizontalAdvance(spec.message));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    int actionsWidth = 0;
    for (const DialogAction &action : spec.actions) {
        auto *button = new QPushButton(action.text, surface);
        button->setObjectName(action.objectName);
        button->setProperty("variant", action.kind == DialogAction::Kind::filled ? QVariant() : QVariant(QStringLiteral("text")));
        button->setStyleSheet(action.kind == DialogAction::Kind::filled ? WidgetStyle::filledButtonSheet(action.destructive)
                                                                        : WidgetStyle::textButtonSheet());
        button->setFont(WidgetStyle::font(kLabel, kBoldWeight));
        button->setMinimumSize(qMax(kMinTapTarget, action.minimumWidth), qMax(kMinTapTarget, action.minimumHeight));
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        const int result = action.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        if (action.initialFocus)
            initialFocus_ = button;
        actions->addWidget(button);
        buttons_.push_back(button);
        actionsWidth += button->sizeHint().width() + 8;
    }
    wanted = qMax(wanted, actionsWidth);
    const int contentWidth = qBound(kDialogMinWidth - 2 * kDialogPadding, wanted, kDialogMaxWidth - 2 * kDialogPadding);
    surface->setFixedWidth(contentWidth + 2 * kDialogPadding);

    if (spec.message.isEmpty()) {
        message_->hide();
    } else if (spec.scrollable) {
        column->addSpacing(16);
        auto *scroll = new QScrollArea(surface);
        scroll->setObjectName(QStringLiteral("dialog-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setWidget(message_);
        const int available = screen() ? screen()->availableGeometry().height() : 800;
        const int textHeight = message_->heightForWidth(contentWidth);
        scroll->setMinimumHeight(qMin(textHeight + 2, qMax(120, available - 320)));
        column->addWidget(scroll, 1);
    } else {
        column->addSpacing(16);
        column->addWidget(message_);
    }
    column->addSpacing(24);
    column->addLayout(actions);
    if (buttons_.size() == 1)
        actions->setAlignment(Qt::AlignTrailing);
}

AlertDialog::~AlertDialog()
{
    removeScrim();
}

QPushButton *AlertDialog::button(const QString &objectName) const
{
    for (QPushButton *button : buttons_) {
        if (button->objectName() == objectName)
            return button;
    }
    return nullptr;
}

void AlertDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!scrim_ && parentWidget() && parentWidget()->window()->isVisible()) {
        QWidget *host = parentWidget()->window();
        scrim_ = new QWidget(host);
        scrim_->setObjectName(QStringLiteral("dialog-scrim"));
        scrim_->setAttribute(Qt::WA_StyledBackground);
        scrim_->setStyleSheet(QStringLiteral("background-color: %1;").arg(WidgetStyle::css(WidgetStyle::colors().scrim)));
        scrim_->setGeometry(host->rect());
        scrim_->show();
        scrim_->raise();
    }
    if (initialFocus_)
        initialFocus_->setFocus(Qt::OtherFocusReason);
}

void AlertDialog::hideEvent(QHideEvent *event)
{
    removeScrim();
    QDialog::hideEvent(event);
}

void AlertDialog::removeScrim()
{
    if (scrim_)
        scrim_->deleteLater();
    scrim_ = nullptr;
}

QCoro::Task<int> execDialog(QDialog *dialog)
{
    auto watch = std::make_unique<DialogWatch>();
    QPointer<QDialog> guard(dialog);
    DialogWatch *relay = watch.get();
    QObject::connect(dialog, &QDialog::finished, relay, &DialogWatch::settled);
    QObject::connect(dialog, &QObject::destroyed, relay, [relay] { Q_EMIT relay->settled(QDialog::Rejected); });
    dialog->open();
    const std::optional<int> result = co_await qCoro(relay, &DialogWatch::settled);
    if (guard) {
        guard->hide();
        guard->deleteLater();
    }
    co_return result.value_or(QDialog::Rejected);
}

} // namespace quillomar

#include "alert_dialog.moc"
