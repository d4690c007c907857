#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;
class QRectF;

namespace quillomar {

// Line icons of the dialogs, form fields and pagination bar, drawn as vector shapes on a
// 24-unit grid so that they stay sharp at every size and need no image files.
enum class Glyph {
    logout,        // a door bracket with an arrow leaving it
    cartPlus,      // a shopping cart with a plus sign
    clockLock,     // a clock with a padlock
    posTerminal,   // a point-of-sale terminal
    insights,      // a small bar chart (usage reports)
    cloudOff,      // a crossed-out cloud (online services unavailable)
    firstPage,     // a bar and a chevron pointing to it (backwards)
    chevronBack,   // a chevron pointing backwards
    chevronForward,// a chevron pointing forwards
    lastPage,      // a chevron and a bar (forwards)
    clear,         // a cross in a filled circle (remove a chip)
    expandMore,    // a chevron pointing down (drop-downs)
    calendar,      // a calendar sheet (date fields)
    warning,       // an outlined triangle with an exclamation mark
};

// Paints the glyph filling rect in colour. Backwards and forwards are left and right; pass
// mirrored for right-to-left layouts so that "backwards" points right.
void paintGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &colour, bool mirrored = false);

// The glyph as an icon (normal and disabled colours), drawn at whatever size is asked for.
QIcon glyphIcon(Glyph glyph, const QColor &colour, const QColor &disabledColour = QColor(), bool mirrored = false);

// A widget showing one glyph at a fixed square size.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyph glyph, const QColor &colour, int size, QWidget *parent = nullptr);

    Glyph glyph() const { return glyph_; }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph glyph_;
    QColor colour_;
};

} // namespace quillomar
