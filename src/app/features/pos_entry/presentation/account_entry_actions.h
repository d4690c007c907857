#pragma once

#include <QWidget>

class QPushButton;

namespace quillomar {

// The account entry actions under the sign-in form: try the demonstration (and create an
// account, which joins here with sign-up).
class AccountEntryActions final : public QWidget {
    Q_OBJECT
public:
    explicit AccountEntryActions(QWidget *parent = nullptr);

    bool demoStarting() const { return demoStarting_; }
    QPushButton *tryDemoButton() const { return tryDemo_; }

private:
    void tryDemo();
    void demoUnavailable();
    void redraw();

    QPushButton *tryDemo_ = nullptr;
    QWidget *spinner_ = nullptr;
    bool demoStarting_ = false;
};

} // namespace quillomar
