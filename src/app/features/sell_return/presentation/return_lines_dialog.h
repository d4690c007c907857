#pragma once

#include "features/sell_return/domain/partial_return_service.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace quillomar {

class ReturnLineTile;

// The modal dialog in which the cashier chooses what to return from a returnable sale: every
// line with what was sold, returned and is left, steppers for the quantities, the refund as it
// changes. It hands the choice to the caller, which builds and stores the return; it answers
// Accepted once the caller saved it, Rejected when closed without saving.
class ReturnLinesDialog : public OverlayDialog {
    Q_OBJECT
public:
    using LineNames = std::map<int, QString>;
    // Answers true when the return was saved. Gets its own copy of the choice.
    using Submit = std::function<QCoro::Task<bool>(ReturnSelection quantities)>;

    static constexpr int kMaxWidth = 680;
    // Wide tiles put the steppers beside the texts, narrow ones below them.
    static constexpr int kWideTile = 420;

    ReturnLinesDialog(ReturnableSale sale, LineNames lineNames, QString currency, Submit onSubmit,
                      QWidget *context = nullptr);
    ~ReturnLinesDialog() override;

    // Shows the dialog and answers true when the return was saved.
    static QCoro::Task<bool> ask(ReturnableSale sale, LineNames lineNames, QString currency, Submit onSubmit,
                                 QWidget *context);

    const ReturnSelection &quantities() const { return quantities_; }
    bool isSubmitting() const { return submitting_; }
    const ReturnableSale &sale() const { return sale_; }

    // A quantity as shown: whole numbers without decimals, others to four decimals.
    static QString quantityText(double quantity);
    static QString quantityText4(Money::Rep quantity4);
    // The currency's places (rounded half away from zero), then a blank and the currency when
    // there is one.
    static QString moneyText(Money amount, const QString &currency);
    // A unit price with the places it carries, two to four, then the currency as above.
    static QString unitPriceText(Money price, const QString &currency);

    // The steps of the controls, as the buttons run them.
    void step(int index, int delta);
    void setQuantity(int index, double quantity);
    void selectAll();
    void submit();

protected:
    void resizeEvent(QResizeEvent *event) override;

public Q_SLOTS:
    void reject() override;

private:
    QCoro::Task<> runSubmit();
    void redraw();
    const ReturnableLine *lineAt(int index) const;

    ReturnableSale sale_;
    LineNames lineNames_;
    QString currency_;
    Submit onSubmit_;
    ReturnSelection quantities_;
    bool submitting_ = false;

    std::vector<ReturnLineTile *> tiles_;
    QAbstractButton *close_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *confirm_ = nullptr;
    QPushButton *selectAll_ = nullptr;
    QLabel *subtotal_ = nullptr;
    QWidget *discountRow_ = nullptr;
    QLabel *discount_ = nullptr;
    QLabel *total_ = nullptr;
    QWidget *spinner_ = nullptr;
};

} // namespace quillomar
