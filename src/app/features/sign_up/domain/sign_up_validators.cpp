/*
 * Local rules for the sign-up fields, plus the table of currencies offered. A rule returns an
 * untranslated message key when the text is refused and nothing when it passes; a missing text is
 * treated as empty. Names, email and username are judged trimmed, the mobile number after
 * normalisation, and the passwords exactly as typed. The controller applies the same trimming and
 * normalisation when it builds the request, so the two must change together.
 */
#include "features/sign_up/domain/sign_up_validators.h"

#include "utils/digit_normalization.h"

#include <QRegularExpression>

namespace quillomar {

namespace {

constexpr int kMaxNameLength = 191;

// hasMatch accepts a match anywhere in the text; the whole text is covered because the patterns
// passed in are anchored with \A and \z.
bool fullMatch(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

// Blank text gives the required key, a trimmed length outside 2 to 191 the invalid key: "A" is
// invalid, " Al " passes as two characters.
std::optional<QString> nameRule(const std::optional<QString> &text, const char *required, const char *invalid)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QString::fromLatin1(required);
    if (trimmed.size() < 2 || trimmed.size() > kMaxNameLength)
        return QString::fromLatin1(invalid);
    return std::nullopt;
}

} // namespace

std::optional<QString> SignUpValidators::businessName(const std::optional<QString> &text)
{
    return nameRule(text, "signup_business_name_required", "signup_business_name_invalid");
}

std::optional<QString> SignUpValidators::ownerName(const std::optional<QString> &text)
{
    return nameRule(text, "signup_owner_name_required", "signup_owner_name_invalid");
}

std::optional<QString> SignUpValidators::email(const std::optional<QString> &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}\\z"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("signup_email_required");
    if (trimmed.size() > kMaxNameLength || !fullMatch(pattern, trimmed))
        return QStringLiteral("signup_email_invalid");
    return std::nullopt;
}

// Optional: blank text passes. Otherwise 4 to 100 characters from the ASCII set are needed, so
// "ann" is refused and "ann_1" passes.
std::optional<QString> SignUpValidators::username(const std::optional<QString> &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._-]+\\z"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.size() >= 4 && trimmed.size() <= 100 && fullMatch(pattern, trimmed))
        return std::nullopt;
    return QStringLiteral("signup_username_invalid");
}

// Optional as well; text made up of separators alone normalises to empty and passes. The leading +
// is outside the 6 to 15 digits: "+20 (10) 1234-567" becomes "+20101234567", 11 digits, and
// passes.
std::optional<QString> SignUpValidators::mobile(const std::optional<QString> &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A\\+?[0-9]{6,15}\\z"));
    const QString normalized = normalizeMobile(text);
    if (normalized.isEmpty())
        return std::nullopt;
    if (!fullMatch(pattern, normalized))
        return QStringLiteral("signup_mobile_invalid");
    return std::nullopt;
}

std::optional<QString> SignUpValidators::password(const std::optional<QString> &text)
{
    const QString value = text.value_or(QString());
    if (value.isEmpty())
        return QStringLiteral("password_empty");
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    if (value.size() < 8)
        return QStringLiteral("signup_password_weak");
    bool letter = false;
    bool digit = false;
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        // Whole code points, so a letter outside the basic plane counts as a letter.
        char32_t point = it->unicode();
        // The end is tested before the next unit is read, and the extra step skips the low half so
        // that it isn't examined alone.
        if (it->isHighSurrogate() && it + 1 != value.cend() && (it + 1)->isLowSurrogate()) {
            point = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        letter = letter || QChar::isLetter(point);
        // isNumber takes digits of other scripts too. "abcdefg1" passes; "12345678" fails for want
        // of a letter.
        digit = digit || QChar::isNumber(point);
    }
    if (!letter || !digit)
        return QStringLiteral("signup_password_weak");
    return std::nullopt;
}

// The comparison is exact, including case and spaces. An empty confirmation is reported as
// missing, not as a mismatch.
std::optional<QString> SignUpValidators::confirmation(const std::optional<QString> &text, const QString &password)
{
    const QString value = text.value_or(QString());
    if (value.isEmpty())
        return QStringLiteral("signup_confirm_required");
    if (value != password)
        return QStringLiteral("signup_password_mismatch");
    return std::nullopt;
}

QString SignUpValidators::normalizeMobile(const std::optional<QString> &text)
{
    const QString digits = asciiDigits(text.value_or(QString()));
    QString out;
    out.reserve(digits.size());
    for (const QChar c : digits) {
        // Drops spaces, hyphens, parentheses and three invisible text-direction marks, which would
        // otherwise fail the pattern unseen. Other characters are kept, so a letter still gets the
        // number refused.
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')')
            || c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C))
            continue;
        out += c;
    }
    return out;
}

// Built on first use and kept for the program's life, so references to entries stay valid. The
// first entry doubles as byCode's fallback, so reordering changes the default. USD and EUR carry
// no country or time zone.
const std::vector<SignUpCurrency> &SignUpCurrency::all()
{
    static const std::vector<SignUpCurrency> list{
        {QStringLiteral("EGP"), QStringLiteral("signup_currency_egp"), QStringLiteral("Egypt"), QStringLiteral("Africa/Cairo")},
        {QStringLiteral("SAR"), QStringLiteral("signup_currency_sar"), QStringLiteral("Saudi Arabia"), QStringLiteral("Asia/Riyadh")},
        {QStringLiteral("AED"), QStringLiteral("signup_currency_aed"), QStringLiteral("United Arab Emirates"), QStringLiteral("Asia/Dubai")},
        {QStringLiteral("KWD"), QStringLiteral("signup_currency_kwd"), QStringLiteral("Kuwait"), QStringLiteral("Asia/Kuwait")},
        {QStringLiteral("QAR"), QStringLiteral("signup_currency_qar"), QStringLiteral("Qatar"), QStringLiteral("Asia/Qatar")},
        {QStringLiteral("BHD"), QStringLiteral("signup_currency_bhd"), QStringLiteral("Bahrain"), QStringLiteral("Asia/Bahrain")},
        {QStringLiteral("OMR"), QStringLiteral("signup_currency_omr"), QStringLiteral("Oman"), QStringLiteral("Asia/Muscat")},
        {QStringLiteral("JOD"), QStringLiteral("signup_currency_jod"), QStringLiteral("Jordan"), QStringLiteral("Asia/Amman")},
        {QStringLiteral("USD"), QStringLiteral("signup_currency_usd"), std::nullopt, std::nullopt},
        {QStringLiteral("EUR"), QStringLiteral("signup_currency_eur"), std::nullopt, std::nullopt},
    };
    return list;
}

// Matches case-sensitively and falls back to the first entry: "USD" finds its row, while "usd"
// gives EGP.
const SignUpCurrency &SignUpCurrency::byCode(const QString &code)
{
    for (const SignUpCurrency &currency : all())
        if (currency.code == code)
            return currency;
    return all().front();
}

} // namespace quillomar
