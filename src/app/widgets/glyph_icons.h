#pragma once

#include "styles/app_theme.h"

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;
class QRectF;

namespace quillomar {

// The interface's one icon set: line icons drawn as vector shapes on a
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
    check,         // a check mark
    close,         // a cross
    error,         // an outlined circle with an exclamation mark
    receipt,       // a till slip with a torn lower edge and printed lines
    print,         // a printer with a sheet coming out
    returnItem,    // an arrow turning back (returns)
    selectAll,     // a ticked box over a second box
    add,           // a plus sign
    remove,        // a minus sign
    wallet,        // a wallet with its clasp
    banknotes,     // a banknote with a coin-like circle in the middle
    creditCard,    // a card with its magnetic stripe
    splitPayment,  // one arrow splitting into two
    pause,         // two upright bars
    playList,      // lines of a list with a play triangle
    save,          // a floppy disk
    deleteBin,     // a waste bin with its lid
    backspace,     // a key pointing backwards with a cross in it
    refresh,       // a circular arrow
    quote,         // a speech sheet with quotation marks
    moreVert,      // three dots one above the other (overflow menus)
    keyboard,      // a keyboard with keys and a space bar
    fullscreen,    // four corners pointing outwards
    fullscreenExit,// four corners pointing inwards
    sync,          // two arrows chasing each other round a circle
    translate,     // a speech card with a letter and a character (languages)
    locationPin,   // a map pin
    storefront,    // a shop front with an awning
    schedule,      // a clock face
    deleteForever, // a bin with a cross
    history,       // a clock face with its hands (recent transactions)
    search,        // a magnifying glass
    edit,          // a pencil
    deleteOutline, // an outlined bin
    cloudDownload, // a cloud with an arrow pointing down
    editNote,      // a sheet with lines and a pencil
    dateRange,     // a calendar sheet with a span of days marked
    share,         // three joined dots (share a file)
    star,          // a filled five-pointed star (a highlighted figure)
    lock,          // a padlock
    arrowUpward,   // an arrow pointing up (ascending order)
    arrowDownward, // an arrow pointing down (descending order)
    unfoldMore,    // two chevrons pointing apart, up and down (no order chosen)
    sort,          // three lines shortening downwards (order menu)
    info,          // an outlined circle with an i
    cartRemove,    // a shopping cart with a minus sign
    login,         // an arrow entering a door bracket
    calendarOff,   // a crossed-out calendar sheet
    qrScanner,     // four corner brackets round a scan line (point the camera here)
    cameraOff,     // a crossed-out camera
    noPhotography, // a camera in a crossed-out circle (camera access refused)
    flashOn,       // a lightning bolt
    flashOff,      // a crossed-out lightning bolt
    addBox,        // a plus sign in a rounded square (add a product)
    addCircle,     // a plus sign in a circle (add to the cart)
    block,         // a crossed circle (cannot be added)
    tag,           // a price tag with its hole
    inventory,     // a storage box with its lid and handle
    filterOff,     // a crossed-out funnel (clear the filters)
    description,   // a sheet with lines of text (a page to preview)
    visibility,    // an open eye (show the hidden text)
    visibilityOff, // a crossed-out eye (hide the text again)
    language,      // a globe with its meridian and parallels
    play,          // a filled triangle pointing forwards
    spaceBar,      // a bracket open at the top (the space key)
    numbers,       // a number sign (a count)
    sum,           // a capital sigma (a sum)
    percent,       // a percent sign
    localShipping, // a delivery truck
    equals,        // two level bars (a total)
};

// The colour of a glyph: a role of the theme in use, looked up each time the glyph is painted
// (so it follows a switch between light and dark), or a fixed colour.
struct GlyphColour {
    QColor ColorScheme::*role = nullptr;
    QColor fixed;

    GlyphColour() = default;
    GlyphColour(QColor ColorScheme::*themeRole) : role(themeRole) {}
    GlyphColour(const QColor &colour) : fixed(colour) {}
    GlyphColour(Qt::GlobalColor colour) : fixed(colour) {}
};

// Paints the glyph filling rect in colour. Backwards and forwards are left and right; pass
// mirrored for right-to-left layouts so that "backwards" points right.
void paintGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &colour, bool mirrored = false);

// The glyph as an icon, drawn at whatever size is asked for. Disabled, it takes disabledColour,
// or when that is empty the on-surface colour (the colour itself when fixed) at the disabled
// opacity.
QIcon glyphIcon(Glyph glyph, GlyphColour colour, GlyphColour disabledColour = {}, bool mirrored = false);

// A widget showing one glyph at a fixed square size.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyph glyph, GlyphColour colour, int size, QWidget *parent = nullptr);

    Glyph glyph() const { return glyph_; }
    void setGlyph(Glyph glyph);
    // The colour it paints with now.
    QColor colour() const;
    void setColour(GlyphColour colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph glyph_;
    GlyphColour colour_;
};

} // namespace quillomar
