// A writer killed at arbitrary points loses nothing it reported written and leaves nothing
// half-written. The writer is this test program itself, started again with a filter that runs
// only the disabled child test below, reporting each committed write over a pipe.
#include "box_test_support.h"

#include "packages/pos_caching/box_database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quillomar::test {
namespace {

constexpr const char *kDirVariable = "QUILLOMAR_BOX_CRASH_DIR";
constexpr const char *kRoundVariable = "QUILLOMAR_BOX_CRASH_ROUND";
constexpr int kReportFd = 3;

// Step s of round r writes either one brand or (every third step) a group of three in one
// transaction. The content follows from the key, so a reader can tell a whole record.
QString stepKey(int round, int step, int part)
{
    return QStringLiteral("r%1-s%2-%3").arg(round).arg(step, 5, 10, QLatin1Char('0')).arg(part);
}
bool isGroupStep(int step) { return step % 3 == 2; }
int partsOf(int step) { return isGroupStep(step) ? 3 : 1; }
std::shared_ptr<const BrandList> recordFor(const QString &key)
{
    // Long enough to cross page boundaries now and then.
    return brand(key, key + QStringLiteral(" name"), QString(1500 + key.size() * 37, QChar(u'é')));
}

std::unique_ptr<BoxDatabase> openBrands(const QString &dir)
{
    return BoxDatabase::open(dir + QStringLiteral("/boxes.sqlite3"), testRegistry());
}

// The child: writes until it is killed.
TEST(BoxCrashChild, DISABLED_WritesUntilKilled)
{
    const char *dir = std::getenv(kDirVariable);
    const char *round = std::getenv(kRoundVariable);
    if (!dir || !round)
        GTEST_SKIP() << "runs only as the crash test's child";
    const int r = std::atoi(round);
    auto db = openBrands(QString::fromLocal8Bit(dir));
    Box &box = db->openBox(QStringLiteral("brand_list"), BrandList::kTypeId);
    for (int step = 0; step < 100000; ++step) {
        if (isGroupStep(step)) {
            db->transaction([&] {
                for (int part = 0; part < 3; ++part)
                    box.put(stepKey(r, step, part), recordFor(stepKey(r, step, part)));
            });
        } else {
            box.put(stepKey(r, step, 0), recordFor(stepKey(r, step, 0)));
        }
        const std::string line = std::to_string(step) + "\n";
        if (::write(kReportFd, line.data(), line.size()) != ssize_t(line.size()))
            std::_Exit(3);
    }
}

struct Child {
    pid_t pid = -1;
    int readFd = -1;
};

Child spawnWriter(const QString &dir, int round)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind(kDirVariable, 0) != 0 && entry.rfind(kRoundVariable, 0) != 0)
            env.push_back(entry);
    }
    env.push_back(std::string(kDirVariable) + "=" + dir.toStdString());
    env.push_back(std::string(kRoundVariable) + "=" + std::to_string(round));
    std::vector<char *> envp;
    for (auto &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    static char program[] = "/proc/self/exe";
    static char filter[] = "--gtest_filter=BoxCrashChild.DISABLED_WritesUntilKilled";
    static char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char *argv[] = {program, filter, alsoDisabled, nullptr};

    Child child;
    const int rc = posix_spawn(&child.pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("posix_spawn failed");
    }
    child.readFd = fds[0];
    return child;
}

// Reads report lines; stops once `until` steps are reported (or, with until < 0, at the end of
// the pipe). Gives every step reported so far. Fails after 10 s without news.
void readReports(int fd, std::string &buffer, std::set<int> &reported, int until)
{
    char chunk[4096];
    while (until < 0 || int(reported.size()) < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            throw std::runtime_error("the writer went silent");
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the writer is gone
        buffer.append(chunk, std::size_t(n));
        std::size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            reported.insert(std::stoi(buffer.substr(0, newline)));
            buffer.erase(0, newline + 1);
        }
    }
}

TEST(BoxCrashSafety, KilledWriterLosesNothingItReportedAndLeavesNothingHalfWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Where each round's writer is killed: after this many reported steps, plus a short random
    // delay so that the kill also lands inside a write.
    const int killAfter[] = {0, 1, 4, 9, 17, 30, 45, 60};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicros(0, 3000);

    for (int round = 0; round < int(std::size(killAfter)); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child child = spawnWriter(dir.path(), round);
        std::set<int> reported;
        std::string buffer;
        readReports(child.readFd, buffer, reported, killAfter[round]);
        const auto spinUntil =
            std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicros(random));
        while (std::chrono::steady_clock::now() < spinUntil) {
        }
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
        readReports(child.readFd, buffer, reported, -1); // reports written before the kill
        ::close(child.readFd);

        auto db = openBrands(dir.path());
        EXPECT_EQ(db->integrityCheck(), QStringLiteral("ok"));
        Box &box = db->openBox(QStringLiteral("brand_list"), BrandList::kTypeId);
        EXPECT_TRUE(db->quarantinedRecords().empty()) << "a stored record did not read back";

        // Every reported step is there, whole.
        for (int step : reported) {
            for (int part = 0; part < partsOf(step); ++part) {
                const QString key = stepKey(round, step, part);
                const auto stored = box.get<BrandList>(key);
                ASSERT_TRUE(stored) << key.toStdString() << " was reported but is missing";
                EXPECT_EQ(*stored, *recordFor(key));
            }
        }
        // What is there beyond the reports is at most the one step that was committed but not
        // yet reported, and it is whole: a group is all there or not at all.
        std::map<int, int> partsPresent;
        const QString prefix = QStringLiteral("r%1-").arg(round);
        for (const auto &key : box.keys()) {
            if (!key.text().startsWith(prefix))
                continue;
            const int step = key.text().section(QLatin1Char('-'), 1, 1).mid(1).toInt();
            ++partsPresent[step];
            EXPECT_EQ(*box.get<BrandList>(key), *recordFor(key.text()));
        }
        int unreported = 0;
        for (const auto &[step, parts] : partsPresent) {
            EXPECT_EQ(parts, partsOf(step)) << "step " << step << " is half there";
            if (!reported.count(step)) {
                ++unreported;
                EXPECT_EQ(step, reported.empty() ? 0 : *reported.rbegin() + 1);
            }
        }
        EXPECT_LE(unreported, 1);
    }
}

} // namespace
} // namespace quillomar::test
