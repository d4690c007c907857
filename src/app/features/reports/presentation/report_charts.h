#pragma once

#include "features/reports/domain/report_chart_bars.h"
#include "features/reports/domain/report_formatter.h"

#include <QWidget>

#include <vector>

class QBoxLayout;

namespace quillomar {

class ReportsController;
class ReportResult;

// The plot of a bar chart with its value axis and the labels under the bars. Every measure is
// worked out from the widget's width, so that tests can ask for it.
class ReportBarPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlotHeight = 170;

    ReportBarPlot(std::vector<ChartBar> bars, ReportFormatter formatter, QWidget *parent = nullptr);

    double axisTop() const { return top_; }
    int bestIndex() const { return best_; }
    // The best bar when its value is above 0, else -1.
    int calloutIndex() const;
    // top, top / 2 and 0 in the compact form.
    QStringList axisLabels() const;
    int axisWidth() const;
    // The plot's rectangle in the widget, and one bar's.
    QRectF plotRect() const;
    QRectF barRect(int index) const;
    // Every k-th label from the first: the others are empty.
    int labelStep() const;
    QStringList shownLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeBars();
    QFont labelFont() const;
    int labelRowHeight() const;

    std::vector<ChartBar> bars_;
    ReportFormatter formatter_;
    double top_;
    int best_;
    std::vector<QWidget *> barTips_;
};

// A titled bar chart: the plot, then the call-out of the best bar (a star and its caption and
// value) when that bar is above 0. Announced as one node named after the title, whose value is
// the call-out.
class ReportBarChart : public QWidget {
    Q_OBJECT
public:
    ReportBarChart(QString title, std::vector<ChartBar> bars, ReportFormatter formatter, QString calloutLabel,
                   QWidget *parent = nullptr);

    const QString &title() const { return title_; }
    ReportBarPlot *plot() const { return plot_; }
    // label + ": " + caption + " · " + money; empty without a call-out.
    const QString &calloutText() const { return calloutText_; }

private:
    QString title_;
    ReportBarPlot *plot_;
    QString calloutText_;
};

// The box standing in for a chart without anything to draw: 120 high, the message centred.
class ReportNoChart : public QWidget {
    Q_OBJECT
public:
    explicit ReportNoChart(QString message, QWidget *parent = nullptr);
    const QString &message() const { return message_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString message_;
};

// The two charts of a sales summary, sales by day and by hour, each under its title: side by
// side from 880 pixels of width, stacked below that.
class SalesCharts : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 880;

    SalesCharts(const ReportsController &controller, const ReportResult &result, QWidget *parent = nullptr);
    SalesCharts(const ReportFormatter &formatter, const ReportResult &result, QWidget *parent = nullptr);

    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *section(const QString &titleKey, QWidget *chart);
    QBoxLayout *layout_;
};

} // namespace quillomar
