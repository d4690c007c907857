#pragma once

#include <QString>
#include <QStringView>

#include <exception>
#include <optional>
#include <string>

namespace quillomar {

// A scrubbed error as it is handed to crash reporting: the error's type name and its
// scrubbed, clipped description. It is an exception type of its own so that it can stand in
// for the original error wherever an error object is expected.
class ReportedError : public std::exception {
public:
    ReportedError(QString typeName, QString description);

    const QString &typeName() const { return typeName_; }
    const QString &description() const { return description_; }

    // "<type>: <description>", or the type name alone when the description is empty.
    QString toString() const;
    const char *what() const noexcept override { return text_.c_str(); }

private:
    QString typeName_;
    QString description_;
    std::string text_;
};

// What the scrubber may know of a failed back-end request. The HTTP client's error
// implements it; the reply body and the headers are deliberately not part of it.
class HttpErrorDescription {
public:
    virtual ~HttpErrorDescription() = default;
    // The name of the failure's kind as the client gives it (e.g. "badResponse").
    virtual QString kindName() const = 0;
    // The reply's status code, when a reply with a status arrived.
    virtual std::optional<int> responseStatus() const = 0;
    virtual QString requestMethod() const = 0;
    // The path as it was passed to the client (relative to the base address).
    virtual QString requestPath() const = 0;
};

// Turns an error into a short description that is safe to send off the device: credentials,
// tokens, keys, e-mail addresses, URL queries, phone-like numbers and long opaque tokens are
// replaced, and the result is at most 500 characters.
class ErrorScrubber {
public:
    static constexpr int kMaxLength = 500;

    // The error's type name and describe() of it. For an exception_ptr the error is rethrown
    // to look at it; an empty pointer or a non-exception object gives the type "unknown".
    static ReportedError reported(const std::exception &error);
    static ReportedError reported(const std::exception_ptr &error);

    // An HTTP client error: its kind, "HTTP <status>" when a reply has a status, the method in
    // upper case and the request path without query or fragment, the empty parts left out.
    // A format error or any other exception: its message (what()). Then scrub and clip.
    static QString describe(const std::exception &error);
    static QString describe(const std::exception_ptr &error);
    // The first step above for an HTTP client error given by its parts.
    static QString describeHttp(const HttpErrorDescription &error);

    // All eight rules, in order, each applied to the output of the previous one.
    static QString scrub(QStringView text);
    // text when it is at most maxLength characters long, else its first maxLength characters.
    static QString clip(const QString &text, int maxLength);

    // The readable name of an exception's dynamic type ("std::runtime_error").
    static QString typeNameOf(const std::exception &error);
};

} // namespace quillomar
