#pragma once

// The engine of the Windows program. The application library is built on Qt, which this
// platform's build has no Windows copy of; in its place the Windows program hosts an engine of
// ours behind the same operations. Its view is a plain child window, and it records what the
// host asks of it (creation, view size and focus, the top-level messages offered to it, font
// reloads, plugin registrars, destruction) as JSON lines in the file named by
// QUILLOMAR_ENGINE_LOG. It can be told to answer top-level messages (QUILLOMAR_ENGINE_ANSWER,
// "message=result" pairs separated by commas), to fail its creation (QUILLOMAR_ENGINE_FAIL:
// "engine" or "view") and to play window messages as a user or the system would cause them
// (QUILLOMAR_ENGINE_SCRIPT, steps separated by ';': "observe", "dpi:D:l,t,r,b", "size:w,h",
// "activate", "fontchange", "close"), noting after each step what the windows look like.

#include "engine.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace quillomar::host {

struct RecordingSettings {
    std::wstring logPath;
    std::vector<std::string> script;
    std::string fail;
    std::map<unsigned, MessageResult> answers;

    static RecordingSettings fromEnvironment();
};

class RecordingEmbedding final : public EngineEmbedding {
public:
    RecordingEmbedding(HINSTANCE instance, RecordingSettings settings);
    ~RecordingEmbedding() override;
    RecordingEmbedding(const RecordingEmbedding &) = delete;
    RecordingEmbedding &operator=(const RecordingEmbedding &) = delete;

    std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project) override;
    int monitorDpi(MonitorHandle monitor) override;
    void resynchroniseOutputStreams() override;

    // Writes one event: `fields` are the members after "event", already in JSON.
    void record(const std::string &event, const std::string &fields = {});
    const RecordingSettings &settings() const { return settings_; }
    HINSTANCE instance() const { return instance_; }

private:
    HINSTANCE instance_;
    RecordingSettings settings_;
};

// A JSON string literal of UTF-8 text.
std::string jsonString(const std::string &text);

} // namespace quillomar::host
