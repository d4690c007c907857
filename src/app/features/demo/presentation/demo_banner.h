#pragma once

#include "runtime/observable.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;

namespace quillomar {

class DemoController;
class ProgressSpinner;

// The band under the sales screen's header while a demo runs: the tour button, the message, and
// the exit and create-account actions. Takes no space without a running demo.
class DemoBanner final : public QWidget {
    Q_OBJECT
public:
    // controller: the registered demo controller when none is given.
    explicit DemoBanner(std::shared_ptr<DemoController> controller = {}, QWidget *parent = nullptr);
    ~DemoBanner() override;

    // A tour opened from this banner is showing.
    bool tourOpen() const { return tourOpen_; }
    // Opens the tour (the tour button's action); nothing while one is open.
    void showTour();

    static constexpr int kOneRowWidth = 720;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void relayout();
    void onShown();
    void exitDemo();
    void createAccount();

    std::shared_ptr<DemoController> controller_;
    ObservableSubscription sessionWatch_;
    ObservableSubscription exitingWatch_;
    QWidget *content_ = nullptr;
    QGridLayout *grid_ = nullptr;
    QPushButton *tour_ = nullptr;
    QLabel *message_ = nullptr;
    QWidget *actions_ = nullptr;
    QPushButton *exit_ = nullptr;
    ProgressSpinner *spinner_ = nullptr;
    QPushButton *createAccount_ = nullptr;
    bool tourOpen_ = false;
    bool shownOnce_ = false;
    bool oneRow_ = true;
};

} // namespace quillomar
