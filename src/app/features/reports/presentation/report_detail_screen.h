#pragma once

#include "features/reports/domain/report_key.h"
#include "features/reports/domain/report_table.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class ReportExportButton;
class ReportFilterBar;
class ReportPageFrame;
class ReportResult;
class ReportsController;

// The page of one report: the filter bar, the key figures, the sales charts for the sales
// summary, and the report's tables (a sortable table from 720 wide, else one card per row).
// While it is shown its report counts as watched, so the controller keeps it loaded.
class ReportDetailScreen : public QWidget {
    Q_OBJECT
public:
    // Below this content width the tables become cards.
    static constexpr int kTableFrom = 720;

    explicit ReportDetailScreen(ReportKey key, QWidget *parent = nullptr);
    ~ReportDetailScreen() override;

    // Records the usage event with the key's name and pushes the page (also over a page of the
    // same report); completes when the page is closed.
    static QCoro::Task<> open(ReportKey key);

    ReportKey key() const { return key_; }
    // The top-products ranking this page shows (its own, apart from the dashboard's).
    bool byRevenue() const { return byRevenue_; }
    void setByRevenue(bool byRevenue);
    // The positions in the ReportSpec's table list of the tables shown, in order.
    std::vector<int> shownTables() const;
    ReportExportButton *exportButton() const { return export_; }
    ReportFilterBar *filterBar() const { return bar_; }
    // Rows are built a batch at a time as the page nears their end; rows still waiting.
    static constexpr int kRowBatch = 40;
    std::size_t pendingRows() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Rows of one table or card list not built yet: made on demand into their column.
    struct LazyRows {
        QPointer<QVBoxLayout> into;
        std::function<QWidget *(std::size_t)> make;
        std::size_t next = 0;
        std::size_t count = 0;
    };

    void rebuild();
    // Appends the next batches while the end of the built rows is within reach of the view.
    void buildMoreRows();
    QWidget *buildContent(int contentWidth);
    QWidget *buildTable(int index, const ReportResult &result, int contentWidth);
    void updateExport();

    ReportKey key_;
    std::shared_ptr<ReportsController> controller_;
    ReportPageFrame *frame_ = nullptr;
    ReportFilterBar *bar_ = nullptr;
    ReportExportButton *export_ = nullptr;
    QWidget *content_ = nullptr;
    std::vector<LazyRows> lazyRows_;
    bool byRevenue_ = false;
    // The sort the user chose for each table, by its position in the ReportSpec; none keeps the server's order.
    std::map<int, std::optional<ReportSort>> sorts_;
    // The sideways scroll position of each table that is wider than the page.
    std::map<int, int> stripPositions_;
    int builtWidth_ = -1;
    bool relayoutPending_ = false;
    bool narrow_ = false;
    ObservableSubscription catalogWatch_;
    ObservableSubscription stateWatch_;
};

} // namespace quillomar
