// Controls placed at their template rectangles in dialog units.
#include "ui/form_builder.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "qualify/qualify_judge.h"
#include "ui/verdict_marks.h"

namespace xdsl {
namespace {

TEST(FormBuilderTest, ControlsLandOnTheirDialogUnitRectangles) {
    QWidget surface;
    CFormBuilder form(&surface);
    const CDialogUnits& du = form.Units();
    struct Case {
        const char* what;
        QWidget* control;
        QRect expected;
    };
    const Case cases[] = {
        {"edit", form.Edit(188, 56, 94, 12), du.Rect(188, 56, 94, 12)},
        {"read-only edit", form.ReadOnlyEdit(102, 113, 49, 12), du.Rect(102, 113, 49, 12)},
        {"group box", form.GroupBox(50, 89, 261, 241, "Physical info"), du.Rect(50, 89, 261, 241)},
        {"button", form.Button(415, 384, 50, 14, "Set", true), du.Rect(415, 384, 50, 14)},
        {"fixed label", form.Label(7, 16, 205, 8, "centred", Qt::AlignHCenter), du.Rect(7, 16, 205, 8)},
        {"placed widget", form.Place(new QWidget, 65, 42, 426, 361), du.Rect(65, 42, 426, 361)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.control->parentWidget(), &surface);
        EXPECT_EQ(c.control->geometry(), c.expected);
    }
    // Dialog units follow the font: an x unit is a quarter of the average character width.
    EXPECT_GT(du.X(4), 0);
    EXPECT_EQ(du.Y(8), surface.fontMetrics().height());
}

TEST(FormBuilderTest, KindsBehaveAsTheirTemplateControls) {
    QWidget surface;
    CFormBuilder form(&surface);
    QLineEdit* edit = form.Edit(0, 0, 40, 12);
    QLineEdit* box = form.ReadOnlyEdit(0, 20, 40, 12);
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->palette().color(QPalette::Base), surface.palette().color(QPalette::Window));

    // A group box made after its controls still lies beneath them and takes no clicks.
    QPushButton* button = form.Button(10, 10, 50, 14, "read");
    QGroupBox* group = form.GroupBox(0, 0, 100, 100, "group");
    EXPECT_LT(surface.children().indexOf(group), surface.children().indexOf(button));
    EXPECT_TRUE(group->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(form.Button(0, 40, 50, 14, "OK", true)->isDefault());
    EXPECT_FALSE(button->isDefault());
}

// The largest difference of one colour channel between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// A state a value box can show a value in, and how to bring it there.
struct BoxState {
    const char* what;
    void (*set)(QLineEdit*);
};
const BoxState kBoxStates[] = {
    {"a value", [](QLineEdit*) {}},
    {"selected", [](QLineEdit* box) { box->selectAll(); }},
    {"disabled", [](QLineEdit* box) { box->setEnabled(false); }},
    {"marked fail", [](QLineEdit* box) { MarkVerdict(box, Verdict::kFail); }},
};

TEST(FormBuilderTest, ValueBoxesLookAsThePlainStyleDrawsThemInEveryState) {
    // A value box keeps its panel as a picture; each state it comes to must still show what the
    // program's style draws for it, on a second paint (from the picture) as on the first.
    const BoxState more[] = {
        {"focused",
         [](QLineEdit* box) {
             box->window()->show();
             QApplication::setActiveWindow(box->window());
             box->setFocus();
             ASSERT_TRUE(box->hasFocus());
         }},
        {"dimmed text",
         [](QLineEdit* box) {
             QPalette palette = box->palette();
             palette.setColor(QPalette::Text, Qt::gray);
             box->setPalette(palette);
         }},
        {"marked, then unmarked",
         [](QLineEdit* box) {
             MarkVerdict(box, Verdict::kWarn);
             box->setStyleSheet(QString());
         }},
    };
    std::vector<BoxState> cases(std::begin(kBoxStates), std::end(kBoxStates));
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const BoxState& c : cases) {
        QWidget surface;
        QLineEdit* box = CFormBuilder(&surface).ReadOnlyEdit(0, 0, 60, 12);
        box->setText(QStringLiteral("1234.5"));
        // Painted once as it starts, so that a picture kept of that state would show.
        box->grab();
        c.set(box);
        const QImage first = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage second = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QStyle* valueStyle = box->style();
        box->setStyle(QApplication::style());
        ASSERT_NE(box->style(), valueStyle);
        const QImage expected = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Blending the picture rounds an antialiased edge at most one step apart.
        for (const QImage& drawn : {first, second}) {
            ASSERT_EQ(drawn.size(), expected.size()) << c.what;
            EXPECT_LE(LargestDifference(drawn, expected), 1) << c.what;
        }
    }
}

// A page whose background its parent draws, as a tab widget draws its pages: lighter than the
// window, and not the page's own fill.
class CDrawnPage final : public QWidget {
  protected:
    void paintEvent(QPaintEvent* event) override { QPainter(this).fillRect(event->rect(), QColor(0xfb, 0xfb, 0xfb)); }
};

TEST(FormBuilderTest, AValueBoxRepaintedAgainAndAgainLeavesTheFormAsAWholePaintShowsIt) {
    // On a form that fills its background, a value box covers its rectangle itself, so that the
    // form is not drawn beneath it when its value changes; on a page drawn otherwise the page
    // shows through its rounded corners. Either way each repaint must give the pixels of the
    // whole form painted afresh, in each state a box shows a value in.
    for (bool filled : {true, false}) {
        for (const BoxState& c : kBoxStates) {
            SCOPED_TRACE(::testing::Message() << (filled ? "filled form, " : "drawn page, ") << c.what);
            std::unique_ptr<QWidget> surface = filled ? std::make_unique<QWidget>() : std::make_unique<CDrawnPage>();
            surface->setAutoFillBackground(filled);
            CFormBuilder form(surface.get());
            form.GroupBox(0, 0, 120, 60, QStringLiteral("Physical info"));
            QLineEdit* box = form.ReadOnlyEdit(20, 20, 60, 12);
            EXPECT_EQ(box->testAttribute(Qt::WA_OpaquePaintEvent), filled);
            surface->resize(surface->childrenRect().size() + QSize(10, 10));
            surface->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
            c.set(box);
            for (const char* text : {"1234.5", "-8.25", "1234.5", "12", "1234.5"}) {
                box->setText(QString::fromLatin1(text));
                QCoreApplication::processEvents();
            }
            const QImage shown =
                surface->screen()->grabWindow(surface->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), whole.size());
            EXPECT_LE(LargestDifference(shown, whole), 1);
        }
    }
}

TEST(FormBuilderTest, LabelsKeepTheirCornerAndTakeTheWidthOfTheirText) {
    QWidget surface;
    CFormBuilder form(&surface);
    QLabel* label = form.Label(143, 58);
    QPoint corner = form.Units().Rect(143, 58, 0, 0).topLeft();
    EXPECT_EQ(label->pos(), corner);
    EXPECT_EQ(label->height(), form.Units().Y(8));
    for (const QString& text : {QString("Status"), QString("A much longer caption than before"), QString("Up")}) {
        SetLabelText(label, text);
        EXPECT_EQ(label->pos(), corner);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        EXPECT_LE(label->width(), label->fontMetrics().horizontalAdvance(text) + 2) << text.toStdString();
    }
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace
}  // namespace xdsl
