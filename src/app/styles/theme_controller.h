#pragma once

#include "styles/app_theme.h"

#include <QObject>

#include <functional>

class QWidget;

namespace quillomar {

// Holds the theme the interface is drawn with. The root registers one in the ServiceRegistry;
// controls read their colours from it while they paint, and the few that bake colours into
// style sheets or icons restyle themselves when it changes (see followTheme).
class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(QObject *parent = nullptr);

    const AppThemeData &theme() const { return *theme_; }

    // Makes the theme the application's (palette, font, style sheet for the current layout
    // direction) and tells every follower. Applying the same theme again re-applies the style
    // sheet, which picks up a changed layout direction.
    void setTheme(const AppThemeData &theme);

Q_SIGNALS:
    void themeChanged();

private:
    const AppThemeData *theme_;
};

// The theme of the registered controller, or the light theme when none is registered (before
// the root exists, and in tests of single controls).
const AppThemeData &currentTheme();

// Runs restyle now and again after every theme change, for as long as widget lives.
void followTheme(QWidget *widget, std::function<void()> restyle);

} // namespace quillomar
