#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace quillomar {

// One single-line input of the invoice panel's dialogs: a label above an outlined line edit
// (whose object name is the input's key), an optional suffix at its end and a help text under
// it of at most three lines. An amount takes decimals through the normalising decimal filter
// (Arabic-Indic digits and the Arabic or comma separators become ASCII); a whole number keeps
// digits only.
class AmountField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { amount, wholeNumber, text };

    AmountField(const QString &key, const QString &labelKey, Kind kind, QWidget *parent = nullptr);

    QLineEdit *edit() const { return edit_; }
    QString text() const;
    void setText(const QString &text);
    void setLabelKey(const QString &labelKey);
    void setSuffix(const QString &suffix);
    // An amount input's limit of decimals from now on (none: any number); the text shown stays.
    void setMaxDecimals(std::optional<int> places);
    // Empty hides the help text.
    void setHelper(const QString &helper);
    QString helper() const;
    QLabel *helperLabel() const { return helper_; }
    QLabel *label() const { return label_; }

private:
    QLabel *label_ = nullptr;
    QLineEdit *edit_ = nullptr;
    QLabel *suffix_ = nullptr;
    QLabel *helper_ = nullptr;
    std::optional<int> maxDecimals_;
};

} // namespace quillomar
