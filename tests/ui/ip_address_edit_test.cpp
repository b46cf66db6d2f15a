// The IP address control as a user types into it: the parts move on by themselves, refuse what
// does not fit 0 to 255, and read back as the address; a blank control reads as 0.0.0.0.
#include "ui/ip_address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace xdsl {
namespace {

using Address = CIpAddressEdit::Address;

class IpAddressEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_edit.resize(170, 26);
        m_edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_edit));
        m_edit.setFocus();
    }
    // Types `keys` where the focus is, one key at a time, as a keyboard does.
    static void Type(const QString& keys) {
        for (QChar key : keys) {
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
        }
    }
    static void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    int FocusedPart() const {
        for (int i = 0; i < 4; ++i) {
            if (m_edit.Part(i)->hasFocus()) {
                return i;
            }
        }
        return -1;
    }

    CIpAddressEdit m_edit;
};

TEST_F(IpAddressEditTest, SetAddressShowsEveryPartAndBlankPartsReadAsZero) {
    EXPECT_TRUE(m_edit.IsBlank());
    EXPECT_EQ(m_edit.GetAddress(), (Address{0, 0, 0, 0}));
    m_edit.SetAddress({0, 0, 0, 0});
    EXPECT_FALSE(m_edit.IsBlank());
    EXPECT_EQ(m_edit.Part(2)->text(), "0");
    m_edit.SetAddress({10, 255, 0, 7});
    EXPECT_EQ(m_edit.GetAddress(), (Address{10, 255, 0, 7}));
    m_edit.Part(1)->clear();
    EXPECT_EQ(m_edit.GetAddress(), (Address{10, 0, 0, 7}));
    m_edit.Clear();
    EXPECT_TRUE(m_edit.IsBlank());
}

TEST_F(IpAddressEditTest, TypingMovesOnAfterThreeDigitsOrADot) {
    struct Case {
        const char* typed;
        Address expected;
        int focusedPart;
    };
    const Case cases[] = {
        {"192.168.1.1", {192, 168, 1, 1}, 3},
        {"1921680011", {192, 168, 1, 1}, 3},  // "001" is 1
        {"10..5", {10, 5, 0, 0}, 1},          // a dot in an empty part does not move on
        {"300", {30, 0, 0, 0}, 0},            // 300 does not fit: the third digit is refused
        {"25525525525", {255, 255, 255, 25}, 3},
        {"1a2.-3", {12, 3, 0, 0}, 1},  // only digits
        {"1.2.3.4.5", {1, 2, 3, 45}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        m_edit.Clear();
        m_edit.Part(0)->setFocus();
        Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(m_edit.GetAddress(), c.expected);
        EXPECT_EQ(FocusedPart(), c.focusedPart);
    }
}

TEST_F(IpAddressEditTest, BackspaceAndArrowsCrossThePartEdges) {
    m_edit.Part(0)->setFocus();
    Type("10.2");
    Press(Qt::Key_Backspace);  // deletes the 2
    Press(Qt::Key_Backspace);  // at the start of the empty part: back to the end of the first
    EXPECT_EQ(FocusedPart(), 0);
    EXPECT_EQ(m_edit.Part(0)->cursorPosition(), 2);
    Press(Qt::Key_Backspace);
    EXPECT_EQ(m_edit.Part(0)->text(), "1");

    Press(Qt::Key_Right);
    EXPECT_EQ(FocusedPart(), 1);
    Press(Qt::Key_Left);
    EXPECT_EQ(FocusedPart(), 0);
    Press(Qt::Key_Left);  // in the middle of a part the arrows move the cursor only
    Press(Qt::Key_Left);
    EXPECT_EQ(FocusedPart(), 0);
}

TEST_F(IpAddressEditTest, PastingADottedAddressFillsAllParts) {
    m_edit.Part(0)->setFocus();
    QApplication::clipboard()->setText(QStringLiteral(" 172.16.0.254 "));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    EXPECT_EQ(m_edit.GetAddress(), (Address{172, 16, 0, 254}));

    // Anything else is pasted into the part, where only a number up to 255 is taken.
    m_edit.Clear();
    m_edit.Part(0)->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("172.16.0.256"));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    EXPECT_TRUE(m_edit.IsBlank());
}

}  // namespace
}  // namespace xdsl
