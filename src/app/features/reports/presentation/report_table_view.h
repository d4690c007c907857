#pragma once

#include "features/reports/domain/report_key.h"
#include "features/reports/domain/report_result.h"
#include "features/reports/domain/report_spec.h"
#include "features/reports/domain/report_table.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace quillomar {

class ReportFormatter;
class ReportText;

// Called with the sort the user chose, or none for the server's order.
using ReportSortHandler = std::function<void(std::optional<ReportSort>)>;

// A small rounded badge under a stock row's name: nothing for ok, "Out of stock" in the error
// colours, "Low stock" in the tertiary container colours. Key "stock-level-out" / "-low".
class StockLevelBadge : public QWidget {
    Q_OBJECT
public:
    explicit StockLevelBadge(StockLevel level, QWidget *parent = nullptr);
    StockLevel level() const { return level_; }
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StockLevel level_;
};

// One header cell: the column label (bold, two lines at most) and the sort icon; a button
// named after its column, "report-header-" + key.
class ReportHeaderCell : public QAbstractButton {
    Q_OBJECT
public:
    ReportHeaderCell(const ReportColumn &column, int width, std::optional<bool> sortedAscending,
                     QWidget *parent = nullptr);
    // None when the table is not sorted by this column, else its direction.
    const std::optional<bool> &sortedAscending() const { return sorted_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString label_;
    bool numeric_;
    std::optional<bool> sorted_;
};

// The table's header line on a raised surface with rounded top corners, one cell per column in
// the given widths; a tap on a cell sorts by its column (see nextSort).
class ReportTableHeader : public QWidget {
    Q_OBJECT
public:
    ReportTableHeader(const ReportTableSpec &spec, const std::vector<double> &widths,
                      std::optional<ReportSort> sort, ReportSortHandler onSort, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One table row: its cells in the column widths, striped rows tinted, a thin line under every
// row and rounded bottom corners under the last. Cells are named "report-cell-" + key.
class ReportTableRow : public QWidget {
    Q_OBJECT
public:
    ReportTableRow(ReportKey report, const ReportTableSpec &spec, const ReportRow &row,
                   const std::vector<double> &widths, const ReportFormatter &formatter, bool striped, bool last,
                   QWidget *parent = nullptr);
    bool striped() const { return striped_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool striped_;
    bool last_;
};

// One row as a card for narrow layouts: the label and value columns on the first line, the
// stock badge where it applies, then one line per other column.
class ReportRowCard : public QWidget {
    Q_OBJECT
public:
    ReportRowCard(ReportKey report, const ReportTableSpec &spec, const ReportRow &row,
                  const ReportFormatter &formatter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The sort button of the card layout, key "report-sort-" + table title: a menu with the
// server's order and one entry per column, the current one checked with its direction.
class ReportSortMenu : public QToolButton {
    Q_OBJECT
public:
    ReportSortMenu(const ReportTableSpec &spec, std::optional<ReportSort> sort, ReportSortHandler onSort,
                   QWidget *parent = nullptr);
    QMenu *sortMenu() const { return menu_; }

private:
    QMenu *menu_;
};

} // namespace quillomar
