// The program's start-up and exit, its entry arguments and its console, over the fake window
// system.
#include "fake_host.h"

#include "host_main.h"
#include "wide_text_cases.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillomar::host::test {
namespace {

// Keeps the order and the repeats of calls, not the order of names, so comparing the result with a
// list checks the sequence and that nothing came twice. An entry has to match in full:
// "postQuitMessage 0" does not pick up "postQuitMessage 1".
std::vector<std::string> callsMatching(const std::vector<std::string> &calls, std::initializer_list<std::string> names)
{
    std::vector<std::string> matching;
    for (const std::string &call : calls) {
        if (std::find(names.begin(), names.end(), call) != names.end())
            matching.push_back(call);
    }
    return matching;
}

TEST(HostMain, ClosingTheMainWindowEndsTheLoopAndTheProcessWithZero)
{
    FakeWindowSystem system;
    FakeEmbedding embedding(system);
    // The program's path has a blank in it and is quoted, so splitting at blanks alone would leave
    // a piece of it among the arguments.
    system.line = u"\"C:\\Program Files\\Quillomar\\quillomar.exe\" --fast \"two words\"";
    bool engineRanInLoop = false;
    system.script.push_back([&] {
        // Read inside the loop, because the flag is false again by the time HostMain returns.
        engineRanInLoop = embedding.record.alive;
        // Handles rise and the main window is created before the engine's view, so the first entry
        // of the map is the main window.
        system.send(system.windows.begin()->first, Message::Close);
    });

    EXPECT_EQ(HostMain(system, embedding), 0);
    EXPECT_TRUE(engineRanInLoop);
    EXPECT_FALSE(embedding.record.alive);
    EXPECT_EQ(embedding.record.project.bundleFolder, "data");
    EXPECT_EQ(embedding.record.project.entryArguments, (std::vector<std::string> {"--fast", "two words"}));
    // The class goes last, after COM is closed. An entry missing, repeated or moved makes the
    // lists differ.
    EXPECT_EQ(callsMatching(system.calls, {"attachParentConsole", "initializeComApartment", "createWindow",
                                           "runMessageLoop", "postQuitMessage 0", "uninitializeCom",
                                           "unregisterClass"}),
              (std::vector<std::string> {"attachParentConsole", "initializeComApartment", "createWindow",
                                         "runMessageLoop", "postQuitMessage 0", "uninitializeCom",
                                         "unregisterClass"}));
    // One entry of 0 means that the class was unregistered once, with no window object left.
    EXPECT_EQ(system.unregisteredAtLiveCount, std::vector<int> {0});
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
    // The registry belongs to the process, not to the fake system. A flag left true would keep the
    // next test from registering its class, and its createWindow() would then give 0.
    EXPECT_FALSE(WindowClassRegistry::instance().registered);
}

TEST(HostMain, AnEngineThatEndsTheLoopWithACodeGivesThatCode)
{
    // The application's own start-up failure ends the loop with 1 after its message.
    FakeWindowSystem system;
    FakeEmbedding embedding(system);
    // Posts the code without closing the window, so the count below shows that HostMain takes down
    // a window that is still open.
    system.script.push_back([&] { system.postQuitMessage(1); });
    EXPECT_EQ(HostMain(system, embedding), 1);
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
}

TEST(HostMain, AFailedStartExitsWithOneWithoutAMessageLoop)
{
    struct Case {
        const char *name;
        bool withView;
        bool failRegistration;
    };
    // Without a view the start fails after the window exists; with registration refused it fails
    // earlier, because createWindow() finds no class. Both have to end the same way.
    for (const Case &failed : {Case {"no view", false, false}, Case {"no window", true, true}}) {
        SCOPED_TRACE(failed.name);
        FakeWindowSystem system;
        FakeEmbedding embedding(system);
        embedding.withView = failed.withView;
        system.failRegistration = failed.failRegistration;
        EXPECT_EQ(HostMain(system, embedding), 1);
        // Shows that the 1 came from the failed start. A loop with an empty script would have
        // given -1.
        EXPECT_FALSE(system.loopRan);
        EXPECT_FALSE(embedding.record.alive);
        // The window already shown goes with the object, and the class with it.
        for (const auto &[handle, window] : system.windows)
            EXPECT_FALSE(window.topLevel) << "a main window stayed";
        EXPECT_EQ(Win32Window::liveWindowCount(), 0);
        EXPECT_FALSE(WindowClassRegistry::instance().registered);
    }
}

struct ArgumentsCase {
    const char *name;
    std::u16string line;
    std::vector<std::string> expected;
};

TEST(EntryArguments, AreTheCommandLineAfterTheProgramNameInOrder)
{
    const ArgumentsCase cases[] = {
        {"quoted blank", u"quillomar.exe first \"second one\"", {"first", "second one"}},
        {"no arguments", u"quillomar.exe", {}},
        {"quoted program with blanks", u"\"C:\\Program Files\\q.exe\"", {}},
        {"split fails", u"", {}},
        {"tabs and runs of blanks", u"q.exe \t a   b\t", {"a", "b"}},
        {"empty quoted argument", u"q.exe \"\" x", {"", "x"}},
        {"escaped quote", u"q.exe a\\\"b", {"a\"b"}},
        {"backslashes before a quote", u"q.exe \"c:\\dir\\\\\" next", {"c:\\dir\\", "next"}},
        {"backslashes elsewhere", u"q.exe c:\\a\\\\b", {"c:\\a\\\\b"}},
        {"doubled quote inside quotes", u"q.exe \"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"non-ASCII", u"q.exe \u0628\u064a\u0639 caf\u00e9", {"\u0628\u064a\u0639", "caf\u00e9"}},
    };
    for (const ArgumentsCase &argumentsCase : cases) {
        SCOPED_TRACE(argumentsCase.name);
        FakeWindowSystem system;
        system.line = argumentsCase.line;
        const std::vector<std::string> arguments = CollectEntryArguments(system);
        EXPECT_EQ(arguments, argumentsCase.expected);
        for (const std::string &argument : arguments)
            EXPECT_EQ(argument.find('\0'), std::string::npos) << "a terminator inside the text";
    }
}

TEST(EntryArguments, AnArgumentThatIsNotUtf16IsEmptyAndKeepsItsPlace)
{
    FakeWindowSystem system;
    system.line = u"q.exe a ";
    // Appended as a number, since a string literal cannot name a lone surrogate. A blank follows
    // it, so it has no second half and cannot be converted.
    system.line += char16_t(0xD800);
    system.line += u" b";
    // The bad argument becomes empty text and is not dropped, otherwise "b" would move to second
    // place.
    EXPECT_EQ(CollectEntryArguments(system), (std::vector<std::string> {"a", "", "b"}));
}

TEST(EntryArguments, QuotingGivesEveryArgumentBackUnchanged)
{
    // The hard ones are those that need quotes and end in a backslash: left single, that backslash
    // would escape the closing quote and swallow the arguments after it.
    const std::u16string arguments[] = {u"plain", u"", u"two words", u"tab\there", u"a\"b", u"end\\",
                                        u"c:\\dir with blank\\", u"\\\"", u"\"\"", u"\u0645\u0631\u062d\u0628\u0627"};
    std::u16string line = u"q.exe";
    for (const std::u16string &argument : arguments)
        line += u" " + quoteArgument(argument);
    const auto split = splitCommandLine(line);
    ASSERT_TRUE(split);
    // Element 0 is q.exe, so the comparison starts one further on.
    EXPECT_EQ(std::vector<std::u16string>(split->begin() + 1, split->end()),
              std::vector<std::u16string>(std::begin(arguments), std::end(arguments)));
}

TEST(WideToUtf8, ConvertsValidTextAndGivesEmptyForNoneOrUnpairedSurrogates)
{
    for (const WideTextCase &conversion : wideTextCases()) {
        SCOPED_TRACE(conversion.name);
        const std::string converted = WideToUtf8(conversion.input.c_str());
        EXPECT_EQ(converted, conversion.expected);
        EXPECT_EQ(converted.size(), conversion.expected.size()) << "the terminator is not part of the text";
    }
    // Checked apart from the table, because c_str() never gives null.
    EXPECT_EQ(WideToUtf8(nullptr), "");
}

// expected lists the calls made before COM starts, and resynchronised counts the requests to the
// engine embedding, which are not in that log.
struct ConsoleCase {
    const char *name;
    bool parentConsole;
    bool debugger;
    bool allocates;
    std::vector<bool> reopen;
    std::vector<std::string> expected;
    int resynchronised;
};

TEST(Console, AttachesToTheParentsOrOpensOneOnlyUnderADebugger)
{
    // The first case has a debugger as well, to show that a parent's console is enough and no new
    // one is opened. In the last case descriptor 2 cannot be reopened, so it is made a duplicate
    // of standard output and the streams are still synchronised.
    const ConsoleCase cases[] = {
        {"from a command prompt", true, true, true, {true, true}, {"attachParentConsole"}, 0},
        {"from the desktop", false, false, true, {true, true}, {"attachParentConsole"}, 0},
        {"under a debugger",
         false,
         true,
         true,
         {true, true},
         {"attachParentConsole", "allocConsole", "reopenOnConsole 1", "reopenOnConsole 2", "synchroniseFormattedStreams"},
         1},
        {"no console to be had", false, true, false, {true, true}, {"attachParentConsole", "allocConsole"}, 0},
        {"standard error cannot be reopened",
         false,
         true,
         true,
         {true, false},
         {"attachParentConsole", "allocConsole", "reopenOnConsole 1", "reopenOnConsole 2",
          "duplicateStandardOutput 2", "synchroniseFormattedStreams"},
         1},
    };
    for (const ConsoleCase &console : cases) {
        SCOPED_TRACE(console.name);
        FakeWindowSystem system;
        FakeEmbedding embedding(system);
        system.parentConsole = console.parentConsole;
        system.debugger = console.debugger;
        system.consoleAllocates = console.allocates;
        system.reopenSucceeds = console.reopen;
        // Without this step the loop would run out of script and give -1.
        system.script.push_back([&] { system.postQuitMessage(0); });
        ASSERT_EQ(HostMain(system, embedding), 0);
        // The console has to be settled before COM starts, so the log is cut there and everything
        // before it must match.
        const auto comInit = std::find(system.calls.begin(), system.calls.end(), "initializeComApartment");
        EXPECT_EQ(std::vector<std::string>(system.calls.begin(), comInit), console.expected);
        EXPECT_EQ(embedding.resynchronised, console.resynchronised);
    }
}

} // namespace
} // namespace quillomar::host::test
