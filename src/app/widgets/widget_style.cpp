/*
 * Turns the current theme's colours and the application font into style sheets, palettes and fonts
 * for widgets. A style sheet holds its colours as text, so it keeps the old theme's until it is
 * built again: the divider does this through followTheme, the other helpers leave it to their
 * caller. Strip heights work apart from this, through an event filter that measures the content
 * again after layout changes.
 */
#include "widgets/widget_style.h"

#include <QLabel>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "styles/theme_controller.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace quillomar {

const WidgetColors &WidgetStyle::colors()
{
    return currentTheme().colors;
}

QString WidgetStyle::css(const QColor &colour)
{
    // Alpha goes out as 0 to 255, not as a fraction: black at alpha 128 gives "rgba(0, 0, 0,
    // 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QColor WidgetStyle::withOpacity(const QColor &colour, double opacity)
{
    QColor c = colour;
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 becomes 0.25.
    c.setAlphaF(colour.alphaF() * opacity);
    return c;
}

QFont WidgetStyle::font(int pixelSize, int weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

void WidgetStyle::setFont(QWidget *widget, int pixelSize, int weight)
{
    widget->setFont(font(pixelSize, weight));
}

QLabel *WidgetStyle::label(const QString &text, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setFont(label, pixelSize, weight);
    return label;
}

void WidgetStyle::setTextColour(QWidget *widget, const QColor &colour, bool clearBackground)
{
    // Replaces the whole style sheet the widget had, so rules set on it earlier are lost.
    widget->setStyleSheet((clearBackground ? QStringLiteral("color: %1; background: transparent;") : QStringLiteral("color: %1;"))
                              .arg(css(colour)));
}

void WidgetStyle::setTextPalette(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void WidgetStyle::styleMenu(QWidget *menu)
{
    const WidgetColors &c = colors();
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 4px; }"
                                       "QMenu::item { min-height: 48px; padding: 0 24px 0 12px; }"
                                       "QMenu::item:selected { background: %3; }"
                                       "QMenu::icon { padding-left: 12px; }")
                            .arg(css(c.surface), css(c.outlineVariant), css(c.secondaryContainer)));
}

QFrame *WidgetStyle::divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    // The lambda reads colors() each time it runs; a colour captured here would stay that of the
    // old theme.
    followTheme(line, [line] { line->setStyleSheet(QStringLiteral("background-color: %1;").arg(css(colors().outlineVariant))); });
    return line;
}

void WidgetStyle::makeTransparent(QScrollArea *scroll)
{
    // Only the viewport and its direct child (the content): a wider selector reaches the scroll
    // bars too, which then lose their groove and draw as a bare bracket.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QWidget#qt_scrollarea_viewport { background: transparent; }"
                                         " QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"));
}

namespace {

// Keeps a strip's height fixed to its content. The strip is its parent and deletes it, so the
// plain pointer stays valid while events arrive.
class StripHeight final : public QObject {
public:
    explicit StripHeight(QScrollArea *strip) : QObject(strip), strip_(strip)
    {
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->installEventFilter(this);
        // Only the content present now is watched, so set the strip's widget before creating this.
        if (QWidget *content = strip->widget())
            content->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            // After the event, once the content's layout has taken its new size hints.
            if (!pending_) {
                // A burst of events leads to one measurement: the flag holds back further timers
                // until the queued one has run.
                pending_ = true;
                QTimer::singleShot(0, this, [this] {
                    pending_ = false;
                    fit();
                });
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QWidget *content = strip_->widget();
        if (!content)
            return;
        const int frame = 2 * strip_->frameWidth();
        const bool overflows = content->minimumSizeHint().width() > strip_->width() - frame;
        // With a 1-pixel frame, a 400-pixel strip offers 398. Content needing 450 overflows, so a
        // 12-pixel bar is added: content 56 high gives 56 + 2 + 12 = 70.
        const int bar = overflows ? strip_->horizontalScrollBar()->sizeHint().height() : 0;
        const int height = content->sizeHint().height() + frame + bar;
        // A new height resizes the strip, which the filter answers with another fit; skipping an
        // unchanged height lets that settle.
        if (strip_->minimumHeight() != height || strip_->maximumHeight() != height)
            strip_->setFixedHeight(height);
    }

    QScrollArea *strip_;
    bool pending_ = false;
};

} // namespace

void WidgetStyle::fitHeightToContent(QScrollArea *strip)
{
    // Call once per strip, since each call adds another filter.
    new StripHeight(strip);
}

} // namespace quillomar
