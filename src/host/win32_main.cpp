// The Windows program: runs the host over the Windows API with the recording engine (see
// recording_engine.h for why this build hosts it rather than the application library).
#include "host_main.h"
#include "recording_engine.h"
#include "win32_window_system.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Both outlive the host's windows.
    quillomar::host::Win32WindowSystem windows(instance);
    quillomar::host::RecordingEmbedding engine(instance, quillomar::host::RecordingSettings::fromEnvironment());
    windows.setObserver([&engine](const std::string &call) {
        engine.record("system", "\"call\":" + quillomar::host::jsonString(call));
    });
    return quillomar::host::HostMain(windows, engine);
}
