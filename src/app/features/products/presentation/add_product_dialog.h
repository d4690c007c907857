#pragma once

#include "runtime/observable.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>

#include <memory>
#include <vector>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace quillomar {

class AddProductController;
class BaseForm;
class NumericForm;

// Creates a product on the spot, offline: name, codes, unit, category, locations, tax and
// purchase price; the prices follow from the margin and the tax. It closes itself after a
// successful save; every other way of closing asks first when something was entered.
class AddProductDialog : public OverlayDialog {
    Q_OBJECT
public:
    explicit AddProductDialog(QWidget *context);
    ~AddProductDialog() override;

    AddProductController &controller() const { return *controller_; }
    // Closes unless saving; asks before dropping what was entered.
    QCoro::Task<> requestClose();

    // Opens the dialog over the window of context; completes when it is gone.
    static QCoro::Task<> open(QWidget *context);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The dialog's parts, in the order the constructor stacks them.
    QWidget *buildHeader();
    QWidget *buildForm();
    void addNameRow(QVBoxLayout *rows);
    void addUnitAndCategoryRows(QVBoxLayout *rows);
    void addLocationsRow(QVBoxLayout *rows);
    void addDescriptionAndSwitchRows(QVBoxLayout *rows);
    void addTaxRow(QVBoxLayout *rows);
    void addPriceRows(QVBoxLayout *rows);
    QWidget *buildFooter();
    void buildSavingLayer();
    void connectController();

    void refreshDerived();
    void setSaving(bool saving);

    std::shared_ptr<AddProductController> controller_;
    QWidget *content_ = nullptr;
    QWidget *form_ = nullptr;
    QWidget *savingLayer_ = nullptr;
    NumericForm *incTax_ = nullptr;
    NumericForm *sellingPrice_ = nullptr;
    QAbstractButton *close_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *save_ = nullptr;
    std::vector<ObservableSubscription> watches_;
};

} // namespace quillomar
