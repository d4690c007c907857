#include "widgets/first_frame_hold.h"

#include "runtime/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if defined(QUILLOMAR_HAS_XCB)
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace quillomar {

namespace {

#if defined(QUILLOMAR_HAS_XCB)

// The X server handles a client's requests in order: a change of a property of the window,
// sent after the first frame, is reported back (PropertyNotify, which Qt selects on its
// windows) once the server has handled the frame too. Nothing waits for it meanwhile.
class X11Display final : public FirstFrameHold::Display, public QAbstractNativeEventFilter {
public:
    X11Display(xcb_connection_t *connection, xcb_window_t window)
        : connection_(connection), window_(window),
          // Asked now, answered long before the first frame is: the answer is read without a wait.
          atomAsked_(xcb_intern_atom(connection, 0, sizeof kProperty - 1, kProperty))
    {
    }

    ~X11Display() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        if (!atomTaken_)
            xcb_discard_reply(connection_, atomAsked_.sequence);
    }

    bool askCaughtUp(std::function<void()> caughtUp) override
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection_, atomAsked_, nullptr);
        atomTaken_ = true;
        if (!reply)
            return false;
        atom_ = reply->atom;
        free(reply);
        caughtUp_ = std::move(caughtUp);
        QCoreApplication::instance()->installNativeEventFilter(this);
        const quint32 value = 1;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom_, XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(connection_);
        return true;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (!caughtUp_ || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (notify->window != window_ || notify->atom != atom_)
            return false;
        xcb_delete_property(connection_, window_, atom_);
        auto caughtUp = std::move(caughtUp_);
        caughtUp_ = nullptr;
        caughtUp();
        return false;
    }

private:
    static constexpr char kProperty[] = "_QUILLOMAR_FRAME_TAKEN";

    xcb_connection_t *connection_;
    xcb_window_t window_;
    xcb_intern_atom_cookie_t atomAsked_;
    bool atomTaken_ = false;
    xcb_atom_t atom_ = XCB_ATOM_NONE;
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
    // What changed meanwhile is drawn in one repaint.
    if (repaintHeld_ && window_)
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    deleteLater();
}

} // namespace quillomar
