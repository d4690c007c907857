/*
 * Shows the controller's rows as tool buttons and lets the user drag the keyboard around. Each
 * updated signal discards the buttons and builds new ones from the controller's state, then
 * fitKeys sizes them to the box; a resize repeats only the sizing. Taps go back to the controller,
 * which may answer with another updated signal and so another rebuild. A drag moves the parent
 * widget directly and tells the controller the position only on release.
 */
#include "features/keyboard/presentation/keyboard_overlay.h"

#include "features/keyboard/keyboard_controller.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/glyph_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/soft_shadow.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

KeyboardOverlay::KeyboardOverlay(std::shared_ptr<KeyboardController> controller, QWidget *parent)
    : QFrame(parent), controller_(std::move(controller))
{
    setObjectName(QStringLiteral("keyboard-overlay"));
    // Keeps digits and letters in keyboard order when the application runs in a right-to-left
    // language.
    setLayoutDirection(Qt::LeftToRight);
    setProperty("variant", QStringLiteral("card"));
    new CardShadow(this, theme::radius::kCard, {50, QPoint(0, 6), QColor::fromRgba(theme::elevation::kKeyboardShadow)});
    // Has to exist before the first rebuild, which casts layout() to this type without a check.
    new QVBoxLayout(this);
    connect(controller_.get(), &KeyboardController::updated, this, &KeyboardOverlay::rebuild);
    // The controller may already be visible, and its earlier signal would have been missed.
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
        // Taking an item out of the layout hands it over to the caller; stretches have no widget,
        // but their items need deleting too.
        delete item;
    }
    // The old buttons are only waiting for deletion, so fitKeys must not find them here.
    keys_.clear();
    rowCount_ = 0;
    longestRow_ = 0;
    setVisible(controller_->isVisible());
    if (!controller_->isVisible())
        return;
    outer->setContentsMargins(kSideMargin, kEndMargin, kSideMargin, kEndMargin);
    // This stretch and the one after the rows centre them vertically.
    outer->addStretch(1);
    const ColorScheme &c = currentTheme().colors;
    for (const auto &row : controller_->keys()) {
        auto *line = new QWidget(this);
        auto *flow = new FlowLayout(0, 0, line);
        for (const KeyboardOverlayKey &key : row) {
            auto *button = new QToolButton(line);
            button->setObjectName(QStringLiteral("keyboard-key-") + key.name);
            // Special keys are recognised by the names the repository gives them; a renamed key
            // would be drawn as plain text.
            const bool special = key.name == u"backspace" || key.name == u"caps lock" || key.name == u"space";
            if (special) {
                if (key.name == u"space") {
                    button->setIcon(glyphIcon(Glyph::spaceBar, &ColorScheme::onSurface));
                } else {
                    button->setText(key.name == u"backspace" ? QStringLiteral("\u232B") : QStringLiteral("\u21EA"));
                }
                // The translation key for caps lock has an underscore, unlike the key's name.
                const QString spoken = key.name == u"backspace" ? QStringLiteral("backspace")
                                       : key.name == u"caps lock" ? QStringLiteral("caps_lock")
                                                                  : QStringLiteral("space");
                button->setAccessibleName(translate(spoken));
                button->setToolTip(translate(spoken));
            } else {
                button->setText(controller_->isCapsLock() && key.capsText ? *key.capsText : key.name);
            }
            const bool highlighted = key.name == u"caps lock" && controller_->isCapsLock();
            if (key.name == u"caps lock") {
                // A click toggles the button by itself, but the rebuild that follows sets the
                // checked state from the controller again.
                button->setCheckable(true);
                button->setChecked(highlighted);
            }
            // Kept as a property because fitKeys rewrites the whole style sheet at each size and
            // has to put the colours back.
            button->setProperty("keyColours", QStringLiteral("border: 1px solid %1; border-radius: 8px; background: %2; color: %3;")
                                                  .arg(c.outlineVariant.name(), highlighted ? c.primary.name() : c.surface.name(),
                                                       highlighted ? c.onPrimary.name() : c.onSurface.name()));
            // The click needs its own copy: a dismissal or a new attach replaces the controller's
            // rows while the old button may still be running its tap.
            const KeyboardOverlayKey copy = key;
            connect(button, &QToolButton::clicked, this, [this, copy] { controller_->onKeyPressed(copy); });
            flow->addWidget(button);
            keys_.push_back(button);
        }
        outer->addWidget(line);
        ++rowCount_;
        longestRow_ = std::max(longestRow_, int(row.size()));
    }
    outer->addStretch(1);
    fitKeys();
}

void KeyboardOverlay::fitKeys()
{
    // Keys of 50 with 4 of space around while the box has room; smaller keys, captions and
    // icons together when it has not, so that every row stays on one line inside the box.
    const QRect inside = contentsRect();
    // The tighter of width per key and height per row wins; the lower bound of 1 avoids dividing
    // by zero when there are no rows.
    const int room = std::min((inside.width() - 2 * kSideMargin) / std::max(1, longestRow_),
                              (inside.height() - 2 * kEndMargin) / std::max(1, rowCount_));
    // With 660 by 240 inside the margins, 11 keys and 4 rows, the room is 60 and the side is held
    // at 58: space 4, face 48, caption 26. A room of 30 gives space 2, face 24 and caption 13.
    // Below 24 keys stop shrinking.
    const int side = std::clamp(room, 24, 58);
    const int space = side >= 40 ? 4 : 2;
    // The last 2 is the one-pixel border on both sides.
    const int face = side - 2 * space - 2;
    const int caption = std::min(26, face * 11 / 20);
    for (QToolButton *button : keys_) {
        if (!button)
            continue;
        button->setStyleSheet(QStringLiteral("QToolButton { margin: %1px; padding: 0px; font-size: %2px; %3 }")
                                  .arg(space)
                                  .arg(caption)
                                  .arg(button->property("keyColours").toString()));
        // Polished now: the application's style sheet gives tool buttons a minimum size and an
        // icon size of its own when it is applied, which must not undo the key's.
        button->ensurePolished();
        button->setIconSize(QSize(caption, caption));
        button->setFixedSize(side, side);
    }
}

void KeyboardOverlay::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitKeys();
}

void KeyboardOverlay::mousePressEvent(QMouseEvent *event)
{
    // Buttons take the presses on keys, so a drag starts from the space around them. What moves is
    // the parent, and only if it has a parent of its own to move within.
    QWidget *box = parentWidget();
    if (event->button() == Qt::LeftButton && box && box->parentWidget()) {
        dragging_ = true;
        // The distance from the box's position to the pointer stays fixed during the drag: grabbed
        // at (500, 400) with the box at (300, 350) it is (200, 50), so a pointer at (520, 410)
        // puts the box at (320, 360).
        grab_ = event->globalPosition().toPoint() - box->pos();
    }
    QFrame::mousePressEvent(event);
}

void KeyboardOverlay::mouseMoveEvent(QMouseEvent *event)
{
    // The controller is not told yet, since each report would rebuild all the keys.
    if (dragging_ && parentWidget())
        parentWidget()->move(event->globalPosition().toPoint() - grab_);
    QFrame::mouseMoveEvent(event);
}

void KeyboardOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_ && parentWidget()) {
        // Cleared before the report, which emits updated and rebuilds the keys within this call.
        dragging_ = false;
        const QPoint drop = event->globalPosition().toPoint() - grab_;
        controller_->updateKeyboardPosition(drop.x(), drop.y());
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace quillomar
