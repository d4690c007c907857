// Holds every translation table compiled into the application to the table rules:
// one JSON object of strings, exactly the English key set, no empty text, the same placeholders
// as the English text, plain one-line text. Tables of languages that are not translated yet are
// simply absent (the look-up falls back to English); a table that is present must be complete.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

// Nothing else in this program calls into the application library, so the linker would drop it
// and with it the compiled-in tables; registering its resources explicitly keeps it.
static void registerApplicationResources()
{
    // The macro declares a function of the global namespace, so it cannot be used inside
    // quillomar; that is why this helper stands outside.
    Q_INIT_RESOURCE(quillomar_resources);
}

namespace quillomar {
namespace {

// Counts distinct keys. It has to change together with the English table, or two tests below fail.
constexpr int kEnglishKeyCount = 1088;
const char *const kEnglishTable = "en_US";
const char *const kArabicTable = "ar_EG";
const char *const kResourceDir = ":/translations";

// The registry keys of the 32 interface languages; a table file is named after one of them.
const std::set<std::string> kLanguageTables = {
    "en_US", "ar_EG", "bn_BD", "zh_CN", "zh_TW", "cs_CZ", "nl_NL", "fil_PH",
    "fr_FR", "de_DE", "el_GR", "he_IL", "hi_IN", "hu_HU", "id_ID", "it_IT",
    "ja_JP", "ko_KR", "ms_MY", "fa_IR", "pl_PL", "pt_BR", "ro_RO", "ru_RU",
    "es_ES", "sw_KE", "sv_SE", "th_TH", "tr_TR", "uk_UA", "ur_PK", "vi_VN",
};

// Parameter names callers fill in; "support_email" is filled from the build setting at load.
const std::set<std::string> kParameterNames = {
    "amount", "card", "cash", "code", "count", "current", "date", "due", "id", "invoice", "n", "name", "names",
    "number", "page", "paid", "paper", "path", "percent", "points", "printer", "reason", "slips", "time", "total",
    "value",
    "support_email",
};

// One broken rule. Problems are collected instead of ending the check at the first, so that a
// single run reports them together.
struct Problem {
    std::string key; // empty when the problem concerns the whole table
    std::string what;
};

struct ParsedTable {
    // A list and not a map, so that both entries of a duplicated key are kept and checked.
    std::vector<std::pair<std::string, std::string>> entries; // in file order
    std::vector<Problem> problems;
};

// Reads a table with a SAX pass rather than into a json value, because a value silently keeps
// only the last of two equal keys, and a duplicated key is exactly the slip this must catch.
class TableReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Results go straight into the caller's table, which must outlive the reader.
    explicit TableReader(ParsedTable &out) : out_(out) {}

    // The handlers for values return true even after noting a problem, because false would stop
    // the parser and hide later faults.
    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("a flag"); }
    bool number_integer(number_integer_t) override { return scalar("a number"); }
    bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
    bool number_float(number_float_t, const string_t &) override { return scalar("a number"); }
    // JSON text has no binary values, but the SAX interface requires the handler.
    bool binary(binary_t &) override { return scalar("binary data"); }

    bool string(string_t &val) override
    {
        // Only strings directly inside the root object are texts of the table. Deeper ones are
        // skipped, since open() has already reported the value that holds them.
        if (depth_ == 1 && rootIsObject_)
            out_.entries.emplace_back(key_, val);
        else if (depth_ == 0)
            notAnObject();
        return true;
    }

    bool start_object(std::size_t) override
    {
        // Tested before open() raises the depth, so only the outermost object sets the flag.
        if (depth_ == 0)
            rootIsObject_ = true;
        return open();
    }
    bool start_array(std::size_t) override
    {
        // A list as root is reported once. Its items then sit at depth 1 with rootIsObject_ still
        // false, so they add no problems of their own.
        if (depth_ == 0)
            notAnObject();
        return open();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t &val) override
    {
        // Keys of nested objects arrive at depth 2 or more and must not replace key_, which names
        // the text being read.
        if (depth_ == 1 && rootIsObject_) {
            key_ = val;
            // insert gives false in its second part when the key was there before, so a key used
            // three times is reported twice.
            if (!seen_.insert(val).second)
                out_.problems.push_back({val, "key appears more than once"});
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &ex) override
    {
        // The key is left empty because a syntax error concerns the whole table. Entries read
        // before the error stay in the table.
        out_.problems.push_back({"", std::string("not valid JSON: ") + ex.what()});
        return false;
    }

private:
    bool scalar(const char *kind)
    {
        if (depth_ == 0)
            notAnObject();
        else if (depth_ == 1 && rootIsObject_)
            out_.problems.push_back({key_, std::string("text is ") + kind + ", not a string"});
        return true;
    }
    bool open()
    {
        // Must run before the depth is raised: in {"plain":{"one":"Hecho"}} the inner object opens
        // at depth 1 and is reported under "plain", after which "one" lies at depth 2 and is
        // ignored.
        if (depth_ == 1 && rootIsObject_)
            out_.problems.push_back({key_, "text is an object or a list, not a string"});
        ++depth_;
        return true;
    }
    bool close()
    {
        // Back at depth 1 the next key counts as a table key again.
        --depth_;
        return true;
    }
    void notAnObject() { out_.problems.push_back({"", "the table is not a JSON object"}); }

    ParsedTable &out_;
    // Number of objects and lists open at present: 0 outside the root, 1 directly inside it.
    int depth_ = 0;
    bool rootIsObject_ = false;
    std::string key_;
    // Keys met so far at the top level, kept only to notice repeats.
    std::set<std::string> seen_;
};

ParsedTable parseTable(const QByteArray &bytes)
{
    ParsedTable table;
    // Looked for by hand because the parser skips a leading byte-order mark without complaint. The
    // early return leaves no entries, so checking against English then reports its keys as missing
    // too.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        table.problems.push_back({"", "the file starts with a byte-order mark"});
        return table;
    }
    TableReader reader(table);
    // The returned flag is not needed, since parse_error has recorded any failure. Parsing is
    // strict by default, so text after the closing brace is an error as well.
    nlohmann::json::sax_parse(bytes.toStdString(), &reader);
    return table;
}

// "@" followed by a parameter name, as the look-up fills them: longest run of name characters.
std::vector<std::string> placeholdersOf(const std::string &text)
{
    // Holds a name once for each use, so repeats are not lost.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '@')
            continue;
        std::size_t end = i + 1;
        // The cast matters for the bytes of non-ASCII letters, which may be negative as plain char
        // and are then no valid argument for isalnum. In "@percent%" the run stops at the second
        // sign and gives "percent".
        while (end < text.size()
               && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        // A lone "@" has no name after it and is ordinary text.
        if (end > i + 1)
            names.push_back(text.substr(i + 1, end - i - 1));
        // The loop's own step then lands on the first character after the name, so in "@a@b" the
        // second "@" is still seen.
        i = end - 1;
    }
    // Sorting lets a translation change the order: "@total / @current" matches "@current of
    // @total", while "@name @name" still differs from "@name".
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string out = "[";
    // A size above 1 means a name already follows the bracket, so "current" and "total" give
    // "[@current, @total]" and an empty list gives "[]".
    for (const auto &n : names)
        out += (out.size() > 1 ? ", @" : "@") + n;
    return out + "]";
}

bool isLineBreakOrControl(char16_t c)
{
    // Covers the control characters below the blank, such as tab and line feed, then delete, the
    // 0x80 to 0x9F controls, and the Unicode line and paragraph separators. Direction marks such
    // as U+200F are not among them and may appear in a text.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Checks one table against the English table (which must itself pass). `english` is empty when
// the English table itself is being checked; then the placeholder names are checked instead.
std::vector<Problem> checkTable(const QByteArray &bytes,
                                const std::map<std::string, std::string> &english)
{
    // A letter, "!" or "?" must follow, so "a < 5" is accepted, but "a < b" counts as markup
    // because blanks are allowed in between.
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*[A-Za-z!?]"));
    // The closing semicolon is required, so "R&D" is ordinary text and "&nbsp;" is not.
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);"));
    // Needs at least one character right before the "@" and a dot within the domain, so "Contact
    // @support_email." does not match.
    static const QRegularExpression mailAddress(
        QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+"));

    ParsedTable table = parseTable(bytes);
    std::vector<Problem> problems = table.problems;
    std::set<std::string> keys;

    for (const auto &[key, text] : table.entries) {
        // Recorded before the text is judged, so a key with a faulty text is not also called
        // missing. A value that is no string never becomes an entry, so {"plain":5} is reported
        // both as not a string and as missing.
        keys.insert(key);
        const QString qtext = QString::fromUtf8(text);
        // Trimming is only for this test: " Visa" keeps its leading blank and passes, while two
        // blanks alone count as empty.
        if (qtext.trimmed().isEmpty())
            problems.push_back({key, "text is empty"});
        if (std::any_of(qtext.begin(), qtext.end(),
                        [](QChar c) { return isLineBreakOrControl(c.unicode()); }))
            problems.push_back({key, "text holds a line break or control character"});
        if (qtext.contains(tag) || qtext.contains(entity))
            problems.push_back({key, "text holds markup"});
        if (qtext.contains(mailAddress))
            problems.push_back({key, "text holds an e-mail address; use @support_email"});

        const auto names = placeholdersOf(text);
        // Without an English table there is nothing to compare with, so names are held against the
        // list of known parameters. In the other mode "Hola @nombre" fails because its list
        // [@nombre] differs from [@name].
        if (english.empty()) {
            for (const auto &name : names)
                if (!kParameterNames.count(name))
                    problems.push_back({key, "unknown placeholder @" + name});
        } else if (auto it = english.find(key); it == english.end()) {
            problems.push_back({key, "key is not in the English table"});
        } else if (const auto expected = placeholdersOf(it->second); names != expected) {
            problems.push_back({key, "placeholders " + joined(names) + " differ from English "
                                         + joined(expected)});
        }
    }
    // Does nothing when the English table itself is checked, as the map is empty then.
    for (const auto &[key, text] : english)
        if (!keys.count(key))
            problems.push_back({key, "key is missing"});
    return problems;
}

// A translated table that repeats the English text for a large share of its keys has been
// filled with English instead of being translated; the look-up already falls back to English.
constexpr double kMaxShareSameAsEnglish = 0.2;

// The comparison is exact, blanks included. Some texts are rightly the same in two languages, card
// names for instance, so the caller sets a limit on the share and does not demand none.
std::vector<std::string> keysSameAsEnglish(const ParsedTable &table,
                                           const std::map<std::string, std::string> &english)
{
    std::vector<std::string> same;
    for (const auto &[key, text] : table.entries)
        if (auto it = english.find(key); it != english.end() && it->second == text)
            same.push_back(key);
    return same;
}

// Gives, for example: table ar_EG, key "plain": text is empty. The key part is left out for a
// problem of the whole table.
std::string describe(const std::string &table, const Problem &p)
{
    return "table " + table + (p.key.empty() ? "" : ", key \"" + p.key + "\"") + ": " + p.what;
}

void ensureResources()
{
    // A static local is initialised once, at the first call, so later calls cost nothing. The
    // comma expression only supplies a value for it.
    static const bool registered = (registerApplicationResources(), true);
    (void)registered;
}

QByteArray readResource(const QString &path)
{
    ensureResources();
    QFile file(path);
    // A file that cannot be opened and an empty one both give empty bytes; callers that need the
    // table have to test for that.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::map<std::string, std::string> toMap(const ParsedTable &table)
{
    // Equal keys fold into one entry, so the size of the map is the number of distinct keys.
    return {table.entries.begin(), table.entries.end()};
}

std::map<std::string, std::string> englishTable()
{
    // Problems found while parsing are not passed on here, and an absent table gives an empty map.
    // Users of the result therefore compare its size with kEnglishKeyCount.
    return toMap(parseTable(readResource(QString(kResourceDir) + "/" + kEnglishTable + ".json")));
}

// ---------------------------------------------------------------------------------------------
// The tables shipped with the application.

TEST(TranslationTables, EnglishTableIsCompleteAndWellFormed)
{
    const QByteArray bytes = readResource(QString(kResourceDir) + "/" + kEnglishTable + ".json");
    ASSERT_FALSE(bytes.isEmpty()) << "the English table is not compiled in";

    // The empty map selects the mode that checks placeholder names.
    for (const auto &p : checkTable(bytes, {}))
        ADD_FAILURE() << describe(kEnglishTable, p);

    const auto english = englishTable();
    EXPECT_EQ(static_cast<int>(english.size()), kEnglishKeyCount);

    // Keys are lower-case words and numbers joined by "_", apart from these.
    const std::set<std::string> exceptions = {
        "Returned", "x Margin(%)", "all-copyrights-reserved", "applicable-tax",
        "business-location", "connection-signal", "discount-amount", "no-signal",
        "payment-amount", "payment-due", "reference-no", "loading...",
        "sync_entity_CustomersRequest", "sync_entity_ExpenseRequests",
        "sync_entity_InventoryStock", "sync_entity_ProductRequest", "sync_entity_SellRequests",
        "sync_entity_SellReturnRequests",
    };
    // "receipt_total" matches; a leading, trailing or doubled "_" does not, nor does a capital
    // letter.
    static const QRegularExpression plainKey(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
    // The listed keys must exist as well, so an exception cannot outlive the key it was made for.
    for (const auto &exception : exceptions)
        EXPECT_TRUE(english.count(exception)) << "table en_US, key \"" << exception << "\" is missing";
    for (const auto &[key, text] : english)
        if (!exceptions.count(key))
            EXPECT_TRUE(plainKey.match(QString::fromStdString(key)).hasMatch())
                << "table en_US, key \"" << key << "\" is not lower-case words joined by \"_\"";

    // The support address is filled in at load time, once in each text that names it: the
    // refused deletion and a deleted business met at sign-in and sign-up.
    const std::set<std::string> namingSupport = {"delete_account_not_allowed", "auth_business_deleted",
                                                 "signup_business_deleted"};
    for (const auto &[key, text] : english) {
        const auto names = placeholdersOf(text);
        // placeholdersOf keeps repeats, so naming the address twice in one text fails just as
        // leaving it out does.
        const auto uses = std::count(names.begin(), names.end(), "support_email");
        EXPECT_EQ(uses, namingSupport.count(key) ? 1 : 0)
            << "table en_US, key \"" << key << "\": " << text;
    }

    // Texts whose blanks and signs are easily lost by an editor or a formatter.
    const std::map<std::string, std::string> exact = {
        {"visa", " Visa"},
        {"x Margin(%)", "x Margin(%)"},
        {"Returned", "Returned"},
        {"return_already_returned", "Returned"},
        {"saving", "Saving\u2026"},
        {"demo_banner_message", "You are using a demo shop \u2014 sample data, resets after 3 days"},
    };
    for (const auto &[key, text] : exact) {
        auto it = english.find(key);
        // An assertion that ends the test, because the next line reads through the iterator.
        ASSERT_NE(it, english.end()) << "table en_US, key \"" << key << "\" is missing";
        EXPECT_EQ(it->second, text) << "table en_US, key \"" << key << "\"";
    }
}

TEST(TranslationTables, EveryCompiledTableFollowsTheRules)
{
    const auto english = englishTable();
    // Has to stop the test: with an empty map, checkTable would take each table for the English
    // one and skip the comparison.
    ASSERT_EQ(static_cast<int>(english.size()), kEnglishKeyCount);

    ensureResources();
    // Hidden files are listed too, so a stray dot file among the resources is reported by the name
    // check below.
    const QStringList files = QDir(kResourceDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no translation table is compiled in";
    for (const QString &file : files) {
        // The five characters cut off are ".json".
        const std::string name = file.endsWith(".json") ? file.chopped(5).toStdString()
                                                        : file.toStdString();
        SCOPED_TRACE("table " + name);
        if (!file.endsWith(".json") || !kLanguageTables.count(name)) {
            ADD_FAILURE() << "table file " << file.toStdString()
                          << " is not named after a language's registry key (such as ar_EG.json)"
                             " and would never be loaded";
            continue;
        }
        const QByteArray bytes = readResource(QString(kResourceDir) + "/" + file);
        for (const auto &p : checkTable(bytes, english))
            ADD_FAILURE() << describe(name, p);

        // The English table equals itself in every text and would always exceed the limit below.
        if (name == kEnglishTable)
            continue;
        // Parsed a second time because checkTable returns only the problems, not the entries.
        const auto same = keysSameAsEnglish(parseTable(bytes), english);
        // With 1088 English keys the limit is 217.6, so 217 equal texts pass and 218 fail.
        if (same.size() > kMaxShareSameAsEnglish * english.size()) {
            std::string sample;
            // At most ten keys are shown, to keep the message readable.
            for (std::size_t i = 0; i < std::min<std::size_t>(same.size(), 10); ++i)
                sample += " \"" + same[i] + "\"";
            ADD_FAILURE() << "table " << name << ": " << same.size()
                          << " texts are the English text unchanged, for example" << sample
                          << "; leave a language's table out until it is translated";
        }
    }
}

TEST(TranslationTables, ArabicTableUsesTheGivenArabicTexts)
{
    ensureResources();
    const QString path = QString(kResourceDir) + "/" + kArabicTable + ".json";
    // Without an Arabic table the test is skipped, not failed. Once the table exists, each text
    // below is required.
    if (!QFile::exists(path))
        GTEST_SKIP() << "no Arabic table compiled in yet";
    const auto arabic = toMap(parseTable(readResource(path)));

    // The texts the receipts and the main screens must show word for word.
    const std::map<std::string, std::string> given = {
        {"payment", "الدفع"},
        {"invoice", "الفاتورة"},
        {"products", "المنتجات"},
        {"invoice_discount_amount_preview", "قيمة الخصم: @amount"},
        {"invoice_discount_limit_hint", "الحد الأقصى لخصمك هو @percent% من الإجمالي الفرعي."},
        {"invoice_not_found", "تعذر العثور على هذه الفاتورة."},
        {"print_failed", "تعذر طباعة هذه الفاتورة. تحقق من الطابعة."},
        {"language_title", "اللغة"},
        {"x Margin(%)", "x الهامش (٪)"},
        {"receipt_quotation", "عرض سعر"},
        {"receipt_invoice_no", "رقم الفاتورة"},
        {"receipt_return_no", "رقم المرتجع"},
        {"receipt_quotation_no", "رقم عرض السعر"},
        {"receipt_date", "التاريخ"},
        {"receipt_customer", "العميل"},
        {"receipt_mobile", "الجوال"},
        {"receipt_item", "الصنف"},
        {"receipt_qty", "الكمية"},
        {"receipt_price", "السعر"},
        {"receipt_line_total", "الإجمالي"},
        {"receipt_subtotal", "المجموع الفرعي"},
        {"receipt_discount", "الخصم"},
        {"receipt_reward_redeemed", "نقاط المكافأة المستبدلة"},
        {"receipt_reward_redeemed_points", "نقاط المكافأة المستبدلة (@points)"},
        {"receipt_shipping", "الشحن"},
        {"receipt_tax", "الضريبة"},
        {"receipt_tax_included", "(مشمولة)"},
        {"receipt_adjustments", "الضريبة والتسويات"},
        {"receipt_total", "الإجمالي"},
        {"receipt_paid", "المدفوع"},
        {"receipt_due", "المتبقي"},
        {"receipt_change", "الباقي"},
        {"receipt_pay_cash", "نقدي"},
        {"receipt_pay_card", "بطاقة"},
        {"receipt_pay_cheque", "شيك"},
        {"receipt_pay_bank_transfer", "تحويل بنكي"},
        {"receipt_pay_other", "أخرى"},
        {"receipt_pay_advance", "دفعة مقدمة"},
        {"receipt_pay_custom", "دفع مخصص @number"},
        {"return_receipt_title", "مرتجع / استرداد"},
        {"refund_total", "إجمالي المبلغ المسترد"},
        {"page_of", "صفحة @page من @total"},
    };
    for (const auto &[key, text] : given) {
        auto it = arabic.find(key);
        // Ends the test at the first missing key, while a differing text below is noted and the
        // loop goes on.
        ASSERT_NE(it, arabic.end()) << "table ar_EG, key \"" << key << "\" is missing";
        EXPECT_EQ(it->second, text) << "table ar_EG, key \"" << key << "\"";
    }
    // The receipt's cashier label is the screen's word for the cashier.
    ASSERT_TRUE(arabic.count("cashier") && arabic.count("receipt_cashier"));
    // at() throws for an absent key, which the assertion above rules out.
    EXPECT_EQ(arabic.at("receipt_cashier"), arabic.at("cashier"));
}

// ---------------------------------------------------------------------------------------------
// The checker itself: each broken table must be refused, naming the key at fault.

TEST(TranslationTableChecker, RefusesBrokenTables)
{
    // Small on purpose: one text with a placeholder, one with two and one with none, so that each
    // case below can break a single thing.
    const std::map<std::string, std::string> english = {
        {"greeting", "Hello @name"},
        {"progress", "@current of @total"},
        {"plain", "Done"},
    };
    struct Case {
        const char *what;
        QByteArray table;
        std::string key;     // key the problem must name; empty for the whole table
        std::string message; // part of the problem text
    };
    const std::vector<Case> cases = {
        {"missing key", R"({"greeting":"Hola @name","progress":"@current de @total"})", "plain",
         "missing"},
        {"extra key", R"({"greeting":"Hola @name","progress":"@current de @total","plain":"Hecho","extra":"X"})",
         "extra", "not in the English table"},
        {"duplicate key", R"({"greeting":"Hola @name","progress":"@current de @total","plain":"Hecho","plain":"Listo"})",
         "plain", "more than once"},
        {"empty text", R"({"greeting":"Hola @name","progress":"@current de @total","plain":""})", "plain",
         "empty"},
        {"blank text", R"({"greeting":"Hola @name","progress":"@current de @total","plain":"  "})", "plain",
         "empty"},
        {"placeholder dropped", R"({"greeting":"Hola","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "placeholders"},
        {"placeholder translated", R"({"greeting":"Hola @nombre","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "placeholders"},
        {"placeholder doubled", R"({"greeting":"Hola @name @name","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "placeholders"},
        {"placeholder added", R"({"greeting":"Hola @name","progress":"@current de @total","plain":"Hecho @count"})",
         "plain", "placeholders"},
        {"line break", R"({"greeting":"Hola\n@name","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "line break"},
        {"line separator", "{\"greeting\":\"Hola @name\",\"progress\":\"@current de @total\",\"plain\":\"He\u2028cho\"}",
         "plain", "line break"},
        {"tab", R"({"greeting":"Hola\t@name","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "control"},
        {"markup tag", R"({"greeting":"Hola <b>@name</b>","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "markup"},
        {"markup entity", R"({"greeting":"Hola&nbsp;@name","progress":"@current de @total","plain":"Hecho"})",
         "greeting", "markup"},
        {"address written in", R"({"greeting":"Hola @name","progress":"@current de @total","plain":"help@example.com"})",
         "plain", "e-mail"},
        {"number text", R"({"greeting":"Hola @name","progress":"@current de @total","plain":5})", "plain",
         "not a string"},
        {"null text", R"({"greeting":"Hola @name","progress":"@current de @total","plain":null})", "plain",
         "not a string"},
        {"nested text", R"({"greeting":"Hola @name","progress":"@current de @total","plain":{"one":"Hecho"}})",
         "plain", "not a string"},
        {"not an object", R"(["Hola @name"])", "", "not a JSON object"},
        {"broken JSON", R"({"greeting":"Hola @name",})", "", "not valid JSON"},
        {"trailing data", R"({"greeting":"Hola @name","progress":"@current de @total","plain":"Hecho"} x)", "",
         "not valid JSON"},
        {"invalid UTF-8", "{\"greeting\":\"Hola @name\",\"progress\":\"@current de @total\",\"plain\":\"He\xC3\x28\"}",
         "", "not valid JSON"},
        {"byte-order mark", "\xEF\xBB\xBF{\"greeting\":\"Hola @name\",\"progress\":\"@current de @total\",\"plain\":\"Hecho\"}",
         "", "byte-order mark"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto problems = checkTable(c.table, english);
        // One matching problem is enough, since a single fault can give several: the null text is
        // reported as not a string and its key as missing. Key and message must match in the same
        // problem.
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const Problem &p) {
            return p.key == c.key && p.what.find(c.message) != std::string::npos;
        });
        EXPECT_TRUE(found) << "expected a problem for key \"" << c.key << "\" mentioning \""
                           << c.message << "\"; got " << problems.size() << " problem(s)";
    }
}

TEST(TranslationTableChecker, AcceptsSoundTablesWithReorderedPlaceholdersAndSigns)
{
    const std::map<std::string, std::string> english = {
        {"progress", "@current of @total"},
        {"limit", "Up to @percent% of the subtotal"},
        {"contact", "Contact @support_email."},
        {"card", " Visa"},
    };
    // Each text sits close to a rule without breaking it: a leading blank, a full stop after a
    // placeholder, a percent sign after one, and two placeholders in swapped order.
    const QByteArray table = R"({"card":" Visa","contact":"اتصل بـ @support_email.",)"
                             R"("limit":"حتى @percent% من الإجمالي","progress":"@total / @current"})";
    const auto problems = checkTable(table, english);
    for (const auto &p : problems)
        ADD_FAILURE() << describe("sample", p);

    // English texts name only known parameters.
    const auto unknown = checkTable(R"({"a":"Hello @customer"})", {});
    // Exactly one problem shows that nothing else in the text was objected to, and it guards the
    // index below. "customer" is not in kParameterNames.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].key, "a");
}

} // namespace
} // namespace quillomar
