#pragma once

#include "utils/money.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

class QGridLayout;

namespace quillomar {

// The figures the invoice summary shows, as the invoice panel reads them from the summary
// controller.
struct InvoiceSummaryFigures {
    int itemsCount = 0;
    Money subtotal;
    Money discount;
    Money orderTax;
    Money totalBeforeTax;
    Money totalAfterTax;
    Money shipping;
    Money packing;
    Money payable;
    std::function<void()> edit;
    std::optional<QString> validationError;
    Money rewardAmount;
    // The percent of a percentage discount, as typed.
    std::optional<Money> discountPercent;
    bool showOrderTax = false;
    bool showPacking = false;
};

// One figure of the summary: an icon, the translated label over the value, an edit mark when it
// can be tapped and an information mark when it explains itself. Keyed "summary_" + label (the
// emphasised payable card "summary_" + label + "_card").
class InvoiceSummaryTile : public QFrame {
    Q_OBJECT
public:
    InvoiceSummaryTile(QString label, QString icon, QString value, std::function<void()> onTap = {},
                       std::optional<QString> information = std::nullopt, bool emphasised = false,
                       QWidget *parent = nullptr);

    // "<label>: <value>", then ", <information>" when there is one, all translated.
    QString semanticLabel() const;
    QString value() const { return value_; }
    void setValue(const QString &value);
    bool hasAction() const { return static_cast<bool>(onTap_); }

    static constexpr int kTooltipMs = 5000;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showInformation();

    QString label_;
    QString value_;
    std::function<void()> onTap_;
    std::optional<QString> information_;
};

// The foot of the invoice panel: the payable card with the adjustments button beside it (from
// 520 wide) or under it, the figure tiles, and the reason the adjustments no longer pass in the
// error colour. The tiles stand in as many equal columns of at least 176 as the width takes and
// run onto further rows, so that every tile and its texts show whole: a row scrolling sideways
// would cut the tile at its edge.
class InvoiceSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 520;
    static constexpr int kTileWidth = 176;

    explicit InvoiceSummary(InvoiceSummaryFigures figures, QWidget *parent = nullptr);

    // Shows new figures in place when they need the same tiles, marks and error line (a figure
    // changed, say); false, changing nothing, when the summary must be built anew.
    bool showFigures(InvoiceSummaryFigures figures);

    static QString _percent(Money percent);
    bool cardBesideButton() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Puts the tiles into as many columns as `width` takes.
    void placeTiles(int width);

    InvoiceSummaryFigures figures_;
    InvoiceSummaryTile *payable_ = nullptr;
    std::vector<InvoiceSummaryTile *> tiles_;
    QGridLayout *tileGrid_ = nullptr;
    int tileColumns_ = 0;
    QBoxLayout *top_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *content_ = nullptr;
};

} // namespace quillomar
