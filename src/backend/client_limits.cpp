#include "client_limits.h"

#include <algorithm>
#include <chrono>

namespace quillomar::backend {

namespace {

// Entries are forgotten once they forgive everything, and looked over when this many are kept.
constexpr std::size_t kTidyAt = 20000;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Backoff::Backoff(Clock clock) : clock_(std::move(clock)) {}

qint64 Backoff::now() const
{
    return clock_ ? clock_() : steadyMs();
}

qint64 Backoff::standing(const Entry &entry, qint64 at)
{
    const qint64 forgiven = entry.forgiveMs > 0 ? std::max<qint64>(0, at - entry.last) / entry.forgiveMs : 0;
    return std::max<qint64>(0, entry.count - forgiven);
}

qint64 Backoff::waitMs(const std::string &key, const Pace &pace) const
{
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return 0;
    const qint64 at = now();
    const qint64 held = standing(found->second, at);
    if (held < pace.free)
        return 0;
    const int doublings = int(std::min<qint64>(held - pace.free, 30));
    const qint64 wait = std::min<qint64>(pace.firstWaitMs << std::min(doublings, 20), pace.longestWaitMs);
    return std::max<qint64>(0, found->second.last + wait - at);
}

void Backoff::count(const std::string &key, const Pace &pace)
{
    const qint64 at = now();
    if (entries_.size() >= kTidyAt)
        std::erase_if(entries_, [at](const auto &entry) { return standing(entry.second, at) == 0; });
    Entry &entry = entries_[key];
    entry.count = standing(entry, at) + 1;
    entry.last = at;
    entry.forgiveMs = pace.forgiveMs;
}

bool CheckSlots::free(const QString &client, bool known) const
{
    const auto mine = perClientRunning_.find(client);
    return running_ < total_ && (mine == perClientRunning_.end() || mine->second < perClient_)
           && (known || runningUnknown_ < total_ - keptForKnown_);
}

void CheckSlots::take(const QString &client, bool known)
{
    ++perClientRunning_[client];
    ++running_;
    if (!known)
        ++runningUnknown_;
}

void CheckSlots::request(const QString &client, bool known, std::function<void()> start, std::function<bool()> wanted)
{
    // Those already waiting have no slot free for them (give() starts them as soon as one is),
    // so taking a free one now holds none of them back.
    if (free(client, known)) {
        take(client, known);
        start();
        return;
    }
    waiting_.push_back({client, known, std::move(start), std::move(wanted)});
}

void CheckSlots::give(const QString &client, bool known)
{
    --running_;
    if (!known)
        --runningUnknown_;
    const auto found = perClientRunning_.find(client);
    if (found != perClientRunning_.end() && --found->second <= 0)
        perClientRunning_.erase(found);
    // The first waiting checks that a slot is free for, in the order they asked.
    for (auto it = waiting_.begin(); it != waiting_.end() && running_ < total_;) {
        if (it->wanted && !it->wanted()) {
            it = waiting_.erase(it);
            continue;
        }
        if (!free(it->client, it->known)) {
            ++it;
            continue;
        }
        Waiting next = std::move(*it);
        it = waiting_.erase(it);
        take(next.client, next.known);
        next.start();
    }
}

std::string signInName(const std::string &text)
{
    QString name = QString::fromStdString(text).normalized(QString::NormalizationForm_KC).toCaseFolded();
    // Characters that show nothing: a name with one reads as the name without it.
    name.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x00AD || (u >= 0x200B && u <= 0x200F) || (u >= 0x2060 && u <= 0x2064) || u == 0xFEFF
               || u == 0x034F || (u >= 0x180B && u <= 0x180E) || (u >= 0xFE00 && u <= 0xFE0F);
    });
    return name.trimmed().toStdString();
}

std::string lookOfName(const std::string &text)
{
    // Lower-case forms only: the name is case-folded first, so an upper-case look-alike (Cyrillic
    // "В", Greek "Η", "Ν", "Ρ") arrives as its lower-case letter and is read as the Latin
    // capital it resembles.
    static const std::map<char16_t, char16_t> latin = {
        // Cyrillic
        {u'а', u'a'}, {u'в', u'b'}, {u'г', u'r'}, {u'д', u'a'}, {u'е', u'e'}, {u'ё', u'e'}, {u'з', u'3'},
        {u'к', u'k'}, {u'м', u'm'}, {u'н', u'h'}, {u'о', u'o'}, {u'п', u'n'}, {u'р', u'p'}, {u'с', u'c'},
        {u'т', u't'}, {u'у', u'y'}, {u'х', u'x'}, {u'ь', u'b'}, {u'ѕ', u's'}, {u'і', u'i'}, {u'ї', u'i'},
        {u'ј', u'j'}, {u'ԁ', u'd'}, {u'һ', u'h'}, {u'ӏ', u'l'}, {u'ԛ', u'q'}, {u'ԝ', u'w'}, {u'ү', u'y'},
        {u'ɡ', u'g'},
        // Greek
        {u'α', u'a'}, {u'β', u'b'}, {u'γ', u'y'}, {u'ε', u'e'}, {u'ζ', u'z'}, {u'η', u'h'}, {u'ι', u'i'},
        {u'κ', u'k'}, {u'μ', u'm'}, {u'ν', u'n'}, {u'ο', u'o'}, {u'ρ', u'p'}, {u'ς', u'c'}, {u'τ', u't'},
        {u'υ', u'y'}, {u'χ', u'x'}, {u'ϲ', u'c'}, {u'ϳ', u'j'},
    };
    QString name = QString::fromStdString(signInName(text));
    for (QChar &c : name) {
        const auto found = latin.find(c.unicode());
        if (found != latin.end())
            c = QChar(found->second);
    }
    return name.toStdString();
}

} // namespace quillomar::backend
