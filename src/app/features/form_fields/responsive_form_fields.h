#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace quillomar {

// Lays fields out in equal columns: as many as the width divided by 280 (rounded down), at
// least 1 and at most the number of fields; each (width - (columns - 1) x 16) / columns wide.
// The fields flow from the start edge (right to left in right-to-left languages) in rows that
// wrap, 16 pixels apart in a row and 20 between rows. Recomputed whenever the width changes.
// The size hints give the height of the rows used at the width last laid out (before that, at
// the width of all fields in one row); holders that follow heightForWidth get the exact height
// for any width.
class ResponsiveFormLayout : public QLayout {
public:
    static constexpr int kColumnWidth = 280;
    static constexpr int kColumnGap = 16;
    static constexpr int kRowGap = 20;

    explicit ResponsiveFormLayout(QWidget *parent = nullptr);
    ~ResponsiveFormLayout() override;

    // The number of columns for a width and a number of fields (0 without fields).
    static int columnsFor(int width, int fieldCount);
    // The width of each field.
    static double fieldWidth(int width, int columns);

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;
    int hintedHeight(int fieldCount) const;
    QList<QLayoutItem *> visibleItems() const;

    QList<QLayoutItem *> items_;
    // The width of the last arrangement, 0 before the first.
    int laidOutWidth_ = 0;
};

// The responsive grid of a form (see ResponsiveFormLayout). Without children it takes no
// space. The fields it holds are its children, in the order they were added.
class ResponsiveFormFields : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveFormFields(QList<QWidget *> children = {}, QWidget *parent = nullptr);

    void addField(QWidget *field);
    QList<QWidget *> fields() const;

private:
    ResponsiveFormLayout *layout_;
};

} // namespace quillomar
