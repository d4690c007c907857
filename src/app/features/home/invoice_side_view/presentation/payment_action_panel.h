#pragma once

#include "features/home/invoice_side_view/presentation/action_label_layout.h"
#include "utils/money.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace quillomar {

class AmountLabel;

class BottomBarButton;

// What the payment panel shows and does; given anew on every rebuild. An empty optional
// action leaves its button out.
struct PaymentActionInputs {
    Money payable;
    QString currency;
    bool isSaving = false;
    bool isResumedSale = false;
    std::function<void()> onCash;
    std::function<void()> onCard;
    std::function<void()> onMultiplePay;
    std::function<void()> onDraft;
    std::function<void()> onCancel;
    std::function<void()> onCreditSale;
    std::function<void()> onQuotation;
    std::function<void()> onSuspend;
    std::function<void()> onOpenSuspended;
};

// The payable total and the checkout buttons: two columns from a width of 280, one below; the
// several-payments button always spans the whole width. Every button of the ordinary group
// shares one label layout.
class PaymentActionPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 280;
    static constexpr int kSpacing = 10;

    explicit PaymentActionPanel(QWidget *parent = nullptr);
    ~PaymentActionPanel() override;

    void setInputs(PaymentActionInputs inputs);
    const PaymentActionInputs &inputs() const { return inputs_; }
    // The identifier of the button pressed last; empty before any.
    const QString &pendingAction() const { return pendingAction_; }
    // Injects the measurer the label layout uses (tests); the font's own by default.
    void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);

    BottomBarButton *button(const QString &identifier) const;
    // The amount text of the header, at the currency's places.
    static QString amountText(Money payable);

    class ButtonArea;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Entry;
    void press(const QString &identifier);
    void refresh();
    void retranslate();

    PaymentActionInputs inputs_;
    QString pendingAction_;
    QLabel *title_ = nullptr;
    AmountLabel *amount_ = nullptr;
    QLabel *hint_ = nullptr;
    QFrame *header_ = nullptr;
    ButtonArea *area_ = nullptr;
};

} // namespace quillomar
