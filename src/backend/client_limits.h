#pragma once

// What the local back-end allows each client: how often it may fail a password or sign up, and
// how many of the few password checks it may hold at once. Failures are kept per name and per
// client address; they slow the wrong guesses, never the till that knows its password.

#include <QString>

#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <string>

namespace quillomar::backend {

// How a kind of event is paced: the first `free` ones go at once; from then on each waits
// twice as long as the one before, from `firstWaitMs` up to `longestWaitMs`. Each `forgiveMs`
// without one forgives one, so that a client that stops is free again in time.
struct Pace {
    int free = 5;
    qint64 firstWaitMs = 1000;
    qint64 longestWaitMs = 300000;
    qint64 forgiveMs = 60000;
};

class Backoff {
public:
    // Milliseconds of a steady clock; the default is the system's.
    using Clock = std::function<qint64()>;
    explicit Backoff(Clock clock = {});

    qint64 now() const;
    // How long the key must still wait before its next event is taken (0: at once).
    qint64 waitMs(const std::string &key, const Pace &pace) const;
    // Counts an event of the key (a failed sign-in, a sign-up).
    void count(const std::string &key, const Pace &pace);
    void forget(const std::string &key) { entries_.erase(key); }

private:
    struct Entry {
        qint64 count = 0;
        qint64 last = 0;
        qint64 forgiveMs = 60000;
    };
    // The events still held against the entry at `at`.
    static qint64 standing(const Entry &entry, qint64 at);

    Clock clock_;
    std::map<std::string, Entry> entries_;
};

// The password checks running at once: at most `total`, of which names never signed in before
// may hold only `total - keptForKnown`, and one client at most `perClient`. A check that finds no
// slot free waits for one, in the order asked, and is never refused: tills that all sign in at
// once (after a power cut) are each answered in turn.
class CheckSlots {
public:
    CheckSlots(int total, int keptForKnown, int perClient)
        : total_(total), keptForKnown_(keptForKnown), perClient_(perClient)
    {
    }
    // Runs `start` once a slot is taken for it (at once when one is free); the check gives the
    // slot back with give(). A waiting check that is no longer `wanted` (its client left) is
    // dropped when its turn comes.
    void request(const QString &client, bool known, std::function<void()> start, std::function<bool()> wanted = {});
    void give(const QString &client, bool known);
    // The checks waiting for a slot.
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        QString client;
        bool known = false;
        std::function<void()> start;
        std::function<bool()> wanted;
    };
    bool free(const QString &client, bool known) const;
    void take(const QString &client, bool known);

    int total_;
    int keptForKnown_;
    int perClient_;
    int running_ = 0;
    int runningUnknown_ = 0;
    std::map<QString, int> perClientRunning_;
    std::deque<Waiting> waiting_;
};

// A sign-in name as compared: trimmed, in compatibility form (NFKC) and case-folded, without
// invisible characters.
std::string signInName(const std::string &text);
// The name's look: signInName with the Cyrillic and Greek letters that look like Latin ones read
// as those Latin letters, so that two names a person cannot tell apart have the same look.
std::string lookOfName(const std::string &text);

} // namespace quillomar::backend
