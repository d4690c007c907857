#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace quillomar {

// The title bar of a kit page: the title centred, a back button at the leading edge that
// closes the page (as Escape does), and a thin divider line below.
class VantorelleTitleBar : public QWidget {
    Q_OBJECT
public:
    VantorelleTitleBar(const QString &title, QWidget *parent = nullptr);

    QLabel *title() const { return title_; }
    void setTitleColour(const QColor &colour);

    // Closes the page that holds the widget: the outermost kit widget (its appearance scope),
    // which whoever showed it may delete on close.
    static void closePage(QWidget *inside);

    static inline const QString kBack = QStringLiteral("vantorelle-back");

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QLabel *title_;
    QToolButton *back_;
    QWidget *divider_;
    QColor titleColour_;
};

} // namespace quillomar
