#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

// One list page of the start-up download read from the text of its reply, on the thread pool:
// its paging block and the rows of its "data" list. A page of hundreds of products is never one
// large JSON tree: the text is parsed into a compact form once, and each row becomes JSON only
// when its turn comes and goes before the next. The rows are the very values a whole-document
// parse of the text gives (same types, numbers and key rules, the last of a repeated key kept);
// text the compact reader does not take exactly as that parse would (a value nested deeper than
// the program accepts, a number beyond 64 bits, a "-0", a byte order mark, or anything it
// refuses) is parsed as a whole document instead, with the same outcome as before.
class ListPageText {
public:
    enum class Outcome {
        Read,        // an object whose "data" is a list (and whose "meta", when there, an object)
        NotJson,     // the text is not JSON
        NotObject,   // the reply is not a JSON object
        MetaNotObject,
        DataNotList, // "data" is missing or not a list
    };

    // Parses the text (a reply's whole body).
    explicit ListPageText(QByteArray text);
    // A page already parsed whole, with the values cut from it as too deep.
    ListPageText(nlohmann::json body, std::size_t deepValuesCut);
    ~ListPageText();
    ListPageText(const ListPageText &) = delete;
    ListPageText &operator=(const ListPageText &) = delete;

    Outcome outcome() const { return outcome_; }
    // The paging block ("meta"), when the page has one and it is an object.
    const std::optional<nlohmann::json> &meta() const { return meta_; }
    // Values nested too deep that stand as discarded values in the rows (see
    // parseJsonCuttingDeepValues); a row holding one is unreadable.
    std::size_t deepValuesCut() const { return cut_; }
    std::size_t rowCount() const;
    // Whether the rows come from the compact form (not from a whole-document parse).
    bool isCompact() const { return compact_ != nullptr; }
    // Calls each with every row of a page that was Read, in list order, once. The row lives
    // until each returns.
    void forEachRow(const std::function<void(const nlohmann::json &row)> &each);

private:
    struct Compact;
    void readWhole(const QByteArray &text);
    void take(nlohmann::json body);

    Outcome outcome_ = Outcome::NotJson;
    std::optional<nlohmann::json> meta_;
    std::size_t cut_ = 0;
    std::unique_ptr<Compact> compact_;         // the rows in compact form, or
    std::unique_ptr<nlohmann::json> wholeRows_; // the rows of the whole-document parse
};

} // namespace quillomar
