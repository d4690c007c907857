#pragma once

#include <QPointer>
#include <QScrollArea>

namespace quillomar {

// A scroll area that asks for the whole height of its content, so a dialog grows to show it
// all when the window has room and scrolls only when it has not. Its scroll bar shows only
// when the content, laid out at the full width, is taller than the area: a scroll bar that
// appeared anyway would take width from the content, rewrap it and make it too tall after all.
// It is never narrower than its content's minimum width, with room for the scroll bar kept.
// Transparent: the surface it stands on shows through.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FittingScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The content's height at that width, so a panel laid out for a width asks for just enough.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The content's height when laid out at the area's whole inner width.
    int contentHeightAt(int width) const;
    int contentMinimumWidth() const;
    void fitScrollBar();

    QPointer<QWidget> watched_;
};

} // namespace quillomar
