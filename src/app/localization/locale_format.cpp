/*
 * Formats numbers and dates by letting Qt write them in the current locale and then correcting the
 * result. Numbers have Qt's symbols exchanged for those of the symbol table; dates, times and
 * date-times only have their digits made ASCII where the locale name or its language is marked for
 * it. The tag, the replaced tables and the marked names live in the registered LocalizationState
 * and are read on each call, so a change shows in the next formatted text. Names are stored and
 * looked up with "_" as separator, so "zh-CN" and "zh_CN" meet in one entry.
 */
#include "localization/locale_format.h"

#include "localization/localization_state.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quillomar {

namespace {

// The registered state's format part: read without one as a fresh process would, written only
// with one.
const LocalizationState::Format &readState()
{
    // An empty format part stands in when no state is registered, so readers find no tag, no
    // replaced tables and no marked names.
    static const LocalizationState::Format none;
    const LocalizationState *state = LocalizationState::registered();
    return state ? state->format : none;
}

LocalizationState::Format &writeState()
{
    return LocalizationState::required().format;
}

// Changes the separator only, not the case. Names must pass through here both when stored and when
// looked up, or the entries would not be found.
QString canonicalName(const QString &name)
{
    QString out = name;
    out.replace(u'-', u'_');
    return out;
}

// Expects a canonical name: "ar_EG" gives "ar", a bare language gives itself, and "ar-EG" would
// not be cut.
QString languagePart(const QString &canonical)
{
    const qsizetype cut = canonical.indexOf(u'_');
    return cut < 0 ? canonical : canonical.left(cut);
}

NumberSymbols symbolsOf(const QLocale &locale, const QString &name)
{
    NumberSymbols s;
    // The name travels with the symbols because replaceNumberSymbols uses it as the key.
    s.name = name;
    s.zeroDigit = locale.zeroDigit();
    s.decimalSeparator = locale.decimalPoint();
    s.groupSeparator = locale.groupSeparator();
    s.percentSign = locale.percent();
    s.plusSign = locale.positiveSign();
    s.minusSign = locale.negativeSign();
    s.exponentSymbol = locale.exponential();
    s.infinity = QStringLiteral("∞");
    s.notANumber = QStringLiteral("NaN");
    return s;
}

// Rewrites text that Qt formatted with its own symbols into the symbols of the table.
QString translateSymbols(const QString &text, const NumberSymbols &from, const NumberSymbols &to)
{
    std::vector<std::pair<QString, QString>> swaps;
    // Equal symbols need no swap. An empty one must be left out, since it would match at every
    // position and the loop below would not move on.
    const auto addSwap = [&](const QString &a, const QString &b) {
        if (!a.isEmpty() && a != b)
            swaps.emplace_back(a, b);
    };
    addSwap(from.minusSign, to.minusSign);
    addSwap(from.plusSign, to.plusSign);
    addSwap(from.percentSign, to.percentSign);
    addSwap(from.decimalSeparator, to.decimalSeparator);
    addSwap(from.groupSeparator, to.groupSeparator);
    addSwap(from.exponentSymbol, to.exponentSymbol);
    // Longer symbols first, so that a two-unit minus sign is not cut by a one-unit swap.
    std::stable_sort(swaps.begin(), swaps.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    // A digit is written as the target zero plus its value, which needs a zero of a single UTF-16
    // unit. When both zeros are the same, digits are copied.
    const bool swapDigits = from.zeroDigit != to.zeroDigit && to.zeroDigit.size() == 1;
    const char16_t zero = swapDigits ? to.zeroDigit.at(0).unicode() : u'0';

    QString out;
    out.reserve(text.size());
    // One pass, in which replaced text is not looked at again; two passes would spoil a swap of
    // "." and ",". With Arabic symbols as source and ASCII as target, "١٬٢٣٤٫٥٠" becomes
    // "1,234.50".
    for (qsizetype i = 0; i < text.size();) {
        bool swapped = false;
        for (const auto &[a, b] : swaps) {
            if (QStringView(text).mid(i).startsWith(a)) {
                out += b;
                i += a.size();
                swapped = true;
                break;
            }
        }
        if (swapped)
            continue;
        const QChar c = text.at(i);
        if (swapDigits && c.category() == QChar::Number_DecimalDigit)
            out += QChar(char16_t(zero + c.digitValue()));
        else
            out += c;
        ++i;
    }
    return out;
}

QString dateText(const QString &formatted)
{
    // This is the tag the callers have just formatted with, so the digit choice belongs to the
    // same locale as the text.
    const QString tag = LocaleFormat::currentTag();
    return LocaleFormat::dateUsesNativeDigits(tag) ? formatted : LocaleFormat::latinDigits(formatted);
}

QLocale qtDefaultFor(const QString &tag)
{
    const QLocale locale = LocaleFormat::qtLocaleFor(tag);
    // Only the digits decide here, so German stays as it is with its "," for decimals.
    if (locale.zeroDigit() == QStringLiteral("0"))
        return locale;
    // The first territory of the same language and script that has ASCII digits, "." and "," is
    // taken.
    for (const QLocale &candidate : QLocale::matchingLocales(locale.language(), locale.script(), QLocale::AnyTerritory)) {
        if (candidate.zeroDigit() == QStringLiteral("0") && candidate.decimalPoint() == QStringLiteral(".")
            && candidate.groupSeparator() == QStringLiteral(","))
            return candidate;
    }
    // No variant with ASCII digits (Persian, Bengali): Qt's own controls fall back to English
    // data rather than show native digits.
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

std::optional<QString> LocaleFormat::defaultLocale()
{
    return readState().defaultTag;
}

void LocaleFormat::setDefaultLocale(const std::optional<QString> &tag)
{
    writeState().defaultTag = tag;
    // Without a tag Qt goes back to the system's locale, while currentTag answers "en".
    QLocale::setDefault(tag ? qtDefaultFor(*tag) : QLocale::system());
}

QString LocaleFormat::currentTag()
{
    return readState().defaultTag.value_or(QStringLiteral("en"));
}

QLocale LocaleFormat::qtLocaleFor(const QString &tag)
{
    return QLocale(canonicalName(tag));
}

NumberSymbols LocaleFormat::numberSymbols(const QString &name)
{
    const QString canonical = canonicalName(name);
    // The full name is tried before its language, so an entry for "ar" also serves "ar_SA" unless
    // that has its own. The result then carries the name "ar".
    const auto &replaced = readState().replacedSymbols;
    if (auto it = replaced.find(canonical); it != replaced.end())
        return it->second;
    if (auto it = replaced.find(languagePart(canonical)); it != replaced.end())
        return it->second;
    return symbolsOf(QLocale(canonical), canonical);
}

NumberSymbols LocaleFormat::qtNumberSymbols(const QString &name)
{
    // Passes over the replaced tables, so Qt's own symbols can still be read after a replacement.
    const QString canonical = canonicalName(name);
    return symbolsOf(QLocale(canonical), canonical);
}

bool LocaleFormat::hasLocaleData(const QString &name)
{
    // Qt answers with the C locale for a name it does not know.
    return QLocale(canonicalName(name)).language() != QLocale::C;
}

bool LocaleFormat::hasReplacedSymbols(const QString &name)
{
    // Tests the exact name only: with just "ar" replaced, "ar_EG" gives false although
    // numberSymbols would find the entry of "ar".
    return readState().replacedSymbols.count(canonicalName(name)) > 0;
}

void LocaleFormat::replaceNumberSymbols(const NumberSymbols &symbols)
{
    // A second table for the same name overwrites the first.
    writeState().replacedSymbols[canonicalName(symbols.name)] = symbols;
}

bool LocaleFormat::dateUsesNativeDigits(const QString &name)
{
    const QString canonical = canonicalName(name);
    const auto &ascii = readState().asciiDateNames;
    // The set lists the exceptions, so an unmarked name keeps Qt's digits. Marking "fa" covers
    // "fa_IR" too.
    return !ascii.count(canonical) && !ascii.count(languagePart(canonical));
}

void LocaleFormat::setDateNativeDigits(const QString &name, bool native)
{
    // Erasing removes the exact name only; "fa_IR" keeps ASCII digits as long as "fa" is still
    // marked.
    if (native)
        writeState().asciiDateNames.erase(canonicalName(name));
    else
        writeState().asciiDateNames.insert(canonicalName(name));
}

QString LocaleFormat::number(double value, int decimals)
{
    const QString tag = currentTag();
    const QLocale locale = qtLocaleFor(tag);
    // The source symbols must come from the same locale that wrote the text, or they would not be
    // recognised in it. Under "en" with Qt's own table nothing is swapped, and 1234.5 gives
    // "1,234.50".
    return translateSymbols(locale.toString(value, 'f', decimals), symbolsOf(locale, tag), numberSymbols(tag));
}

QString LocaleFormat::integer(qint64 value)
{
    const QString tag = currentTag();
    const QLocale locale = qtLocaleFor(tag);
    // The value goes to Qt as an integer, without a detour through double, so large values keep
    // all their digits.
    return translateSymbols(locale.toString(value), symbolsOf(locale, tag), numberSymbols(tag));
}

QString LocaleFormat::date(const QDate &date, const QString &format)
{
    // Names and separators stay as the locale writes them; dateText touches digits only.
    return dateText(qtLocaleFor(currentTag()).toString(date, format));
}

QString LocaleFormat::date(const QDate &date, QLocale::FormatType type)
{
    return dateText(qtLocaleFor(currentTag()).toString(date, type));
}

QString LocaleFormat::dateTime(const QDateTime &dateTime, const QString &format)
{
    return dateText(qtLocaleFor(currentTag()).toString(dateTime, format));
}

QString LocaleFormat::time(const QTime &time, const QString &format)
{
    return dateText(qtLocaleFor(currentTag()).toString(time, format));
}

QString LocaleFormat::latinDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // ASCII characters are skipped early. One UTF-16 unit replaces another, so the text can be
        // changed in place: "٢٠٢٤" becomes "2024", while a separator such as "٫" stays.
        if (c.unicode() > 0x7F && c.category() == QChar::Number_DecimalDigit)
            c = QChar(char16_t(u'0' + c.digitValue()));
    }
    return out;
}

void LocaleFormat::resetForTesting()
{
    // Works without a registered state too; then only Qt's default locale is reset.
    if (LocalizationState *state = LocalizationState::registered())
        state->format = LocalizationState::Format{};
    QLocale::setDefault(QLocale::system());
}

} // namespace quillomar
