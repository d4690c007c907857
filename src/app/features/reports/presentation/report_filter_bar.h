#pragma once

#include "features/reports/domain/report_filters.h"
#include "features/reports/domain/report_formatter.h"
#include "features/reports/export/report_pdf.h"
#include "runtime/observable.h"
#include "widgets/date_picker.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillomar {

class ReportsController;

// The five years a custom range may be picked in: from the same month and day five years
// before today (1 March when that year has no 29 February) up to today.
DateRange reportPickableDays(QDate today);

// The custom range picker: a calendar in which the first click picks the start and the second
// the end (in either order), the picked range written above it, and cancel and apply.
class ReportRangePicker : public DatePicker {
    Q_OBJECT
public:
    ReportRangePicker(DateRange current, DateRange pickable, const ReportFormatter &formatter,
                      QWidget *context);

    // A click on a day of the calendar.
    void pick(QDate day);
    // The range picked so far.
    DateRange range() const;

private:
    void showRange();

    DateRange pickable_;
    QDate start_;
    QDate end_;
    bool awaitingEnd_ = false;
    QLabel *text_ = nullptr;
    ReportFormatter formatter_;
};

// The row of filters at the top of the dashboard and of every report page: the date presets,
// the custom range picker, the range in force and the branch menu. It keeps nothing of its
// own: it edits the controller's filters and redraws whenever they or the catalogue change.
// Without dates (the stock report) it shows no presets, only that dates do not apply.
class ReportFilterBar : public QWidget {
    Q_OBJECT
public:
    // Below this width the presets form one line that scrolls sideways.
    static constexpr int kWrapFrom = 720;

    ReportFilterBar(ReportsController &controller, bool dates, QWidget *parent = nullptr);
    ~ReportFilterBar() override;

    bool showsDates() const { return dates_; }
    // Whether the presets stand in the sideways-scrolling line (else they wrap).
    bool presetsScroll() const { return scrolling_; }
    // The range picker while it is open.
    ReportRangePicker *openPicker() const { return picker_; }

    // Opens the range picker on the current range and applies what is confirmed.
    QCoro::Task<> pickRange();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildPresets();
    QWidget *buildBranch();

    ReportsController &controller_;
    bool dates_;
    bool scrolling_ = false;
    QWidget *content_ = nullptr;
    QPointer<ReportRangePicker> picker_;
    ObservableSubscription filtersWatch_;
    ObservableSubscription catalogWatch_;
};

} // namespace quillomar
