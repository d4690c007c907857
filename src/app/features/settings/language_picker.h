#pragma once

#include "localization/app_language.h"

#include <QCoroTask>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillomar {

// The list of the interface languages with a search field. It only chooses: showLanguagePicker
// applies the choice through the localization service.
class LanguagePicker : public QWidget {
    Q_OBJECT
public:
    LanguagePicker(AppLanguage current, std::vector<AppLanguage> languages, bool autofocus, QWidget *parent = nullptr);

    // "language_option_" and the code: the object name of that language's row.
    static QString optionKey(const QString &code);
    // The languages matching a search text, in table order: the text lower-cased and trimmed
    // is found in the native or English name, or starts the code; an empty text matches all.
    static std::vector<AppLanguage> matching(const std::vector<AppLanguage> &languages, const QString &search);

    QLineEdit *searchField() const { return search_; }
    bool autofocus() const { return autofocus_; }

Q_SIGNALS:
    void chosen(const quillomar::AppLanguage &language);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void submit();

    AppLanguage current_;
    std::vector<AppLanguage> languages_;
    bool autofocus_;
    QLineEdit *search_ = nullptr;
    QLabel *noMatch_ = nullptr;
    QWidget *list_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
};

// Opens the picker over the window of context: a dialog (at most 440 by 600, the search field
// focused) in a window at least 600 wide, else a sheet along the bottom taking 85% of the
// height. Gives the chosen language, already applied when it differs from the current one, or
// nothing when dismissed.
QCoro::Task<std::optional<AppLanguage>> showLanguagePicker(QWidget *context);

// The sign-in screens' 48 by 48 language button; it opens the picker.
class SignInLanguageButton : public QToolButton {
    Q_OBJECT
public:
    explicit SignInLanguageButton(QWidget *parent = nullptr);
};

} // namespace quillomar
