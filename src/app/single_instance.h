#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace quillomar {

// One till per user account and data folder. The first start answers on a local socket that
// only this user account may use; a later start asks it to bring its window to the front and
// then leaves, instead of running into the first one's lock on the box database.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `key` names the socket: starts with the same key are one till.
    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The key of this user account's data folder.
    static QString defaultKey();
    // The socket's name for a key: a hash under the user's private runtime folder when there is
    // one, so that another account can neither answer nor squat on it.
    static QString socketName(const QString &key);

    // Asks a running till to show its window; true when one confirmed within the time limit,
    // and this process should then leave.
    bool askRunningInstanceToShow(int timeoutMs = 2000) const;

    // Answers later starts from now on, calling `show` for each. False when the socket cannot
    // be opened; start-up then goes on (the database lock still keeps a second till out).
    bool listen(std::function<void()> show);

private:
    void answer();

    QString name_;
    QLocalServer *server_ = nullptr;
    std::function<void()> show_;
};

} // namespace quillomar
