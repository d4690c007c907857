#pragma once

#include <QPushButton>

namespace quillomar {

// A push button whose icon and text stand together in its middle, the icon first in the reading
// direction. The styled push button places them apart in right-to-left layouts when the button
// is wider than its content (the text at one edge, the icon near the middle).
class CentredIconButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillomar
