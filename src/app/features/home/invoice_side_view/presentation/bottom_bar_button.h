#pragma once

#include "features/home/invoice_side_view/presentation/action_label_layout.h"
#include "widgets/glyph_icons.h"

#include <QAbstractButton>

class QLabel;

namespace quillomar {

class ProgressSpinner;

// One checkout button: an icon (a spinner while busy) beside or above a centred label that
// wraps after whole words, in the colours given, laid out as its group's ActionLabelLayout
// says. It can be pressed only while enabled and not busy.
class BottomBarButton : public QAbstractButton {
    Q_OBJECT
public:
    // A colour of the theme in use, read at every paint so that it follows light and dark.
    using ColourOf = QColor (*)(const ColorScheme &);

    BottomBarButton(const QString &label, Glyph icon, ColourOf background, ColourOf foreground,
                    QWidget *parent = nullptr);

    void setLayoutSpec(const ActionLabelLayout &layout);
    const ActionLabelLayout &layoutSpec() const { return layout_; }
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // Enabled as the panel's rule says; pressing also needs "not busy".
    void setActionEnabled(bool enabled);
    bool isActionEnabled() const { return actionEnabled_; }
    QLabel *labelWidget() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void relayout();

    ActionLabelLayout layout_;
    ColourOf background_;
    ColourOf foreground_;
    QLabel *label_ = nullptr;
    // Holds the icon and the spinner in one place, whichever shows.
    QWidget *iconBox_ = nullptr;
    GlyphView *icon_ = nullptr;
    ProgressSpinner *spinner_ = nullptr;
    bool busy_ = false;
    bool actionEnabled_ = true;
};

} // namespace quillomar
