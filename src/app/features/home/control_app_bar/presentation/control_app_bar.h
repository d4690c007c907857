#pragma once

#include "runtime/observable.h"

#include <QComboBox>
#include <QCoroTask>
#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>


class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace quillomar {

class ControlAppbarController;
class PosShortcutListener;
class PosShortcutActions;

// The header's actions; the name is part of the element key of its menu entry.
enum class HeaderAction {
    registerChip,
    registerDetails,
    reports,
    shortcuts,
    expense,
    sync,
    fullscreen,
    printerSettings,
    language,
    feedback,
    moreApps,
    usageReports,
    deleteAccount,
    logout,
};
// "register", "registerDetails", "reports", ...
QString headerActionName(HeaderAction action);

// How much of the wide header's trailing part is inline.
enum class WideActions { all, labelled, minimal };

// The business logo: the picture's fallback, the business's initials (or a storefront mark) in
// a rounded square of the primary container colour.
class BusinessLogo : public QWidget {
    Q_OBJECT
public:
    BusinessLogo(const QString &businessName, std::optional<QString> logoUrl, int size, QWidget *parent = nullptr);

    // The first character of the first word and of the second, in capitals; empty for a blank
    // name.
    static QString initialsOf(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString initials_;
    int size_;
};

// The time in the header, redrawn within the first second of every minute.
class HeaderClock : public QWidget {
    Q_OBJECT
public:
    using TimeSource = std::function<QDateTime()>;
    explicit HeaderClock(TimeSource now = {}, QWidget *parent = nullptr);

    // Hour and minute in the interface language's time-of-day format.
    static QString format(const QDateTime &time);
    // The width the wide header reserves for the clock.
    static int headerClockWidth();
    QString text() const;
    // Milliseconds until the next minute boundary of time.
    static qint64 msUntilNextMinute(const QDateTime &time);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tick();
    void schedule();

    TimeSource now_;
    QLabel *label_ = nullptr;
    QTimer timer_;
};

// The header bar of the sales screen: business identity, branch picker, clock, register chip,
// the inline actions the width allows and the overflow menu. It carries the screen's keyboard
// shortcuts and the branch picker's F1.
class ControlAppBar : public QFrame {
    Q_OBJECT
public:
    // What the header opens for the screens it does not own (reports, expense, sync, printer
    // settings, language, the service kit, account deletion); completes when the screen or
    // dialog closes. An action without a screen says that it is not available yet.
    using Screen = std::function<QCoro::Task<>(QWidget *context)>;
    struct Screens {
        std::map<HeaderAction, Screen> screens;
        // May the signed-in user open the reports?
        std::function<bool()> canOpenReports;
        // Is the service kit's reporting available on this platform?
        std::function<bool()> telemetryAvailable;
        // Is usage reporting consented (the menu's check mark)?
        std::function<bool()> usageReportsConsented;
        // What the shortcuts' dialogs need (multiple payment, adjustments, payable, saving).
        std::function<std::unique_ptr<PosShortcutActions>(std::function<QWidget *()> context)> makeActions;
        HeaderClock::TimeSource clock;
        // How many records the server refused stay on this device (shown beside the register
        // chip, opening the sync items); none without it.
        std::function<int()> keptRecords;
    };

    ControlAppBar(std::shared_ptr<ControlAppbarController> controller, Screens screens, QWidget *parent = nullptr);
    ~ControlAppBar() override;

    bool isWide() const { return wide_; }
    // Whether the content has been made: it is first made on a turn after the header is shown.
    bool isBuilt() const { return built_; }
    WideActions wideMode() const { return mode_; }
    bool clockShown() const;
    // The menu's entries for the current form, in order (as it would open now).
    std::vector<HeaderAction> menuEntries() const;
    // Opens the overflow menu without waiting (tests and screenshots close it again).
    QMenu *openMenu();
    PosShortcutListener *shortcutListener() const { return listener_; }
    QComboBox *branchPicker() const { return picker_; }

Q_SIGNALS:
    // The content was made for the first time.
    void firstBuilt();

public:
    // Runs an action as its button or menu entry does; completes when what it opened closes.
    QCoro::Task<> handleAction(HeaderAction action);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void scheduleRebuild();
    void rebuildIfFormChanged();
    void fitWidePadding();
    WideActions computeMode(int width, bool *clock) const;
    QWidget *buildIdentity(bool wide, int logoSize);
    QWidget *buildPicker(bool dense);
    QWidget *buildChip(bool labelled);
    // The kept records' mark ("pos-header-kept"), or null when none is kept.
    QWidget *buildKept(bool labelled);
    // What the header shows of its controller's values. The values are announced again after
    // every sync, read anew (new objects, a new register check time) but most often showing
    // just what they showed: the header is built anew only when this changes.
    struct Look {
        QString businessName;
        std::optional<QString> logo;
        QString userName;
        bool canChoose = false;
        // The branches offered (name, id) and the selected one.
        std::vector<std::pair<QString, QString>> branches;
        QString selectedId;
        QString selectedName;
        // Raised to put the picker back on the selected branch after a refused choice.
        int branchRevision = 0;
        bool reports = false;
        bool fullScreen = false;
        int drawerStatus = 0;
        bool registerRequired = false;
        int keptRecords = 0;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    QToolButton *buildOverflow();
    void fillMenu(QMenu &menu) const;
    bool canChoose() const;
    bool reportsAllowed() const;
    // Whether the action is handled here or has its screen.
    bool offers(HeaderAction action) const;

    std::shared_ptr<ControlAppbarController> controller_;
    Screens screens_;
    std::vector<ObservableSubscription> watches_;
    PosShortcutListener *listener_ = nullptr;
    QPointer<QComboBox> picker_;
    QPointer<HeaderClock> clock_;
    QPointer<QMenu> menu_;
    QWidget *content_ = nullptr;
    bool wide_ = false;
    WideActions mode_ = WideActions::minimal;
    bool showClock_ = false;
    bool narrow_ = false;
    bool short_ = false;
    bool rebuilding_ = false;
    // Whether the content has been built once (see the constructor).
    bool built_ = false;
    // The first content is made on a turn after the header's first size (see resizeEvent).
    QTimer firstBuild_;
    bool rebuildPending_ = false;
    // What the content was last built with.
    std::optional<Look> shownLook_;
};

} // namespace quillomar
