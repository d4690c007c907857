#pragma once

#include "widgets/glyph_icons.h"

#include <QWidget>

class QVariantAnimation;

namespace quillomar {

// A small indeterminate progress indicator: an arc turning round while shown.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    ProgressSpinner(int size, GlyphColour colour, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    GlyphColour colour_;
    QVariantAnimation *turn_ = nullptr;
    int angle_ = 0;
};

} // namespace quillomar
