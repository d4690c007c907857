#pragma once

#include "kit/appearance/vantorelle_theme.h"

#include <QWidget>

namespace quillomar {

// Holds one kit theme above a kit page: the page fills the scope, and the page's widgets read
// the nearest scope's theme (maybeOf). Changing the theme tells the widgets inside through a
// StyleChange event, so that they repaint with it.
class VantorelleAppearanceScope : public QWidget {
    Q_OBJECT
public:
    VantorelleAppearanceScope(VantorelleTheme theme, QWidget *page, QWidget *parent = nullptr);

    const VantorelleTheme &theme() const { return theme_; }
    void setTheme(const VantorelleTheme &theme);
    QWidget *page() const { return page_; }

    // The theme of the nearest scope above (or at) the widget; the default theme without one.
    static VantorelleTheme maybeOf(const QWidget *context);
    // Whether widgets under a scope that held old must be told of this one's theme.
    bool updateShouldNotify(const VantorelleTheme &old) const { return !(old == theme_); }

private:
    VantorelleTheme theme_;
    QWidget *page_;
};

} // namespace quillomar
