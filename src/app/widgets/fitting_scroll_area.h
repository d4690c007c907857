#pragma once

#include <QScrollArea>

namespace quillomar {

// A scroll area that asks for the whole height of its content, so a dialog grows to show it
// all when the window has room and scrolls only when it has not. Transparent: the surface it
// stands on shows through.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The content's height at that width, so a panel laid out for a width asks for just enough.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

} // namespace quillomar
