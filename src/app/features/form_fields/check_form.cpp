/*
 * Paints an on/off switch by hand and puts it at the end of a titled row. The checked state lives
 * in the button alone: value() reads it, setValue() writes it, and the painting takes colours,
 * thumb size and side from it. A click on the switch and a release elsewhere on the row both end
 * in the button's clicked signal, the one way to onChanged_.
 */
#include "features/form_fields/check_form.h"

#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace quillomar {

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const
{
    return QSize(60, widget_metrics::kMinTapTarget);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    const WidgetColors &c = WidgetStyle::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF((width() - 52) / 2.0, (height() - 32) / 2.0), QSizeF(52, 32));
    const bool on = isChecked();
    const bool rtl = isRightToLeft();
    qreal opacity = isEnabled() ? 1.0 : 0.38;
    p.setOpacity(opacity);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
    } else {
        p.setPen(QPen(c.outline, 2));
        p.setBrush(c.surface);
    }
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), 15, 15);
    const qreal radius = on ? 12 : 8;
    // True when the thumb belongs at the right. In a 60-wide button the track runs from 4 to 56,
    // so left-to-right the centre is at 40 when on and 20 when off; right-to-left swaps them.
    const bool atEnd = on != rtl;
    const QPointF centre(atEnd ? track.right() - 16 : track.left() + 16, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(on ? c.onPrimary : c.outline);
    p.drawEllipse(centre, radius, radius);
    // The ring's line runs 3 pixels outside the track and half its pen adds 1, which uses up the 4
    // pixels that the hinted width leaves on each side.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.primary, 2));
        p.drawRoundedRect(track.adjusted(-3, -3, 3, 3), 18, 18);
    }
}

CheckForm::CheckForm(QString title, bool value, std::function<void(bool)> onChanged, QString key, QWidget *parent)
    : QWidget(parent), title_(std::move(title)), onChanged_(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(16);
    label_ = new QLabel(translate(title_), this);
    label_->setObjectName(QStringLiteral("check-title"));
    label_->setWordWrap(true);
    label_->setFont(WidgetStyle::font(widget_metrics::kBodyLarge));
    followTheme(label_, [label = label_] {
        WidgetStyle::setTextColour(label, WidgetStyle::colors().onSurface);
    });
    row->addWidget(label_, 1);
    switch_ = new SwitchButton(this);
    if (!key.isEmpty())
        switch_->setObjectName(key);
    switch_->setChecked(value);
    switch_->setAccessibleName(translate(title_));
    row->addWidget(switch_);
    // clicked comes from the user or click(), not from setChecked(), so a value set by the owner
    // is not echoed back to it.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        if (onChanged_)
            onChanged_(checked);
    });
    setMinimumHeight(widget_metrics::kMinTapTarget + 8);
}

void CheckForm::setValue(bool value)
{
    switch_->setChecked(value);
}

bool CheckForm::value() const
{
    return switch_->isChecked();
}

void CheckForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // title_ still holds the untranslated key, so it can be translated again.
        label_->setText(translate(title_));
        switch_->setAccessibleName(translate(title_));
    }
    QWidget::changeEvent(event);
}

// A release on the switch itself is taken by the button, so the row does not toggle it a second
// time. Letting go outside the row changes nothing.
void CheckForm::mouseReleaseEvent(QMouseEvent *event)
{
    // The whole row toggles, as a list tile with a switch does.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && switch_->isEnabled())
        switch_->click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace quillomar
