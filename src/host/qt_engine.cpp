#include "qt_engine.h"

#include "main.h"

#include <QPointer>
#include <QTimer>


namespace quillomar::host {
namespace {

class QtEngine final : public Engine {
public:
    // Qt follows system font changes by itself.
    void reloadSystemFonts() override {}
    // One registrar serves every plugin: the application wires its platform pieces itself.
    PluginRegistrar *registrarForPlugin(std::string_view) override { return &registrar_; }

private:
    PluginRegistrar registrar_;
};

class QtEngineView final : public EngineView {
public:
    explicit QtEngineView(NativeHandle handle)
        : handle_(handle)
    {
    }
    NativeHandle nativeWindow() const override { return handle_; }

private:
    NativeHandle handle_;
};

class QtViewController final : public ViewController {
public:
    QtViewController(QtWindowSystem &system, int width, int height, const std::function<void(App &)> &started,
                     std::shared_ptr<int> &failure)
        : system_(system)
        , content_(new EngineContentWidget)
        , view_(system.adopt(content_.data()))
    {
        content_->setObjectName(QStringLiteral("engine_view"));
        content_->resize(width, height);
        launch_ = launchApplication(*content_, started);
        failure = launch_->failure;
        if (launch_->handedOver) {
            // Another till shows its window instead: close this one once the loop runs.
            QTimer::singleShot(0, content_.data(), [this] {
                if (const NativeHandle frame = system_.handleOf(content_->window()); frame && frame != view_.nativeWindow())
                    system_.send(frame, Message::Close);
            });
        }
    }

    ~QtViewController() override
    {
        system_.forget(view_.nativeWindow());
        // The application's root lives in the content widget and ends with it.
        delete content_.data();
        launch_.reset();
    }

    Engine *engine() override { return &engine_; }
    EngineView *view() override { return &view_; }
    std::optional<MessageResult> handleTopLevelMessage(NativeHandle, Message, FirstParam, SecondParam) override
    {
        return std::nullopt;
    }

private:
    QtWindowSystem &system_;
    QtEngine engine_;
    // Normally deleted here; a window system torn down first takes it with its window.
    QPointer<QWidget> content_;
    QtEngineView view_;
    std::unique_ptr<ApplicationLaunch> launch_;
};

} // namespace

QtEngineEmbedding::QtEngineEmbedding(QtWindowSystem &system, std::function<void(App &)> started)
    : system_(system)
    , started_(std::move(started))
{
}

std::unique_ptr<ViewController> QtEngineEmbedding::createViewController(int width, int height, const EngineProject &)
{
    // The application reads no entry arguments and finds its assets in its own resources.
    return std::make_unique<QtViewController>(system_, width, height, started_, failure_);
}

int QtEngineEmbedding::monitorDpi(MonitorHandle)
{
    return 96;
}

} // namespace quillomar::host
