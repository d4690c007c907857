#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace quillomar {

class BusySpinner;

// The ways in besides signing in, under the sign-in form of "/entry" and "/login": create an
// account ("/sign-up" over the current screen) or try the demonstration.
class AccountEntryActions : public QWidget {
    Q_OBJECT
public:
    // From this width the two buttons stand side by side.
    static constexpr int kSideBySideWidth = 420;

    explicit AccountEntryActions(QWidget *parent = nullptr);

    bool demoStarting() const { return demoStarting_; }
    bool sideBySide() const { return sideBySide_; }
    QPushButton *createAccountButton() const { return create_; }
    QPushButton *tryDemoButton() const { return demo_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createAccount();
    void tryDemo();
    void demoUnavailable();
    void setDemoStarting(bool starting);
    void retranslate();

    QLabel *newHere_ = nullptr;
    QBoxLayout *buttons_ = nullptr;
    QPushButton *create_ = nullptr;
    QPushButton *demo_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    bool demoStarting_ = false;
    bool sideBySide_ = true;
};

} // namespace quillomar
