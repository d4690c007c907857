#include "widgets/widget_test_support.h"

#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/field_keyboard_adapter.h"
#include "features/keyboard/presentation/keyboard_overlay.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QToolButton>

namespace quillomar::test {
namespace {

QStringList namesOf(const KeyboardRows &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        QStringList names;
        for (const auto &key : row)
            names.append(key.name);
        out.append(names.join(QLatin1Char(' ')));
    }
    return out;
}

class KeyboardTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        keyboard = ServiceRegistry::instance().putPermanent<KeyboardController>(
            std::make_shared<KeyboardController>(std::make_shared<KeyboardRepositoryImpl>()));
    }
    // Taps the overlay's key with that name.
    void tap(KeyboardOverlay &overlay, const QString &name)
    {
        drainEvents();
        auto *key = overlay.findChild<QToolButton *>(QStringLiteral("keyboard-key-") + name);
        ASSERT_NE(key, nullptr) << name.toStdString();
        QTest::mouseClick(key, Qt::LeftButton);
    }
    std::shared_ptr<KeyboardController> keyboard;
};

TEST_F(KeyboardTest, RowsMatchTheLayouts)
{
    keyboard->initNormal();
    EXPECT_EQ(namesOf(keyboard->keys()), QStringList({"1 2 3 4 5 6 7 8 9 0 backspace", "q w e r t y u i o p",
                                                      "caps lock a s d f g h j k l", "z x c space v b n m"}));
    keyboard->initNumeric();
    EXPECT_EQ(namesOf(keyboard->keys()), QStringList({"7 8 9", "4 5 6", "1 2 3", "backspace 0 ."}));
    for (const auto &row : keyboard->keys())
        for (const auto &key : row)
            EXPECT_FALSE(key.capsText) << key.name.toStdString();

    KeyboardOverlay overlay(keyboard);
    drainEvents();
    EXPECT_NE(overlay.findChild<QToolButton *>(QStringLiteral("keyboard-key-.")), nullptr);
    EXPECT_EQ(overlay.findChild<QToolButton *>(QStringLiteral("keyboard-key-q")), nullptr);
}

// The keyboard's keys edit the field's own text at its cursor, as typed keys do: what was typed
// before stays, a selection is replaced, backspace takes the character before the cursor, and
// the field's validator holds for the keys too.
TEST_F(KeyboardTest, TheKeysEditTheFieldsTextAtItsCursor)
{
    KeyboardOverlay overlay(keyboard);
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *amount = new QLineEdit(&window);
    amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*[.]?[0-9]{0,2}")), amount));
    window.show();
    QSignalSpy edits(field, &QLineEdit::textEdited);

    field->setText(QStringLiteral("12"));
    KeyboardMixin::attachToNormalKeyboard(keyboardEditingOf(field));
    tap(overlay, QStringLiteral("3"));
    EXPECT_EQ(field->text(), QStringLiteral("123")) << "the text the field held stays";
    field->setCursorPosition(1);
    tap(overlay, QStringLiteral("caps lock"));
    tap(overlay, QStringLiteral("q"));
    tap(overlay, QStringLiteral("space"));
    EXPECT_EQ(field->text(), QStringLiteral("1Q 23"));
    tap(overlay, QStringLiteral("backspace"));
    EXPECT_EQ(field->text(), QStringLiteral("1Q23"));
    field->setSelection(1, 2);
    tap(overlay, QStringLiteral("w"));
    EXPECT_EQ(field->text(), QStringLiteral("1W3")) << "a selection is replaced";
    EXPECT_EQ(edits.count(), 5) << "each key is the cashier's own edit";
    EXPECT_TRUE(keyboard->isCapsLock());

    // Typed keys and the keyboard's keys make one text; the numeric layout ignores caps lock
    // and the field's rule refuses a key as it refuses a typed one.
    KeyboardMixin::attachToNumericKeyboard(keyboardEditingOf(amount));
    QTest::keyClicks(amount, QStringLiteral("20"));
    tap(overlay, QStringLiteral("0"));
    EXPECT_EQ(amount->text(), QStringLiteral("200"));
    for (const char *key : {".", "5", "5", "5"})
        tap(overlay, QString::fromLatin1(key));
    EXPECT_EQ(amount->text(), QStringLiteral("200.55"));
    EXPECT_EQ(field->text(), QStringLiteral("1W3")) << "the field attached before receives no more keys";
}

TEST_F(KeyboardTest, AfterADismissalTheKeyboardOpensInTheDefaultCorner)
{
    keyboard->initNormal();
    EXPECT_TRUE(keyboard->isVisible());
    keyboard->updateKeyboardPosition(40, 60);
    EXPECT_EQ(keyboard->dragOffset(), QPoint(40, 60));
    KeyboardMixin::dismissKeyboard();
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_FALSE(keyboard->dragOffset());
    EXPECT_TRUE(keyboard->keys().empty());
    keyboard->initNumeric();
    EXPECT_FALSE(keyboard->dragOffset());
    EXPECT_TRUE(keyboard->isNumeric());
    // A dismissal from a field being removed announces itself after the frame.
    int updates = 0;
    QObject::connect(keyboard.get(), &KeyboardController::updated, [&] { ++updates; });
    KeyboardMixin::dismissKeyboard(true);
    EXPECT_EQ(updates, 0);
    drainEvents();
    EXPECT_EQ(updates, 1);
}

// A field tapped twice (a second attach, a new keyboard text) still takes the keyboard with it
// when it leaves the screen.
TEST_F(KeyboardTest, AFieldTappedTwiceClosesTheKeyboardWhenItGoes)
{
    QWidget screen;
    auto *field = new QWidget(&screen);
    screen.show();
    KeyboardFieldAdapter adapter;
    adapter.attachToNormalKeyboard(field);
    adapter.attachToNormalKeyboard(field);
    ASSERT_TRUE(keyboard->isVisible());
    screen.hide();
    drainEvents();
    EXPECT_FALSE(keyboard->isVisible());
}

// Every key stands whole inside the keyboard's box with a legible caption, at the boxes the
// till gives it on a 1024 x 768 and a 1920 x 1080 screen, in both layouts.
TEST_F(KeyboardTest, EveryKeyFitsTheBox)
{
    struct Case {
        bool numeric;
        QSize box;
    };
    const Case cases[] = {{false, {512, 269}}, {false, {960, 378}}, {true, {154, 269}}, {true, {288, 378}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.numeric ? "numeric " : "normal ") << c.box.width() << "x" << c.box.height());
        c.numeric ? keyboard->initNumeric() : keyboard->initNormal();
        KeyboardOverlay overlay(keyboard);
        overlay.resize(c.box);
        overlay.show();
        drainEvents();
        const QList<QToolButton *> keys = overlay.findChildren<QToolButton *>();
        EXPECT_EQ(keys.size(), c.numeric ? 12 : 39);
        for (const QToolButton *key : keys) {
            const QRect place(key->mapTo(&overlay, QPoint()), key->size());
            EXPECT_TRUE(overlay.contentsRect().contains(place)) << key->objectName().toStdString();
            EXPECT_EQ(key->width(), key->height()) << key->objectName().toStdString();
            EXPECT_GE(key->font().pixelSize(), 14) << key->objectName().toStdString();
            EXPECT_LE(key->fontMetrics().height(), key->height() - 8) << key->objectName().toStdString();
        }
        // Where the box has room the keys keep their 50 and 4 of space around.
        if (c.box.width() >= 960)
            EXPECT_EQ(keys.front()->width(), 58);
    }
}

} // namespace
} // namespace quillomar::test
