#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;
class QRectF;

namespace quillomar {

// The few icons the shell draws itself, as vector shapes on a 24-unit grid, so they stay sharp
// at every size and screen scale and need no image files.
enum class AppIcon {
    check,           // a check mark
    warningOutlined, // an outlined warning triangle with an exclamation mark
    errorOutlined,   // an outlined circle with an exclamation mark
    close,           // a cross
};

// Paints the icon filling `rect` in `colour`.
void paintAppIcon(QPainter &painter, const QRectF &rect, AppIcon icon, const QColor &colour);

// The icon as a QIcon (for buttons); drawn at whatever size the button asks for.
QIcon appIcon(AppIcon icon, const QColor &colour);

// A widget showing one icon at a fixed square size.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(AppIcon icon, const QColor &colour, int size, QWidget *parent = nullptr);

    void setIcon(AppIcon icon);
    AppIcon icon() const { return icon_; }
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppIcon icon_;
    QColor colour_;
};

} // namespace quillomar
