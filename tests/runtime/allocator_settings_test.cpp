// The start-up restart that puts the allocator settings in force: it must happen once (never
// a loop), keep the user's own settings winning, honour the opt-out, and give the programs the
// application starts the environment the user gave it.
#include "runtime/allocator_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace quillomar {
namespace {

constexpr const char *kChildVariable = "QUILLOMAR_TEST_ALLOCATOR_CHILD";

// The environment this process was started with, not as changed since (the C library itself
// cuts GLIBC_TUNABLES short in place while reading it, so only its start can be relied on).
std::map<std::string, std::string> startEnvironment()
{
    QFile file(QStringLiteral("/proc/self/environ"));
    std::map<std::string, std::string> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &entry : file.readAll().split('\0')) {
        const auto equals = entry.indexOf('=');
        if (equals > 0)
            out[entry.left(equals).toStdString()] = entry.mid(equals + 1).toStdString();
    }
    return out;
}

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "<unset>";
}

// Runs in a child started by the test below: restarts, then reports what it sees.
TEST(AllocatorSettingsChild, ReportsAfterRestart)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "runs only as the child of AllocatorSettings tests";
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    std::vector<std::string> words;
    for (const QByteArray &word : cmdline.readAll().split('\0'))
        if (!word.isEmpty())
            words.push_back(word.toStdString());
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    restartWithAllocatorSettings(argv.data());

    const auto start = startEnvironment();
    const auto tunables = start.find("GLIBC_TUNABLES");
    const auto marker = start.find("QUILLOMAR_ALLOCATOR_SET");
    std::printf("started-with=%s\n", tunables == start.end() ? "<unset>" : tunables->second.c_str());
    std::printf("started-marker=%s\n", marker == start.end() ? "<unset>" : marker->second.c_str());
    std::printf("now=%s\n", variable("GLIBC_TUNABLES").c_str());
    std::printf("marker=%s\n", variable("QUILLOMAR_ALLOCATOR_SET").c_str());
    std::fflush(stdout);
}

struct Case {
    const char *what;
    std::vector<std::pair<QString, QString>> environment;
    std::string startedWith;   // the start of what the allocator read
    std::string startedMarker; // "restarted:..." when this run is the restart
    std::string now;           // what programs started from here inherit
    std::string marker;
};

TEST(AllocatorSettings, RestartsOnceWithTheSettingsAndHandsBackTheUsersEnvironment)
{
    const std::string ours = allocatorTunables();
    const std::string first = ours.substr(0, ours.find(':'));
    const std::vector<Case> cases = {
        {"no settings of the user's", {}, first, "restarted:", "<unset>", "<unset>"},
        {"the user's settings come last, so they win",
         {{QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=0")}}, first,
         "restarted:glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0", "<unset>"},
        {"opted out: nothing changes",
         {{QStringLiteral("QUILLOMAR_ALLOCATOR_SET"), QStringLiteral("1")}}, "<unset>", "1",
         "<unset>", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
        environment.remove(QStringLiteral("QUILLOMAR_ALLOCATOR_SET"));
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        for (const auto &[name, value] : c.environment)
            environment.insert(name, value);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=AllocatorSettingsChild.*")});
        ASSERT_TRUE(child.waitForFinished(30000));
        const std::string output = child.readAllStandardOutput().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("started-with=" + c.startedWith), std::string::npos) << output;
        EXPECT_NE(output.find("started-marker=" + c.startedMarker + "\n"), std::string::npos)
            << output;
        EXPECT_NE(output.find("now=" + c.now + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find("marker=" + c.marker + "\n"), std::string::npos) << output;
    }
}

} // namespace
} // namespace quillomar
