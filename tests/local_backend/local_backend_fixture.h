#pragma once

// Starts the real quillomar-backend program on a free port with a data file of its own, and a
// client (the application's HttpService) pointed at it that sends a bearer session.

#include "networking/http_interceptor.h"
#include "networking/http_service.h"
#include "networking/networking_app_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace quillomar::test {

// Adds the session the test holds to every request, as the application's own step does with
// the stored one.
class SessionHeader final : public HttpInterceptor {
public:
    QByteArray value;
    void onRequest(QNetworkRequest &request, const HttpRequest &) override
    {
        if (!value.isEmpty())
            request.setRawHeader("Authorization", value);
    }
};

// One run of the program; stopped (and its output kept) when destroyed or stopped.
class BackendRun {
public:
    explicit BackendRun(const QStringList &arguments)
    {
        process_.setProgram(QStringLiteral(QUILLOMAR_BACKEND_PROGRAM));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    ~BackendRun() { stop(); }

    // Waits for the address line; false when the program ended or said nothing in time.
    bool waitForOrigin()
    {
        const bool ok = spinUntil([this] {
            collect();
            return !origin.isEmpty() || process_.state() == QProcess::NotRunning;
        }, 60000);
        return ok && !origin.isEmpty();
    }
    // Waits for the program to end by itself; its exit code, or -1 when it did not end.
    int waitForExit()
    {
        if (!process_.waitForFinished(60000))
            return -1;
        collect();
        return process_.exitCode();
    }
    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        collect();
    }

    QString origin;
    QByteArray output;
    QByteArray errors;

private:
    void collect()
    {
        output += process_.readAllStandardOutput();
        errors += process_.readAllStandardError();
        static const QRegularExpression line(QStringLiteral("^QUILLOMAR_API_ORIGIN=(\\S+)$"),
                                             QRegularExpression::MultilineOption);
        const auto match = line.match(QString::fromUtf8(output));
        if (match.hasMatch())
            origin = match.captured(1);
    }
    QProcess process_;
};

class LocalBackendProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    }
    void TearDown() override { CacheStorageManager::setCacheStorage(nullptr); }

    QString databasePath() const { return dir.filePath(QStringLiteral("backend.sqlite")); }

    // Starts the program on the data file and points a fresh client at it.
    void start(QStringList extra = {})
    {
        run = std::make_unique<BackendRun>(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                                       QStringLiteral("--db"), databasePath()}
                                           + extra);
        ASSERT_TRUE(run->waitForOrigin()) << run->errors.toStdString();
        http = std::make_shared<HttpService>(QUrl(run->origin + QStringLiteral("/public/")));
        http->start();
        session = std::make_shared<SessionHeader>();
        http->addInterceptor(session);
        app = std::make_shared<NetworkingAppService>(http);
    }

    // Signs in with the account the program printed and keeps the session for later requests.
    void signIn()
    {
        static const QRegularExpression printed(QStringLiteral("user name \"([^\"]+)\", password \"([^\"]+)\""));
        const auto match = printed.match(QString::fromUtf8(run->output));
        ASSERT_TRUE(match.hasMatch()) << run->output.toStdString();
        const HttpResponse reply = runTask(http->post(
            QStringLiteral("connector/api/pos/login"),
            nlohmann::ordered_json{{"username", match.captured(1).toStdString()},
                                   {"password", match.captured(2).toStdString()}}));
        token = QByteArray::fromStdString(reply.data.value("access_token", std::string()));
        session->value = QByteArray::fromStdString(reply.data.value("token_type", std::string())) + ' ' + token;
    }

    QTemporaryDir dir;
    std::unique_ptr<BackendRun> run;
    std::shared_ptr<HttpService> http;
    std::shared_ptr<SessionHeader> session;
    std::shared_ptr<NetworkingAppService> app;
    QByteArray token;
};

} // namespace quillomar::test
