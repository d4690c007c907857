#pragma once

#include "features/reports/domain/report_key.h"
#include "widgets/glyph_icons.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillomar {

// The moves of the reports area that only the navigator can make; the composition root
// registers them. Without them the reports cannot be opened.
struct ReportRoutes {
    // The reports page, and the page of one report.
    static inline const QString dashboard = QStringLiteral("/reports");
    static QString page(ReportKey key) { return dashboard + QLatin1Char('/') + key.wire(); }

    // Pushes the named route over the current screen and gives the new screen.
    std::function<QWidget *(const QString &)> push;
    // The name of the route on top.
    std::function<QString()> current;
    // Removes the top route; false when it is the last one.
    std::function<bool()> back;
};

// Completes when the page is gone (at once when it is gone already).
QCoro::Task<> reportPageClosed(QPointer<QWidget> page);

// The side margin of a report page of width W: 24 from 720 up, else 16, widened so that the
// content is never wider than 1320, or than `widest` where the page holds a table that wide
// (its columns then stand whole in a wide window), and stays centred.
int reportPageMargin(int width, int widest = 0);
// The width left for the content between both margins.
inline int reportContentWidth(int width, int widest = 0) { return width - 2 * reportPageMargin(width, widest); }

// The frame shared by the reports page and the report pages: an app bar (back, title, actions)
// over a vertically scrolling body whose column keeps the page margins.
class ReportPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageFrame(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    // Adds an action at the far side of the app bar, after the ones added before.
    void addAction(QWidget *action);
    // An icon button of the app bar, its tooltip the translation of tooltipKey.
    QToolButton *addIconAction(Glyph glyph, const QString &tooltipKey, const QString &key);
    // The column inside the scrolling body.
    QVBoxLayout *column() const { return column_; }
    QWidget *body() const { return body_; }
    QScrollArea *scroll() const { return scroll_; }
    // The width the page lays its content out in (the viewport's width).
    int pageWidth() const;
    int contentWidth() const { return reportContentWidth(pageWidth(), widest_); }
    // The widest content the page holds (a wide table's least width): the content may grow
    // past the usual cap up to it where the window has the room.
    void setWidestContent(int widest);

Q_SIGNALS:
    // The page's width changed; the content width may have too.
    void widthChanged(int contentWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMargins();

    void retranslate();

    int widest_ = 0;

    QLabel *title_ = nullptr;
    QToolButton *back_ = nullptr;
    // The icon actions and the keys of their tooltips.
    std::vector<std::pair<QToolButton *, QString>> tooltips_;
    QHBoxLayout *actions_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QWidget *body_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    int laidOutWidth_ = -1;
};

} // namespace quillomar
