// The Windows program itself, quillomar.exe as cross-built, run under Wine on a virtual X display
// of its own, with its recording engine (src/host/recording_engine.h) writing down what the host
// asked of it and how the windows looked after each step of a script. The test "host_wine" runs
// these with the program, the probe, Wine and a work folder in the build tree named in the
// environment; elsewhere they are skipped.
#include "wide_text_cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <functional>

namespace quillomar::host::test {
namespace {

using nlohmann::json;

struct WineRun {
    int exitCode = -1;
    std::vector<json> events;

    std::vector<json> named(const std::string &event) const
    {
        std::vector<json> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const json &entry) { return entry.value("event", "") == event; });
        return found;
    }
    // The window system's calls, in order.
    std::vector<std::string> systemCalls() const
    {
        std::vector<std::string> calls;
        for (const json &entry : named("system"))
            calls.push_back(entry.value("call", ""));
        return calls;
    }
    // Where each event stands in the record; -1 when it is not there.
    long position(const std::function<bool(const json &)> &matches) const
    {
        const auto found = std::find_if(events.begin(), events.end(), matches);
        return found == events.end() ? -1 : long(found - events.begin());
    }
};

json rectangle(int left, int top, int right, int bottom)
{
    return json::array({left, top, right, bottom});
}

class WindowsProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        program = environment.value(QStringLiteral("QUILLOMAR_WINDOWS_PROGRAM"));
        probe = environment.value(QStringLiteral("QUILLOMAR_WINDOWS_PROBE"));
        wine = environment.value(QStringLiteral("QUILLOMAR_WINE"));
        wineServer = environment.value(QStringLiteral("QUILLOMAR_WINESERVER"));
        workFolder = environment.value(QStringLiteral("QUILLOMAR_WINE_WORK_DIR"));
        if (program.isEmpty() || wine.isEmpty() || workFolder.isEmpty()) {
            unavailable = "run by the test host_wine, which names the program and Wine";
            return;
        }
        startDisplay();
        if (!unavailable.empty())
            return;
        // A fresh prefix for every run, kept in the build folder.
        QDir(workFolder).removeRecursively();
        QDir().mkpath(workFolder);
        const int booted = runWine({QStringLiteral("wineboot"), QStringLiteral("--init")});
        if (booted != 0) {
            unavailable = "the Wine prefix could not be made (wineboot: " + std::to_string(booted) + ")";
            return;
        }
        // One server for all the runs, rather than one started and stopped for each.
        QProcess server;
        server.setProcessEnvironment(wineEnvironment());
        server.start(wineServer, {QStringLiteral("-p")});
        server.waitForFinished(30000);
    }

    static void TearDownTestSuite()
    {
        if (!wineServer.isEmpty() && display) {
            QProcess server;
            server.setProcessEnvironment(wineEnvironment());
            server.start(wineServer, {QStringLiteral("-k")});
            server.waitForFinished(30000);
        }
        if (display) {
            display->kill();
            display->waitForFinished(10000);
            display.reset();
        }
    }

    void SetUp() override
    {
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
    }

    // Xvfb picks a free display number and writes it out once it accepts connections.
    static void startDisplay()
    {
        display = std::make_unique<QProcess>();
        display->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && display->waitForReadyRead(60000))
            number += display->readAllStandardOutput();
        if (!number.contains('\n')) {
            unavailable = "Xvfb did not start";
            display.reset();
            return;
        }
        displayName = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }

    static QProcessEnvironment wineEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), workFolder + QStringLiteral("/prefix"));
        environment.insert(QStringLiteral("DISPLAY"), displayName);
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // No offer to install Wine's .NET and HTML engines: nothing here needs them.
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        return environment;
    }

    static int runWine(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = wineEnvironment();
        for (const QString &name : extra.keys())
            environment.insert(name, extra.value(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workFolder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(wine, arguments);
        // A program that never ends its loop fails here rather than hanging the test run.
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished(10000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The path of a file in the work folder, as the Windows side names it (Wine's drive Z: is /).
    static QString windowsPath(const QString &name) { return QStringLiteral("Z:") + workFolder + QLatin1Char('/') + name; }

    // The display's DPI, in the registry value Wine reads at each program's start.
    static void setDpi(int dpi)
    {
        if (dpi == currentDpi)
            return;
        currentDpi = dpi;
        ASSERT_EQ(runWine({QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Control Panel\\Desktop"),
                           QStringLiteral("/v"), QStringLiteral("LogPixels"), QStringLiteral("/t"),
                           QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QString::number(dpi), QStringLiteral("/f")}),
                  0);
    }

    static WineRun runProgram(int dpi, const QString &script, QProcessEnvironment settings = {},
                              const QStringList &arguments = {})
    {
        setDpi(dpi);
        const QString log = QStringLiteral("engine-%1.log").arg(++runs);
        QFile::remove(workFolder + QLatin1Char('/') + log);
        settings.insert(QStringLiteral("QUILLOMAR_ENGINE_LOG"), windowsPath(log));
        settings.insert(QStringLiteral("QUILLOMAR_ENGINE_SCRIPT"), script);
        WineRun run;
        run.exitCode = runWine(QStringList {program} + arguments, settings);
        QFile file(workFolder + QLatin1Char('/') + log);
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                if (!line.isEmpty())
                    run.events.push_back(json::parse(line.toStdString()));
            }
        }
        return run;
    }

    static inline QString program;
    static inline QString probe;
    static inline QString wine;
    static inline QString wineServer;
    static inline QString workFolder;
    static inline QString displayName;
    static inline std::unique_ptr<QProcess> display;
    static inline std::string unavailable;
    static inline int runs = 0;
    // A fresh prefix has the standard 96.
    static inline int currentDpi = 96;
};

const std::vector<std::string> pluginOrder {"connectivity", "file_selection", "cloud_auth",    "cloud_core",    "printing",
                                            "screen_info",  "sharing",        "url_launcher", "window_manager"};

TEST_F(WindowsProgram, OpensScaledToTheMonitorsDpiRunsTheEngineInItAndEndsWithZeroWhenClosed)
{
    struct Case {
        int dpi;
        json outer;
    };
    const Case cases[] = {
        {96, rectangle(10, 10, 10 + 1280, 10 + 720)},
        {120, rectangle(12, 12, 12 + 1600, 12 + 900)},
        {144, rectangle(15, 15, 15 + 1920, 15 + 1080)},
    };
    for (const Case &dpiCase : cases) {
        SCOPED_TRACE(dpiCase.dpi);
        const WineRun run = runProgram(dpiCase.dpi, QStringLiteral("observe;close"));
        EXPECT_EQ(run.exitCode, 0);

        ASSERT_EQ(run.named("monitorDpi").size(), 1u);
        EXPECT_EQ(run.named("monitorDpi")[0]["dpi"], dpiCase.dpi);
        const std::vector<json> steps = run.named("step");
        ASSERT_FALSE(steps.empty());
        const json &opened = steps[0];
        EXPECT_EQ(opened["outer"], dpiCase.outer);
        EXPECT_EQ(opened["title"], "Quillomar");
        // The engine's view is the window's child, fills its client area and has the focus.
        EXPECT_EQ(opened["viewIsChild"], true);
        EXPECT_EQ(opened["view"], opened["client"]);
        EXPECT_EQ(opened["viewFocused"], true);

        // The engine started at the client area's size, with the bundle and no arguments.
        ASSERT_EQ(run.named("create").size(), 1u);
        const json create = run.named("create")[0];
        EXPECT_EQ(create["width"], opened["client"][2]);
        EXPECT_EQ(create["height"], opened["client"][3]);
        EXPECT_EQ(create["bundle"], "data");
        EXPECT_EQ(create["arguments"], json::array());
        std::vector<std::string> registrars;
        for (const json &registrar : run.named("registrar"))
            registrars.push_back(registrar["name"]);
        EXPECT_EQ(registrars, pluginOrder);

        // The loop ends after the window's destruction released the engine; the class goes
        // only with the window object, after the loop and COM.
        EXPECT_EQ(run.systemCalls(), (std::vector<std::string> {"registerClass", "runMessageLoop", "messageLoopEnded",
                                                                 "uninitializeCom", "unregisterClass liveWindows=0"}));
        ASSERT_EQ(run.named("destroy").size(), 1u);
        EXPECT_EQ(run.named("destroy")[0]["classRegistered"], true);
        EXPECT_LT(run.position([](const json &e) { return e["event"] == "destroy"; }),
                  run.position([](const json &e) { return e.value("call", "") == "messageLoopEnded"; }));
        ASSERT_EQ(run.named("end").size(), 1u);
        EXPECT_EQ(run.named("end")[0]["classRegistered"], false);
    }
}

TEST_F(WindowsProgram, FollowsTheDpiChangeSizeActivationAndFontChangeMessages)
{
    const WineRun run = runProgram(96, QStringLiteral("dpi:144:100,50,1700,1000;size:900,600;activate;fontchange;close"));
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<json> steps = run.named("step");
    ASSERT_EQ(steps.size(), 5u);

    // Moved to a monitor of another DPI: exactly the rectangle the system suggests.
    EXPECT_EQ(steps[0]["step"], "dpi");
    EXPECT_EQ(steps[0]["outer"], rectangle(100, 50, 1700, 1000));
    EXPECT_EQ(steps[0]["view"], steps[0]["client"]);

    // Resized by the user: the view still fills the client area.
    EXPECT_EQ(steps[1]["step"], "size");
    EXPECT_EQ(steps[1]["outer"], rectangle(100, 50, 1000, 650));
    EXPECT_NE(steps[1]["client"], steps[0]["client"]);
    EXPECT_EQ(steps[1]["view"], steps[1]["client"]);

    // Activated with the focus elsewhere: the view has it again.
    EXPECT_EQ(steps[2]["step"], "activate");
    EXPECT_EQ(steps[2]["viewFocused"], true);

    EXPECT_EQ(steps[3]["step"], "fontchange");
    EXPECT_EQ(run.named("fontsReloaded").size(), 1u);

    // Each of them was offered to the engine first.
    for (const unsigned message : {0x02E0u, 0x0005u, 0x0006u, 0x001Du}) {
        SCOPED_TRACE(message);
        EXPECT_GE(run.position([&](const json &e) { return e["event"] == "offered" && e["message"] == message; }), 0);
    }
}

TEST_F(WindowsProgram, AMessageTheEngineAnswersIsLeftToIt)
{
    QProcessEnvironment settings;
    // The DPI change answered with 5, the activation with 9.
    settings.insert(QStringLiteral("QUILLOMAR_ENGINE_ANSWER"), QStringLiteral("0x02E0=5,6=9"));
    const WineRun run = runProgram(96, QStringLiteral("observe;dpi:144:100,50,1700,1000;activate;close"), settings);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<json> steps = run.named("step");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1]["result"], 5);
    EXPECT_EQ(steps[1]["outer"], steps[0]["outer"]);
    EXPECT_EQ(steps[2]["result"], 9);
    EXPECT_EQ(steps[2]["viewFocused"], false);
}

TEST_F(WindowsProgram, AnEngineThatFailsToStartEndsWithOneWithoutAMessageLoop)
{
    for (const char *failure : {"engine", "view"}) {
        SCOPED_TRACE(failure);
        QProcessEnvironment settings;
        settings.insert(QStringLiteral("QUILLOMAR_ENGINE_FAIL"), QString::fromLatin1(failure));
        const WineRun run = runProgram(96, QStringLiteral("observe;close"), settings);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.named("create").size(), 1u);
        EXPECT_TRUE(run.named("registrar").empty());
        EXPECT_TRUE(run.named("step").empty());
        // No loop ran; the class went only with the window object.
        const std::vector<std::string> calls = run.systemCalls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "registerClass");
        for (std::size_t index = 1; index < calls.size(); ++index)
            EXPECT_EQ(calls[index], "unregisterClass liveWindows=0");
        ASSERT_EQ(run.named("end").size(), 1u);
        EXPECT_EQ(run.named("end")[0]["classRegistered"], false);
    }
}

TEST_F(WindowsProgram, HandsItsArgumentsToTheEngineExactly)
{
    // Wine quotes the argument with the blank on the program's command line.
    const WineRun run = runProgram(96, QStringLiteral("close"), {}, {QStringLiteral("--till"), QStringLiteral("two words")});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.named("create").size(), 1u);
    EXPECT_EQ(run.named("create")[0]["arguments"], json::array({"--till", "two words"}));
}

TEST_F(WindowsProgram, CarriesItsVersionIconGroupAndManifest)
{
    QFile::remove(workFolder + QStringLiteral("/resources.json"));
    ASSERT_EQ(runWine({probe, QStringLiteral("resources"), QStringLiteral("Z:") + program,
                       windowsPath(QStringLiteral("resources.json"))}),
              0);
    QFile file(workFolder + QStringLiteral("/resources.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json resources = json::parse(file.readAll().toStdString());

    const json &version = resources["version"];
    EXPECT_EQ(version["fileVersion"], "1.0.1.0");
    EXPECT_EQ(version["productVersion"], "1.0.1.0");
    // English (United States), code page 1252.
    EXPECT_EQ(version["translations"], json::array({json::array({0x0409, 1252})}));
    EXPECT_EQ(version["strings"], json({{"CompanyName", "Quillomar"},
                                        {"FileDescription", "Quillomar"},
                                        {"FileVersion", "1.0.1"},
                                        {"InternalName", "Quillomar"},
                                        {"OriginalFilename", "quillomar.exe"},
                                        {"ProductName", "Quillomar"},
                                        {"ProductVersion", "1.0.1"}}));

    std::vector<std::string> icons;
    for (const json &icon : resources["icons"]) {
        EXPECT_EQ(icon["width"], icon["height"]);
        EXPECT_EQ(icon["bits"], 32);
        EXPECT_EQ(icon["groupBits"], 32);
        icons.push_back(icon["format"].get<std::string>() + " " + std::to_string(icon["width"].get<int>()));
    }
    EXPECT_EQ(icons, (std::vector<std::string> {"bmp 16", "bmp 24", "bmp 32", "bmp 48", "bmp 64", "bmp 96", "bmp 128",
                                                "bmp 256", "png 512"}));
    EXPECT_EQ(resources["iconLoads"], true);

    const std::string manifest = resources["manifest"];
    for (const char *part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST_F(WindowsProgram, ConvertsWideTextAsTheLinuxProgramDoes)
{
    const std::vector<WideTextCase> cases = wideTextCases();
    QByteArray input;
    for (const WideTextCase &conversion : cases) {
        QStringList units;
        for (const char16_t unit : conversion.input)
            units.append(QString::number(unsigned(unit), 16));
        input += units.join(QLatin1Char(' ')).toLatin1() + '\n';
    }
    input += "none\n";
    QFile in(workFolder + QStringLiteral("/utf8-in.txt"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(input);
    in.close();
    QFile::remove(workFolder + QStringLiteral("/utf8-out.txt"));
    ASSERT_EQ(runWine({probe, QStringLiteral("utf8"), windowsPath(QStringLiteral("utf8-in.txt")),
                       windowsPath(QStringLiteral("utf8-out.txt"))}),
              0);

    QFile out(workFolder + QStringLiteral("/utf8-out.txt"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = out.readAll().split('\n');
    ASSERT_GE(lines.size(), qsizetype(cases.size() + 1));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(QByteArray::fromHex(lines[qsizetype(index)]).toStdString(), cases[index].expected);
    }
    EXPECT_EQ(lines[qsizetype(cases.size())], "") << "no text gives an empty one";
}

} // namespace
} // namespace quillomar::host::test
