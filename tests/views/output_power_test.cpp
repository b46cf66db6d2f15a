// The output power in the three places that show it (the physical-layer view, the record's
// physical-info page and the printed test report): the upstream figure under the "Up" heading and
// the downstream figure under "Down", each found by where it stands, not by the box's name.
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "browser/page_record_phy.h"
#include "link/link_events.h"
#include "platform/window_registry.h"
#include "print/recording_device.h"
#include "print/test_report.h"
#include "records/report_labels.h"
#include "support/record_files.h"
#include "support/temp_folder.h"
#include "view_fixture.h"
#include "views/form_phy.h"

namespace xdsl::test {
namespace {

constexpr const char* kPowerUp = "11.9";
constexpr const char* kPowerDown = "19.8";

struct Shown {
    QString underUp;
    QString underDown;
};

// A text and the horizontal place it is compared by.
struct Placed {
    QString text;
    int x;
};

QString Nearest(const std::vector<Placed>& candidates, int x) {
    QString best;
    int distance = std::numeric_limits<int>::max();
    for (const Placed& candidate : candidates) {
        if (std::abs(candidate.x - x) < distance) {
            distance = std::abs(candidate.x - x);
            best = candidate.text;
        }
    }
    return best;
}

// In a form: the boxes beside the label `rowLabel`, read under the leftmost "Up" and "Down".
Shown UnderHeadings(const QWidget& root, const QString& rowLabel) {
    auto centre = [&](const QWidget* widget) { return QRect(widget->mapTo(&root, QPoint()), widget->size()).center(); };
    const QLabel* up = nullptr;
    const QLabel* down = nullptr;
    const QLabel* row = nullptr;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        const QLabel** slot = label->text() == "Up" ? &up : label->text() == "Down" ? &down : nullptr;
        if (slot && (*slot == nullptr || centre(label).x() < centre(*slot).x())) {
            *slot = label;
        }
        if (label->text() == rowLabel) {
            row = label;
        }
    }
    EXPECT_TRUE(up && down && row) << rowLabel.toStdString();
    if (!up || !down || !row) {
        return {};
    }
    std::vector<Placed> boxes;
    for (const QLineEdit* box : root.findChildren<QLineEdit*>()) {
        if (std::abs(centre(box).y() - centre(row).y()) <= box->height() / 2) {
            boxes.push_back({box->text(), centre(box).x()});
        }
    }
    return {Nearest(boxes, centre(up).x()), Nearest(boxes, centre(down).x())};
}

using OutputPowerTest = ViewTest;

TEST_F(OutputPowerTest, EachPlaceShowsUpstreamUnderUpAndDownstreamUnderDown) {
    CTempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string file = folder.File("r.dsl");
    ASSERT_TRUE(WriteRecords(file, {{1, {{"power_up", kPowerUp}, {"power_dn", kPowerDown}}}}));

    struct Place {
        const char* name;
        std::function<Shown()> shown;
    };
    const Place places[] = {
        {"physical-layer view",
         [&] {
             CFormPhy view(m_context);
             view.show();
             Link().ReplaceValues({{"power_up", kPowerUp}, {"power_dn", kPowerDown}});
             DeliverStatisticsRefresh(view.Window(), CLinkManager::Instance()->ValuesGeneration());
             return UnderHeadings(view, "Power");
         }},
        {"record page",
         [&] {
             CPageRecordPhy page;
             page.LoadPhysicalInfo(file, 1);
             return UnderHeadings(page, "Output");
         }},
        {"test report",
         [&] {
             CRecordingDevice device;
             const int records[] = {1};
             EXPECT_TRUE(PrintTestReport(device, file, records, EnglishReportLabels()));
             // The headings, and the cells on the line of the row's label, by their left edge.
             int upX = 0;
             int downX = 0;
             int rowY = -1;
             for (const RecordedText& text : device.Texts()) {
                 upX = text.text == "Up" ? text.baseline.x() : upX;
                 downX = text.text == "Down" ? text.baseline.x() : downX;
                 rowY = text.text == "Output" ? text.baseline.y() : rowY;
             }
             std::vector<Placed> cells;
             for (const RecordedText& text : device.Texts()) {
                 if (text.baseline.y() == rowY && text.text != "Output") {
                     cells.push_back({text.text, text.baseline.x()});
                 }
             }
             return Shown{Nearest(cells, upX), Nearest(cells, downX)};
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const Shown shown = place.shown();
        EXPECT_EQ(shown.underUp.toStdString(), kPowerUp);
        EXPECT_EQ(shown.underDown.toStdString(), kPowerDown);
    }
}

}  // namespace
}  // namespace xdsl::test
