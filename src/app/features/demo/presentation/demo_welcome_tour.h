#pragma once

#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace quillomar {

// One step of the welcome tour.
struct DemoTourStep {
    const char *id;
    Glyph icon;
    const char *titleKey;
    const char *bodyKey;
};
const std::array<DemoTourStep, 5> &demoTourSteps();

// How the tour closed; a tour dismissed in any other way has none.
enum class DemoTourResult { finished, skipped, createAccount };

// The five-step welcome tour of a demo business, a modal dialog over the calling screen.
class DemoWelcomeTour final : public OverlayDialog {
    Q_OBJECT
public:
    explicit DemoWelcomeTour(QWidget *context);

    // Opens the tour over the window of context and answers how it closed.
    static QCoro::Task<std::optional<DemoTourResult>> show(QWidget *context);
    // The result of a dialog answer (none for a dismissal).
    static std::optional<DemoTourResult> resultOf(int code);

    int step() const { return step_; }
    int travel() const { return travel_; }

    void go(int index);
    void next();
    void back();
    // The end of a horizontal drag with its velocity in logical pixels per second.
    void onSwipe(double velocity);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void redraw();
    void closeWith(DemoTourResult result);

    void animateStep();

    // Where and when a horizontal drag began (drag time from the monotonic clock, in ms).
    std::optional<QPointF> dragStart_;
    qint64 dragStartMs_ = 0;
    int step_ = 0;
    int travel_ = 1;
    QWidget *header_ = nullptr;
    GlyphView *icon_ = nullptr;
    QWidget *iconCircle_ = nullptr;
    QWidget *texts_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *body_ = nullptr;
    QLabel *progressText_ = nullptr;
    QWidget *marks_ = nullptr;
    QPushButton *createAccount_ = nullptr;
    QPushButton *back_ = nullptr;
    QWidget *backSpace_ = nullptr;
    QPushButton *next_ = nullptr;
    QPushButton *done_ = nullptr;
};

} // namespace quillomar
