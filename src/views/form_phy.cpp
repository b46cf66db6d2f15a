#include "views/form_phy.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "history/line_recorder.h"
#include "link/link_manager.h"
#include "link/value_rows.h"
#include "ui/active_profile.h"
#include "ui/form_builder.h"
#include "ui/tester_text.h"
#include "ui/verdict_marks.h"

namespace xdsl {
namespace {

// Template 130, in dialog units.
constexpr int kTemplateWidth = 650;
constexpr int kTemplateHeight = 346;
// A box lies 2 units above its label's top, so that the 8-unit text sits in the middle of the
// 12-unit box, as on the top line.
constexpr int kBoxAboveLabel = 2;
constexpr int kBoxHeight = 12;
// The line that marks old values, above the top line of boxes.
constexpr int kOldLineX = 50;
constexpr int kOldLineY = 38;
constexpr int kOldLineWidth = 551;
// The verdict pane, above that line.
constexpr int kVerdictY = 20;
constexpr int kVerdictHeight = 12;

// The rows' heights, in the order of the shared row tables.
constexpr std::array<int, kPhysicalRows.size()> kPhysicalRowY = {115, 154, 193, 232, 271, 308};
constexpr std::array<int, kStatisticsRows.size()> kStatisticsRowY = {115, 163, 211, 259, 307};

QString Latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The columns of one group: where its labels, boxes and unit labels go.
struct Columns {
    int labelX;
    int upX;
    int downX;
    int boxWidth;
    int upUnitX;
    int downUnitX;
};

constexpr Columns kPhysicalColumns{57, 102, 205, 49, 160, 268};
constexpr Columns kStatisticsColumns{360, 430, 528, 61, 0, 0};

}  // namespace

CFormPhy::CFormPhy(const ViewContext& context, QWidget* parent)
    : CPollingForm(context, kTemplateWidth, kTemplateHeight, kCommand, parent) {
    AddOldValuesLine(kOldLineX, kOldLineY, kOldLineWidth);
    CFormBuilder form(Form());
    m_physicalGroup = form.GroupBox(50, 89, 261, 241);
    m_statisticsGroup = form.GroupBox(340, 87, 261, 243);

    size_t next = 0;
    auto addBox = [&](std::string_view key, int x, int y, int width) {
        QLineEdit* box = form.ReadOnlyEdit(x, y, width, kBoxHeight);
        box->setObjectName(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
        m_fields[next++] = Field{key, box, {}};
    };
    auto addCaption = [&](int x, int y, std::string_view text) { m_captions.push_back({form.Label(x, y), text}); };

    addCaption(143, 58, "Status");
    addBox("status", 188, 56, 94);
    addCaption(334, 59, "Standard");
    addBox("mode", 391, 57, 94);

    auto addGroup = [&](const auto& rows, const auto& rowY, const Columns& columns) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const ValueRow& row = rows[i];
            const int y = rowY[i];
            addCaption(columns.labelX, y, row.LiveLabel());
            addBox(row.upKey, columns.upX, y - kBoxAboveLabel, columns.boxWidth);
            addBox(row.downKey, columns.downX, y - kBoxAboveLabel, columns.boxWidth);
            if (!row.unit.empty()) {
                form.Label(columns.upUnitX, y, Latin1(row.unit));
                form.Label(columns.downUnitX, y, Latin1(row.unit));
            }
        }
    };
    addCaption(118, 97, "Up");
    addCaption(220, 97, "Down");
    addGroup(kPhysicalRows, kPhysicalRowY, kPhysicalColumns);
    addCaption(449, 97, "Up");
    addCaption(544, 96, "Down");
    addGroup(kStatisticsRows, kStatisticsRowY, kStatisticsColumns);

    m_verdictPane = form.Label(kOldLineX, kVerdictY, kOldLineWidth, kVerdictHeight, QString(), Qt::AlignCenter);
    m_verdictPane->setObjectName(QStringLiteral("verdict"));
    m_verdictPane->hide();
    connect(&CActiveProfile::Instance(), &CActiveProfile::Changed, this, &CFormPhy::ShowVerdictMarks);
}

QLineEdit* CFormPhy::Box(std::string_view key) const {
    for (const Field& field : m_fields) {
        if (field.key == key) {
            return field.box;
        }
    }
    return nullptr;
}

void CFormPhy::OnInitialUpdate() {
    for (const Caption& caption : m_captions) {
        SetLabelText(caption.label, Latin1(caption.text));
    }
    m_physicalGroup->setTitle(QStringLiteral("Physical info"));
    m_statisticsGroup->setTitle(QStringLiteral("Data statistics"));
}

void CFormPhy::OnStatisticsRefresh(uint64_t /*generation*/) {
    // The values and their change number from one snapshot, which may be newer than the event.
    auto [values, refresh] = ReadStatsValues();
    for (Field& field : m_fields) {
        field.text = TesterText(values[static_cast<size_t>(KeyIndex(field.key))]);
    }
    UpdateBoxes();
    m_values = values;
    ShowVerdictMarks();
    ValuesRefreshed();
    if (ILineHistory* history = Context().history) {
        history->RecordStats(values, refresh);
    }
}

void CFormPhy::DimValues(bool dimmed) {
    for (const Field& field : m_fields) {
        DimTextOf(field.box, dimmed);
    }
}

void CFormPhy::ShowVerdictMarks() {
    if (!m_values) {
        return;
    }
    ShowVerdict(
        CActiveProfile::Instance().Profile(), *m_values, [this](std::string_view key) { return Box(key); },
        m_verdictPane);
}

void CFormPhy::UpdateBoxes() {
    for (const Field& field : m_fields) {
        // Most values stay the same from one refresh to the next: a box whose text is unchanged
        // is left alone, so that it is not repainted (with its group's background under it).
        if (field.box->text() == field.text) {
            continue;
        }
        field.box->setText(field.text);
        // Show the start of a value too long for its box, as an edit box does.
        field.box->setCursorPosition(0);
    }
}

}  // namespace xdsl
