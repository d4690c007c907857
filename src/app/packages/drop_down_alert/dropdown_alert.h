#pragma once

#include "packages/drop_down_alert/model/data_alert.h"

#include <QAccessibleEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QHBoxLayout;
class QSpacerItem;
class QToolButton;

namespace quillomar {

class AlertController;
class GlyphView;
class ClockAnimation;
class ClockTimer;
class DropdownAlert;

// What the banner tells assistive technology when a message appears: the text, the direction
// of the surrounding screen and how urgently to read it.
struct AlertAnnouncement {
    enum class Politeness { polite, assertive };
    QString text;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Politeness politeness = Politeness::polite;
};

// The banner's state and behaviour: the slide, the display timer, the relay of a newer
// message, the user actions and the announcement. All time comes from Clock::current().
//
// States: hidden -> sliding in -> shown -> sliding out -> hidden. A new message in any state
// but hidden first slides the current one out, then slides the new one in (only the newest
// message is shown). The display time counts from the start of the slide in.
class DropdownAlertWidget : public QObject {
    Q_OBJECT
public:
    enum class Phase { hidden, slidingIn, shown, slidingOut };

    static constexpr qint64 kSlideMs = 300;
    static constexpr qint64 kDisplayMs = 3000;
    static constexpr qint64 kErrorDisplayMs = 8000;

    // The slide time now: 0 while the platform asks for no animations.
    static qint64 slideTime();
    // How long a banner of the kind stays, from the start of its slide in.
    static qint64 displayTime(TypeAlert type);

    explicit DropdownAlertWidget(DropdownAlert &view);
    ~DropdownAlertWidget() override;

    // Shows a message (blank messages are ignored).
    void show(const QString &title, const QString &message, TypeAlert type);
    // Slides the current banner out.
    void hide();

    // User actions: a tap, the start of a vertical drag, the close button.
    void onPress();
    void onSwipeAlert();
    void onCloseAlert();

    Phase phase() const;
    // 0 (hidden above its place) to 1 (fully shown).
    double progress() const;
    const QString &title() const { return title_; }
    const QString &message() const { return message_; }
    TypeAlert type() const { return type_; }
    bool isDisplayTimerRunning() const;
    bool isRelayTimerRunning() const;

    // Where announcements go: by default to the platform's accessibility service through
    // QAccessible. Replaceable (nullptr restores the default), e.g. to observe them in tests
    // where no accessibility service runs.
    using Announcer = std::function<void(QWidget *banner, const AlertAnnouncement &announcement)>;
    void setAnnouncer(Announcer announcer) { announcer_ = std::move(announcer); }

    // Called by the view as it goes away: cancels both timers, releases the animation and
    // detaches from the controller. Later calls do nothing.
    void unmount();

Q_SIGNALS:
    void contentChanged();
    void progressChanged();
    void phaseChanged();

private:
    void present(const QString &title, const QString &message, TypeAlert type);
    void cancelTimers();
    void announce();

    DropdownAlert &view_;
    Announcer announcer_;
    // The controller it attached to; it may have left the registry since.
    std::weak_ptr<AlertController> controller_;
    std::unique_ptr<ClockAnimation> animation_;
    std::unique_ptr<ClockTimer> displayTimer_;
    std::unique_ptr<ClockTimer> relayTimer_;
    QString title_;
    QString message_;
    TypeAlert type_ = TypeAlert::success;
    bool mounted_ = true;
};

// The announcement as an accessibility event. Errors interrupt the reader (QAccessible::Alert);
// the other kinds are read when it is idle, as a change of the banner's live region
// (QAccessible::NameChanged; the banner's accessible name is its text).
class AlertAnnouncementEvent : public QAccessibleEvent {
public:
    AlertAnnouncementEvent(QObject *banner, AlertAnnouncement announcement);
    const AlertAnnouncement &announcement() const { return announcement_; }

private:
    AlertAnnouncement announcement_;
};

// The drop-down alert banner: an overlay over the whole width of its host's top edge. The root
// window creates exactly one, after the screen area (so it lies above every screen) and before
// the on-screen keyboard (so the keyboard lies above it):
//
//     auto *banner = new DropdownAlert(rootWidget);
//     banner->setTranslator([](const QString &key) { return translate(key); });
//
// From then on AlertController::show reaches it. While hidden it is not shown at all, so it
// never blocks the screen below.
class DropdownAlert : public QWidget {
    Q_OBJECT
public:
    explicit DropdownAlert(QWidget *host, AlertPosition position = AlertPosition::top);
    ~DropdownAlert() override;

    DropdownAlertWidget &state() { return *state_; }
    const DropdownAlertWidget &state() const { return *state_; }

    // Resolves translation keys (the close button's tooltip "dismiss"). Without one, keys
    // show as they are.
    void setTranslator(std::function<QString(const QString &key)> translate);

    // The text read to assistive technology: the trimmed title and message, blanks dropped.
    QString announcementText() const;

    QToolButton *closeButton() const { return closeButton_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refreshContent();
    void refreshMargins();
    void refreshGeometry();
    void refreshVisibility();
    void retranslate();

    QPointer<QWidget> host_;
    AlertPosition position_;
    std::unique_ptr<DropdownAlertWidget> state_;
    std::function<QString(const QString &)> translate_;

    QHBoxLayout *row_ = nullptr;
    GlyphView *icon_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QSpacerItem *gap_ = nullptr;
    QLabel *messageLabel_ = nullptr;
    QToolButton *closeButton_ = nullptr;

    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressPos_;
};

} // namespace quillomar
