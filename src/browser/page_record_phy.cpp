/*
 * Builds a fixed form of read-only boxes, two at the top and the rest in two groups generated from
 * row tables, and fills it from a record. A box is found through the position of its key in
 * kRecordKeys, which is also the order in which the reader returns the texts. The loaded values
 * are kept, so that a change of the active profile can mark the boxes anew without reading the
 * file again.
 */
#include "browser/page_record_phy.h"

#include <QLabel>
#include <QLineEdit>

#include "link/value_rows.h"
#include "records/record_reader.h"
#include "ui/active_profile.h"
#include "ui/form_builder.h"
#include "ui/tester_text.h"
#include "ui/verdict_marks.h"

namespace xdsl {
namespace {

// Template 138, in dialog units.
constexpr int kTemplateWidth = 413;
constexpr int kTemplateHeight = 247;
constexpr int kBoxHeight = 12;
// A label stands 2 units below the top of the box beside it, so that its text sits in the middle.
constexpr int kLabelBelowBox = 2;

// A string view need not end in a zero byte, so the length is passed along.
QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Where the parts of one group go, in dialog units.
struct Group {
    // All positions count from the page's corner, not from the group's: the statistics group
    // starts at 257 and its labels at 264.
    int x, y, width, height;
    const char* title;
    int labelX;
    int upX;
    int downX;
    int boxWidth;
    int firstRowY;
    int rowStep;
};

// The two groups as the template places them, the rows spread evenly inside.
constexpr Group kPhysicalGroup{0, 66, 246, 149, "Physical info", 6, 62, 146, 54, 92, 20};
constexpr Group kStatisticsGroup{257, 66, 149, 149, "Data statistics", 264, 298, 350, 46, 92, 24};
constexpr int kHeadingY = 78;
constexpr int kUnitGap = 3;
// The verdict pane, below the groups.
constexpr int kVerdictY = 224;
// The groups end at 66 + 149 = 215 and the pane covers 224 to 236, inside the page's height of
// 247.
constexpr int kVerdictHeight = 12;

// A key that is not found gives kRecordTextKeyCount, one past the last box. Box() turns that into
// nullptr, but addBox uses the index unchecked, so the keys placed on the page must be among those
// searched here.
size_t BoxIndex(std::string_view key) {
    for (size_t i = 0; i < kRecordTextKeyCount; ++i) {
        if (kRecordKeys[i] == key) {
            return i;
        }
    }
    return kRecordTextKeyCount;
}

}  // namespace

CPageRecordPhy::CPageRecordPhy(QWidget* parent) : QWidget(parent), m_units(font()) {
    setFixedSize(m_units.Size(kTemplateWidth, kTemplateHeight));
    CFormBuilder form(this);
    auto addBox = [&](std::string_view key, int x, int y, int width) {
        QLineEdit* box = form.ReadOnlyEdit(x, y, width, kBoxHeight);
        box->setObjectName(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
        m_boxes[BoxIndex(key)] = box;
    };

    form.Label(40, 32, QStringLiteral("State"));
    addBox("status", 70, 30, 100);
    form.Label(205, 32, QStringLiteral("Standard"));
    addBox("mode", 250, 30, 100);

    auto addGroup = [&](const Group& group, const auto& rows) {
        form.GroupBox(group.x, group.y, group.width, group.height, QString::fromLatin1(group.title));
        // The heading starts a little left of the middle of its column: in the physical group "Up"
        // stands at 62 + 27 - 4 = 85 and "Down" at 146 + 27 - 8 = 165.
        form.Label(group.upX + group.boxWidth / 2 - 4, kHeadingY, QStringLiteral("Up"));
        form.Label(group.downX + group.boxWidth / 2 - 8, kHeadingY, QStringLiteral("Down"));
        int y = group.firstRowY;
        for (const ValueRow& row : rows) {
            form.Label(group.labelX, y + kLabelBelowBox, Latin1(row.label));
            addBox(row.upKey, group.upX, y, group.boxWidth);
            addBox(row.downKey, group.downX, y, group.boxWidth);
            if (!row.unit.empty()) {
                form.Label(group.upX + group.boxWidth + kUnitGap, y + kLabelBelowBox, Latin1(row.unit));
                form.Label(group.downX + group.boxWidth + kUnitGap, y + kLabelBelowBox, Latin1(row.unit));
            }
            y += group.rowStep;
        }
    };
    addGroup(kPhysicalGroup, kPhysicalRows);
    addGroup(kStatisticsGroup, kStatisticsRows);

    // The pane spans both groups, 257 + 149 = 406 units, so its centred text stands in the middle
    // below them.
    m_verdictPane = form.Label(0, kVerdictY, kStatisticsGroup.x + kStatisticsGroup.width, kVerdictHeight, QString(),
                               Qt::AlignCenter);
    m_verdictPane->setObjectName(QStringLiteral("verdict"));
    m_verdictPane->hide();
    connect(&CActiveProfile::Instance(), &CActiveProfile::Changed, this, &CPageRecordPhy::ShowVerdictMarks);
}

QLineEdit* CPageRecordPhy::Box(std::string_view key) const {
    size_t index = BoxIndex(key);
    return index < m_boxes.size() ? m_boxes[index] : nullptr;
}

// Writes to every box without a null check, so the constructor must have placed one for each text
// key.
void CPageRecordPhy::LoadPhysicalInfo(const std::string& path, int number) {
    const std::array<std::string, kRecordTextKeyCount> texts = CRecordReader(path, number).PhysicalPageTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        m_boxes[i]->setText(TesterText(texts[i]));
        // Show the start of a value too long for its box, as an edit box does.
        m_boxes[i]->setCursorPosition(0);
        // The values are kept as read, before conversion for display; texts beyond the size of
        // m_values are shown but not kept.
        if (i < m_values.size()) {
            m_values[i] = texts[i];
        }
    }
    ShowVerdictMarks();
}

void CPageRecordPhy::ShowVerdictMarks() {
    ShowVerdict(
        CActiveProfile::Instance().Profile(), m_values, [this](std::string_view key) { return Box(key); },
        m_verdictPane);
}

}  // namespace xdsl
