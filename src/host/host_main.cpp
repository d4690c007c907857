/*
 * Takes the program from its command line to its exit code. HostMain prepares a console and COM,
 * collects the entry arguments, opens the window and leaves control to the message loop. The
 * arguments are split by the window system, by default with splitCommandLine, and then turned into
 * UTF-8 by WideToUtf8. quoteArgument is the inverse of the splitter for arguments after the
 * program name, so the backslash rules of the two must change together.
 */
#include "host_main.h"

#include "engine_window.h"

#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quillomar::host {

#ifdef _WIN32

std::string WideToUtf8(const char16_t *text)
{
    if (!text)
        return {};
    const auto *wide = reinterpret_cast<const wchar_t *>(text);
    // -1: the whole terminated text, so the sizes count the terminator.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    // An empty text has size 1 for its terminator, so 0 can only mean a failed conversion.
    if (size == 0)
        return {};
    std::string out(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out.data(), size, nullptr, nullptr) == 0)
        return {};
    out.resize(std::size_t(size) - 1);
    return out;
}

#else

std::string WideToUtf8(const char16_t *text)
{
    if (!text)
        return {};
    std::string out;
    for (const char16_t *at = text; *at; ++at) {
        char32_t code = *at;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // At worst this reads the terminator, which is not a low surrogate and so ends in the
            // empty result.
            const char16_t low = at[1];
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            ++at;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return {};
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

#endif

std::optional<std::vector<std::u16string>> splitCommandLine(std::u16string_view line)
{
    if (line.empty())
        return std::nullopt;
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    std::vector<std::u16string> arguments;
    std::size_t at = 0;

    // The program name: up to the first blank, or within quotes; no escapes.
    std::u16string program;
    if (line[0] == u'"') {
        at = 1;
        while (at < line.size() && line[at] != u'"')
            program += line[at++];
        // Steps over the closing quote; a name whose quote is never closed runs to the end of the
        // line.
        if (at < line.size())
            ++at;
    } else {
        while (at < line.size() && !blank(line[at]))
            program += line[at++];
    }
    arguments.push_back(std::move(program));

    while (true) {
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        std::u16string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !blank(line[at]))) {
            if (line[at] == u'\\') {
                std::size_t backslashes = 0;
                while (at < line.size() && line[at] == u'\\') {
                    ++backslashes;
                    ++at;
                }
                if (at < line.size() && line[at] == u'"') {
                    // Three backslashes and a quote give one backslash and a literal quote. After
                    // two, the quote stays unread, and the next pass lets it open or close the
                    // quoting.
                    argument.append(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        argument += u'"';
                        ++at;
                    }
                } else {
                    argument.append(backslashes, u'\\');
                }
            } else if (line[at] == u'"') {
                // Inside quotes, a doubled quote is one literal quote.
                if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
                    argument += u'"';
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument += line[at++];
            }
        }
        // A bare pair of quotes arrives here as an empty argument and is kept.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::u16string quoteArgument(std::u16string_view argument)
{
    // An empty argument must be quoted, or the splitter would see only blanks. Backslashes alone
    // need no quoting, as they are literal unless a quote follows.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(argument);
    std::u16string out = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows whether they need doubling: one
        // before a quote becomes three, two for itself and one to escape the quote.
        if (c == u'"')
            out.append(backslashes * 2 + 1, u'\\');
        else
            out.append(backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes meet the closing quote, so they are doubled; otherwise they could turn
    // it into a literal one.
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

std::optional<std::vector<std::u16string>> NativeWindowSystem::commandLineToArgv(std::u16string_view commandLine)
{
    return splitCommandLine(commandLine);
}

std::vector<std::string> CollectEntryArguments(NativeWindowSystem &system)
{
    std::vector<std::string> arguments;
    const std::optional<std::vector<std::u16string>> split = system.commandLineToArgv(system.commandLine());
    if (!split)
        return arguments;
    // Starts past the program name. An argument that is not valid UTF-16 becomes an empty string,
    // so the ones after it keep their positions.
    for (std::size_t index = 1; index < split->size(); ++index)
        arguments.push_back(WideToUtf8((*split)[index].c_str()));
    return arguments;
}

void AttachDebugConsole(NativeWindowSystem &system, EngineEmbedding &embedding)
{
    if (!system.allocConsole())
        return;
    // Standard output and standard error, each with its own fallback when it cannot be reopened.
    for (const int descriptor : {1, 2}) {
        if (!system.reopenOnConsole(descriptor))
            system.duplicateStandardOutput(descriptor);
    }
    system.synchroniseFormattedStreams();
    embedding.resynchroniseOutputStreams();
}

int HostMain(NativeWindowSystem &system, EngineEmbedding &embedding)
{
    // A new console is opened only when there is no parent console to attach to and a debugger is
    // present.
    if (!system.attachParentConsole() && system.debuggerPresent())
        AttachDebugConsole(system, embedding);
    system.initializeComApartment();

    EngineProject project;
    project.bundleFolder = bundleFolder;
    project.entryArguments = CollectEntryArguments(system);

    // The window copies the project but refers to the embedding, which must still exist when the
    // window is released.
    auto window = std::make_unique<EngineWindow>(system, embedding, project);
    if (!window->Open(mainWindowTitle, {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);
    const int code = system.runMessageLoop();

    system.uninitializeCom();
    window.reset();
    return code;
}

} // namespace quillomar::host
