#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace quillomar {

// The frame both sign-in screens share: a scrollable page with one card of a bounded width,
// centred, and the card's heading (title "welcome_to_quillomar" and the hint
// "login_secure_hint").
class SignInPage : public QWidget {
    Q_OBJECT
public:
    // background paints the page behind the card.
    SignInPage(int maxCardWidth, std::function<void(QPainter &, const QRect &)> background,
               QWidget *parent = nullptr);

    // The card's column: the screen adds its header, the heading and the form.
    QVBoxLayout *cardLayout() const { return cardLayout_; }
    QWidget *card() const { return card_; }
    QLabel *title() const { return title_; }
    QLabel *hint() const { return hint_; }
    // The title and hint, centred or at the start of the row.
    QWidget *heading(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    std::function<void(QPainter &, const QRect &)> background_;
    QWidget *card_ = nullptr;
    QVBoxLayout *cardLayout_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *hint_ = nullptr;
};

} // namespace quillomar
