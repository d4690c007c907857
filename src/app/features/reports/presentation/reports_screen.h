#pragma once

#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_key.h"
#include "features/reports/domain/report_result.h"
#include "runtime/observable.h"
#include "widgets/glyph_icons.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace quillomar {

class ReportExportButton;
class ReportFilterBar;
class ReportPageFrame;
class ReportsController;

// A card of the dashboard: a header line (icon square, title and subtitle, and the trailing
// control at the far side, below the header when the line is too narrow), then the body. While
// busy a thin progress line runs along its top edge; a highlighted card stands out in the
// primary colour.
class ReportSectionCard : public QFrame {
    Q_OBJECT
public:
    ReportSectionCard(const QString &title, Glyph icon, const QString &subtitle, QWidget *trailing, QWidget *body,
                      bool busy, bool highlighted, QWidget *parent = nullptr);
    bool isBusy() const { return busy_; }
    // Shows or hides the progress line; nothing else of the card changes.
    void setBusy(bool busy);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTrailing();

    bool busy_;
    QProgressBar *progress_ = nullptr;
    QWidget *trailing_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    QWidget *header_ = nullptr;
    bool trailingBelow_ = false;
};

// The tile of one further report: its icon, title, description and a chevron; a tap opens it.
class ReportLinkTile : public QFrame {
    Q_OBJECT
public:
    ReportLinkTile(ReportKey key, std::function<void()> onTap, QWidget *parent = nullptr);
    ReportKey key() const { return key_; }
    static Glyph iconOf(ReportKey key);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ReportKey key_;
    std::function<void()> onTap_;
};

// The ranked products of the dashboard card, in two columns (first ceil(n / 2) on the left)
// when asked and there are more than five.
class TopProductsList : public QWidget {
    Q_OBJECT
public:
    TopProductsList(const std::vector<TopProduct> &products, bool byRevenue, const ReportFormatter &formatter,
                    bool twoColumns, QWidget *parent = nullptr);
    // The number of tiles in each column.
    std::vector<int> columnSizes() const { return columnSizes_; }

private:
    std::vector<int> columnSizes_;
};

// The entry page of the reports area: it owns the visit's controller (registered by the
// page's route) and shows by the catalogue's state a placeholder, a failure, that no report is
// available, or the dashboard.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget *parent = nullptr);
    ~ReportsScreen() override;

    // Records the usage event and pushes the reports page, unless it is the current page;
    // completes when the page is closed.
    static QCoro::Task<> open();

    ReportExportButton *exportButton() const { return export_; }
    ReportFilterBar *filterBar() const { return bar_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildDashboard(int contentWidth);
    // Each made as a child of the given widget (the dashboard's content).
    ReportSectionCard *topProductsCard(int contentWidth, QWidget *parent);
    ReportSectionCard *salesSummaryCard(QWidget *parent);
    QWidget *moreReports(QWidget *parent);
    // A change of one dashboard report's state: its card's progress line and the export
    // button follow it; the card's body follows the state by itself.
    void followState(ReportKey key);
    // The top-products card alone made anew (its ranking was switched).
    void rebuildTopProducts();
    void updateExport();

    std::shared_ptr<ReportsController> controller_;
    ReportPageFrame *frame_ = nullptr;
    ReportFilterBar *bar_ = nullptr;
    ReportExportButton *export_ = nullptr;
    QWidget *content_ = nullptr;
    QWidget *stale_ = nullptr;
    QPointer<ReportSectionCard> topCard_;
    QPointer<ReportSectionCard> salesCard_;
    int widthBand_ = -1;
    std::vector<ObservableSubscription> watches_;
    std::vector<ObservableSubscription> stateWatches_;
};

} // namespace quillomar
