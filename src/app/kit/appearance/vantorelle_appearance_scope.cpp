/*
 * Wraps a page in a layout without margins and carries the theme that widgets below it find by
 * walking up their parents. A new theme is announced by a StyleChange event, on which a widget can
 * look the theme up again.
 */
#include "kit/appearance/vantorelle_appearance_scope.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

namespace quillomar {

VantorelleAppearanceScope::VantorelleAppearanceScope(VantorelleTheme theme, QWidget *page, QWidget *parent)
    : QWidget(parent), theme_(std::move(theme)), page_(page)
{
    setObjectName(QStringLiteral("vantorelle-appearance-scope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (page_)
        layout->addWidget(page_);
}

void VantorelleAppearanceScope::setTheme(const VantorelleTheme &theme)
{
    const VantorelleTheme old = theme_;
    // The new theme is stored before the events go out, since a handler that calls maybeOf during
    // the loop must already find it.
    theme_ = theme;
    if (!updateShouldNotify(old))
        return;
    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children) {
        QEvent change(QEvent::StyleChange);
        QApplication::sendEvent(child, &change);
        child->update();
    }
}

VantorelleTheme VantorelleAppearanceScope::maybeOf(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (const auto *scope = qobject_cast<const VantorelleAppearanceScope *>(w))
            return scope->theme();
    }
    return VantorelleTheme{};
}

} // namespace quillomar
