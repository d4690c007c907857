#include "widgets/first_frame_hold.h"

#include "runtime/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstring>

#if defined(QUILLOMAR_HAS_XCB)
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif

namespace quillomar {

namespace {

// A field of an X event as xcb hands it over, at its byte offset, in the client's byte order.
template <typename Field>
Field fieldAt(const void *event, int offset)
{
    Field value;
    std::memcpy(&value, static_cast<const unsigned char *>(event) + offset, sizeof value);
    return value;
}

#if defined(QUILLOMAR_HAS_XCB)

// The X server handles a client's requests in order: a change of a property of the window,
// sent after the first frame, is reported back (PropertyNotify, which Qt selects on its
// windows) once the server has handled the frame too. Nothing waits for it meanwhile.
//
// For as long as it holds, the pointer's entry into the window is dropped before Qt sees it,
// and the window manager's changes of the window's state are kept back, then sent again to
// this client alone.
class X11Display final : public FirstFrameHold::Display, public QAbstractNativeEventFilter {
public:
    X11Display(xcb_connection_t *connection, xcb_window_t window)
        : connection_(connection), window_(window),
          // Asked now, answered before the window is even mapped: the answers are read without
          // a wait.
          atomsAsked_{intern(connection, "_QUILLOMAR_FRAME_TAKEN"), intern(connection, "WM_STATE"),
                      intern(connection, "_NET_WM_STATE")},
          inputAsked_(xcb_query_extension(connection, sizeof kInput - 1, kInput))
    {
        xcb_flush(connection_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11Display() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        for (int i = 0; i < kAtoms; ++i) {
            if (!atomTaken_[i])
                xcb_discard_reply(connection_, atomsAsked_[i].sequence);
        }
        if (!inputOpcode_)
            xcb_discard_reply(connection_, inputAsked_.sequence);
    }

    bool askCaughtUp(std::function<void()> caughtUp) override
    {
        takeAtoms(true);
        const xcb_atom_t frameTaken = atoms_[kFrameTaken];
        if (frameTaken == XCB_ATOM_NONE)
            return false;
        caughtUp_ = std::move(caughtUp);
        const quint32 value = 1;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, frameTaken, XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(connection_);
        return true;
    }

    void holdEnded() override
    {
        holding_ = false;
        // Sent with no event mask, an event goes to the window's creator alone: Qt reads the
        // state now, from a server that has caught up.
        for (const xcb_property_notify_event_t &change : stateChanges_)
            xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&change));
        if (!stateChanges_.empty())
            xcb_flush(connection_);
        stateChanges_.clear();
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (!holding_ || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const int type = event->response_type & 0x7f;
        if ((type == XCB_ENTER_NOTIFY || type == XCB_GE_GENERIC)
            && FirstFrameHold::isPointerEntry(message, window_, type == XCB_GE_GENERIC ? inputOpcode() : 0))
            return true;
        if (type != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (notify->window != window_)
            return false;
        // Qt's own properties, set as it made the window, are reported before the atoms are
        // answered; whatever the window manager sets comes after.
        if (!takeAtoms(false))
            return false;
        if (FirstFrameHold::isWindowStateChange(message, window_, atoms_[kWmState], atoms_[kNetWmState])) {
            keepStateChange(*notify);
            return true;
        }
        if (!caughtUp_ || notify->atom != atoms_[kFrameTaken])
            return false;
        xcb_delete_property(connection_, window_, atoms_[kFrameTaken]);
        auto caughtUp = std::move(caughtUp_);
        caughtUp_ = nullptr;
        caughtUp();
        return false;
    }

private:
    static constexpr char kInput[] = "XInputExtension";
    enum Atom { kFrameTaken, kWmState, kNetWmState, kAtoms };

    static xcb_intern_atom_cookie_t intern(xcb_connection_t *connection, const char *name)
    {
        return xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    }

    // Reads the server's answers into atoms_ (an atom it could not give stays XCB_ATOM_NONE):
    // waiting for them, or only when they are already in; false while one is not.
    bool takeAtoms(bool wait)
    {
        for (int i = 0; i < kAtoms; ++i) {
            if (atomTaken_[i])
                continue;
            xcb_intern_atom_reply_t *reply = nullptr;
            if (wait) {
                reply = xcb_intern_atom_reply(connection_, atomsAsked_[i], nullptr);
            } else {
                void *answer = nullptr;
                xcb_generic_error_t *error = nullptr;
                if (!xcb_poll_for_reply(connection_, atomsAsked_[i].sequence, &answer, &error))
                    return false;
                free(error);
                reply = static_cast<xcb_intern_atom_reply_t *>(answer);
            }
            atomTaken_[i] = true;
            if (reply) {
                atoms_[i] = reply->atom;
                free(reply);
            }
        }
        return true;
    }

    // The latest change of each property is all Qt needs: it reads the property's value.
    void keepStateChange(const xcb_property_notify_event_t &change)
    {
        for (xcb_property_notify_event_t &kept : stateChanges_) {
            if (kept.atom == change.atom) {
                kept = change;
                return;
            }
        }
        stateChanges_.push_back(change);
    }

    // XInput's major opcode, 0 where the server has none. Read once its events come, which the
    // server sent after its answer.
    int inputOpcode()
    {
        if (!inputOpcode_) {
            inputOpcode_ = 0;
            if (xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection_, inputAsked_, nullptr)) {
                if (reply->present)
                    inputOpcode_ = reply->major_opcode;
                free(reply);
            }
        }
        return *inputOpcode_;
    }

    xcb_connection_t *connection_;
    xcb_window_t window_;
    std::array<xcb_intern_atom_cookie_t, kAtoms> atomsAsked_;
    xcb_query_extension_cookie_t inputAsked_;
    std::optional<int> inputOpcode_;
    std::array<bool, kAtoms> atomTaken_{};
    std::array<xcb_atom_t, kAtoms> atoms_{};
    bool holding_ = true;
    std::vector<xcb_property_notify_event_t> stateChanges_;
    std::function<void()> caughtUp_;
};

std::unique_ptr<FirstFrameHold::Display> platformDisplay(QWidget &window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    const auto id = xcb_window_t(window.winId());
    if (!id)
        return nullptr;
    return std::make_unique<X11Display>(x11->connection(), id);
}

#else

std::unique_ptr<FirstFrameHold::Display> platformDisplay(QWidget &)
{
    return nullptr;
}

#endif

} // namespace

bool FirstFrameHold::isPointerEntry(const void *event, std::uint32_t window, int xinputOpcode)
{
    // The events' layouts on the wire, in the client's byte order.
    constexpr int kEnterNotify = 7;      // core: the event window at byte 12
    constexpr int kGenericEvent = 35;    // extension opcode at byte 1, its event type at 8
    constexpr std::uint16_t kXiEnter = 7; // XInput 2's Enter: the event window at byte 24
    const int type = fieldAt<std::uint8_t>(event, 0) & 0x7f;
    if (type == kEnterNotify)
        return fieldAt<std::uint32_t>(event, 12) == window;
    if (type != kGenericEvent || xinputOpcode == 0 || fieldAt<std::uint8_t>(event, 1) != xinputOpcode)
        return false;
    return fieldAt<std::uint16_t>(event, 8) == kXiEnter && fieldAt<std::uint32_t>(event, 24) == window;
}

bool FirstFrameHold::isWindowStateChange(const void *event, std::uint32_t window, std::uint32_t wmState,
                                         std::uint32_t netWmState)
{
    constexpr int kPropertyNotify = 28; // the window at byte 4, the property's atom at 8
    if ((fieldAt<std::uint8_t>(event, 0) & 0x7f) != kPropertyNotify)
        return false;
    const auto atom = fieldAt<std::uint32_t>(event, 8);
    return fieldAt<std::uint32_t>(event, 4) == window && atom != 0 && (atom == wmState || atom == netWmState);
}

void FirstFrameHold::install(QWidget &window)
{
    if (!window.isWindow() || window.isVisible())
        return;
    if (auto display = platformDisplay(window))
        new FirstFrameHold(window, std::move(display));
}

FirstFrameHold::FirstFrameHold(QWidget &window, std::unique_ptr<Display> display)
    : QObject(&window), window_(&window), display_(std::move(display))
{
    window.installEventFilter(this);
    // The first frame is drawn as the window is first exposed.
    window.winId();
    handle_ = window.windowHandle();
    if (handle_)
        handle_->installEventFilter(this);
}

FirstFrameHold::~FirstFrameHold() = default;

bool FirstFrameHold::eventFilter(QObject *watched, QEvent *event)
{
    if (state_ == State::BeforeFirstFrame && watched == handle_ && event->type() == QEvent::Expose
        && handle_->isExposed()) {
        // Qt draws and sends the frame on this event; the display is asked on the next turn,
        // after the frame.
        startHolding();
        return false;
    }
    if (state_ == State::Holding && watched == window_ && event->type() == QEvent::UpdateRequest) {
        repaintHeld_ = true;
        return true;
    }
    return false;
}

void FirstFrameHold::startHolding()
{
    state_ = State::Holding;
    longest_ = Clock::current().createTimer();
    connect(longest_.get(), &ClockTimer::timeout, this, [this] { release(); });
    longest_->start(kLongestHoldMs);
    QMetaObject::invokeMethod(this, [this] { askDisplay(); }, Qt::QueuedConnection);
}

void FirstFrameHold::askDisplay()
{
    if (state_ != State::Holding)
        return;
    QPointer<FirstFrameHold> self(this);
    const bool asked = display_->askCaughtUp([self] {
        if (self)
            self->release();
    });
    if (!asked)
        release();
}

void FirstFrameHold::release()
{
    if (state_ == State::Done)
        return;
    state_ = State::Done;
    if (longest_)
        longest_->stop();
    if (window_)
        window_->removeEventFilter(this);
    if (handle_)
        handle_->removeEventFilter(this);
    if (window_)
        display_->holdEnded();
    // What changed meanwhile is drawn in one repaint.
    if (repaintHeld_ && window_)
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    deleteLater();
}

} // namespace quillomar
