#pragma once

// The program's start-up and exit over a native window system and an engine embedding.

#include "engine.h"
#include "native_window_system.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::host {

// UTF-8 of a NUL-terminated UTF-16 text; empty for none and for text that is not valid UTF-16
// (an unpaired surrogate).
std::string WideToUtf8(const char16_t *text);

// Splits a command line the way the system's command-line splitter does: blanks separate
// arguments, double quotes group them, 2n backslashes before a quote give n backslashes and
// the quote's meaning, 2n+1 give n and a literal quote; the program name ends at the first
// blank outside quotes and takes no escapes. Nothing for an empty command line.
std::optional<std::vector<std::u16string>> splitCommandLine(std::u16string_view commandLine);
// One argument written so that splitCommandLine gives it back unchanged.
std::u16string quoteArgument(std::u16string_view argument);

// The command-line arguments after the program name, in order.
std::vector<std::string> CollectEntryArguments(NativeWindowSystem &system);

// Opens a console for a program that has none.
void AttachDebugConsole(NativeWindowSystem &system, EngineEmbedding &embedding);

inline constexpr char16_t mainWindowTitle[] = u"Quillomar";
inline constexpr char bundleFolder[] = "data";

// Opens the main window, starts the engine in it and runs the message loop until the window
// is closed. The exit code: the quit message's (0 after a close), 1 when the main window could
// not be made.
int HostMain(NativeWindowSystem &system, EngineEmbedding &embedding);

} // namespace quillomar::host
