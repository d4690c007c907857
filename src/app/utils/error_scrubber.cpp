#include "utils/error_scrubber.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace quillomar {

ReportedError::ReportedError(QString typeName, QString description)
    : typeName_(std::move(typeName)), description_(std::move(description)),
      text_(toString().toStdString())
{
}

QString ReportedError::toString() const
{
    return description_.isEmpty() ? typeName_ : typeName_ + QStringLiteral(": ") + description_;
}

namespace {

struct ScrubRule {
    QRegularExpression pattern;
    QString replacement;
};

// The rules in the order they run. Later rules see the output of earlier ones, which is why
// "Authorization: Bearer x" ends as "Authorization: <redacted> <redacted>": rule 1 keeps the
// scheme word, then rule 2 takes it as the value of the key "authorization".
const std::vector<ScrubRule> &rules()
{
    static const std::vector<ScrubRule> list = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        const auto cs = QRegularExpression::NoPatternOption;
        std::vector<ScrubRule> r;
        // 1. Authorisation schemes: the scheme word stays, the credential goes.
        r.push_back({QRegularExpression(QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)"), ci),
                     QStringLiteral("$1 <redacted>")});
        // 2. Secrets written as key and value (query strings, JSON pairs, log lines).
        r.push_back({QRegularExpression(
                         QStringLiteral(R"((["']?\b(?:password|passwd|pwd|pass|pin|otp|token|access_token|)"
                                        R"(refresh_token|id_token|api_?key|secret|client_secret|authorization|)"
                                        R"(cookie|session)\b["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,&;}\]]+))"),
                         ci),
                     QStringLiteral("$1<redacted>")});
        // 3. Web tokens (base64url JSON header, payload and optional signature).
        r.push_back({QRegularExpression(
                         QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}(?:\.[A-Za-z0-9_-]+)?)"), cs),
                     QStringLiteral("<token>")});
        // 4. Service keys: secret-key and publishable-key prefixes (the kit's own key too).
        r.push_back({QRegularExpression(QStringLiteral(R"(\b(?:sk|pk)_[A-Za-z0-9]{16,}\b)"), cs),
                     QStringLiteral("<token>")});
        // 5. E-mail addresses.
        r.push_back({QRegularExpression(
                         QStringLiteral(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})"), cs),
                     QStringLiteral("<email>")});
        // 6. URL query strings: scheme, host and path stay, a fragment stays.
        r.push_back({QRegularExpression(QStringLiteral(R"((https?://[^\s?#]+)\?[^\s#]*)"), cs),
                     QStringLiteral("$1?<query>")});
        // 7. Phone-like numbers: seven or more digits, single blanks or hyphens between them.
        r.push_back({QRegularExpression(QStringLiteral(R"(\+?\d(?:[\s-]?\d){6,})"), cs),
                     QStringLiteral("<number>")});
        // 8. Long opaque tokens (base64 or base64url, up to two padding signs).
        r.push_back({QRegularExpression(QStringLiteral(R"(\b[A-Za-z0-9+/_-]{40,}={0,2})"), cs),
                     QStringLiteral("<token>")});
        for (const ScrubRule &rule : r)
            Q_ASSERT(rule.pattern.isValid());
        return r;
    }();
    return list;
}

// "$n" is group n of the match (nothing when the group did not take part); every other
// character is copied.
void appendReplacement(QString &out, const QString &tmpl, const QRegularExpressionMatch &match)
{
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl.at(i);
        if (c == u'$' && i + 1 < tmpl.size() && tmpl.at(i + 1).isDigit()
            && tmpl.at(i + 1).unicode() < 128) {
            const int group = tmpl.at(i + 1).unicode() - u'0';
            if (group <= match.lastCapturedIndex() && match.capturedStart(group) >= 0)
                out += match.capturedView(group);
            ++i;
        } else {
            out += c;
        }
    }
}

QString applyRule(const QString &text, const ScrubRule &rule)
{
    QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        appendReplacement(out, rule.replacement, match);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString finish(const QString &description)
{
    return ErrorScrubber::clip(ErrorScrubber::scrub(description), ErrorScrubber::kMaxLength);
}

} // namespace

QString ErrorScrubber::scrub(QStringView text)
{
    QString result = text.toString();
    for (const ScrubRule &rule : rules())
        result = applyRule(result, rule);
    return result;
}

QString ErrorScrubber::clip(const QString &text, int maxLength)
{
    if (maxLength < 0)
        maxLength = 0;
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    // Never leave half of a surrogate pair at the end: it would not survive UTF-8.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString ErrorScrubber::describeHttp(const HttpErrorDescription &error)
{
    QStringList parts;
    parts << error.kindName();
    if (const std::optional<int> status = error.responseStatus())
        parts << QStringLiteral("HTTP %1").arg(*status);
    parts << error.requestMethod().toUpper();
    const QUrl url(error.requestPath(), QUrl::StrictMode);
    parts << (url.isValid() ? url.path(QUrl::FullyEncoded) : QString());
    parts.removeAll(QString());
    return parts.join(u' ');
}

QString ErrorScrubber::describe(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpErrorDescription *>(&error))
        return finish(describeHttp(*http));
    // Format errors and every other exception carry their text in what().
    return finish(QString::fromUtf8(error.what()));
}

QString ErrorScrubber::describe(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e);
    } catch (const QString &text) {
        return finish(text);
    } catch (const std::string &text) {
        return finish(QString::fromStdString(text));
    } catch (const char *text) {
        return finish(QString::fromUtf8(text));
    } catch (...) {
        return QString();
    }
}

QString ErrorScrubber::typeNameOf(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

ReportedError ErrorScrubber::reported(const std::exception &error)
{
    return ReportedError(typeNameOf(error), describe(error));
}

ReportedError ErrorScrubber::reported(const std::exception_ptr &error)
{
    if (!error)
        return ReportedError(QStringLiteral("unknown"), QString());
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return reported(e);
    } catch (const QString &text) {
        return ReportedError(QStringLiteral("QString"), finish(text));
    } catch (const std::string &text) {
        return ReportedError(QStringLiteral("std::string"), finish(QString::fromStdString(text)));
    } catch (const char *text) {
        return ReportedError(QStringLiteral("const char*"), finish(QString::fromUtf8(text)));
    } catch (...) {
        return ReportedError(QStringLiteral("unknown"), QString());
    }
}

} // namespace quillomar
