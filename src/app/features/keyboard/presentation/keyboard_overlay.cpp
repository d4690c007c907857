#include "features/keyboard/presentation/keyboard_overlay.h"

#include "features/keyboard/keyboard_controller.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/flow_layout.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

KeyboardOverlay::KeyboardOverlay(std::shared_ptr<KeyboardController> controller, QWidget *parent)
    : QFrame(parent), controller_(std::move(controller))
{
    setObjectName(QStringLiteral("keyboard-overlay"));
    setLayoutDirection(Qt::LeftToRight);
    setProperty("variant", QStringLiteral("card"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(50);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor::fromRgba(0x661E2553));
    setGraphicsEffect(shadow);
    new QVBoxLayout(this);
    connect(controller_.get(), &KeyboardController::updated, this, &KeyboardOverlay::rebuild);
    rebuild();
}

void KeyboardOverlay::rebuild()
{
    auto *outer = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = outer->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the keyboard at once; deleted later, since its own tap may be running.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    setVisible(controller_->isVisible());
    if (!controller_->isVisible())
        return;
    outer->setContentsMargins(24, 8, 24, 8);
    outer->addStretch(1);
    const ColorScheme &c = currentTheme().colors;
    for (const auto &row : controller_->keys()) {
        auto *line = new QWidget(this);
        auto *flow = new FlowLayout(0, 0, line);
        for (const KeyboardOverlayKey &key : row) {
            auto *button = new QToolButton(line);
            button->setObjectName(QStringLiteral("keyboard-key-") + key.name);
            button->setFixedSize(58, 58); // 50 and 4 of space around
            const bool special = key.name == u"backspace" || key.name == u"caps lock" || key.name == u"space";
            QFont font = button->font();
            if (special) {
                if (key.name == u"space") {
                    // A space bar mark: a bracket open at the top.
                    QPixmap mark(52, 52);
                    mark.setDevicePixelRatio(2);
                    mark.fill(Qt::transparent);
                    QPainter painter(&mark);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(QPen(c.onSurface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    painter.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(4, 18), QPointF(22, 18), QPointF(22, 12)}));
                    painter.end();
                    button->setIcon(QIcon(mark));
                    button->setIconSize(QSize(26, 26));
                } else {
                    button->setText(key.name == u"backspace" ? QStringLiteral("\u232B") : QStringLiteral("\u21EA"));
                }
                font.setPixelSize(26);
                const QString spoken = key.name == u"backspace" ? QStringLiteral("backspace")
                                       : key.name == u"caps lock" ? QStringLiteral("caps_lock")
                                                                  : QStringLiteral("space");
                button->setAccessibleName(translate(spoken));
                button->setToolTip(translate(spoken));
            } else {
                button->setText(controller_->isCapsLock() && key.capsText ? *key.capsText : key.name);
                font.setPixelSize(26);
            }
            button->setFont(font);
            const bool highlighted = key.name == u"caps lock" && controller_->isCapsLock();
            if (key.name == u"caps lock") {
                button->setCheckable(true);
                button->setChecked(highlighted);
            }
            button->setStyleSheet(QStringLiteral("QToolButton { margin: 4px; border: 1px solid %1; border-radius: 8px; "
                                                 "background: %2; color: %3; }")
                                      .arg(c.outlineVariant.name(), highlighted ? c.primary.name() : c.surface.name(),
                                           highlighted ? c.onPrimary.name() : c.onSurface.name()));
            const KeyboardOverlayKey copy = key;
            connect(button, &QToolButton::clicked, this, [this, copy] { controller_->onKeyPressed(copy); });
            flow->addWidget(button);
        }
        outer->addWidget(line);
    }
    outer->addStretch(1);
}

void KeyboardOverlay::mousePressEvent(QMouseEvent *event)
{
    QWidget *box = parentWidget();
    if (event->button() == Qt::LeftButton && box && box->parentWidget()) {
        dragging_ = true;
        grab_ = event->globalPosition().toPoint() - box->pos();
    }
    QFrame::mousePressEvent(event);
}

void KeyboardOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_ && parentWidget())
        parentWidget()->move(event->globalPosition().toPoint() - grab_);
    QFrame::mouseMoveEvent(event);
}

void KeyboardOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_ && parentWidget()) {
        dragging_ = false;
        const QPoint drop = event->globalPosition().toPoint() - grab_;
        controller_->updateKeyboardPosition(drop.x(), drop.y());
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace quillomar
