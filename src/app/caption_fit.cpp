#include "app/caption_fit.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace xdsl {
namespace {

// Title fonts run up to this much larger than the widget font.
constexpr double kTitleFontScale = 1.2;
// Room for the window icon and the minimise, maximise and close buttons, in title-bar heights.
constexpr int kTitleButtons = 5;
// Marks a box that has been fitted once, so that showing it again adds nothing.
constexpr const char* kFittedProperty = "xdsltmCaptionFitted";

}  // namespace

int CCaptionFit::CaptionWidth(const QString& caption, const QFont& font) {
    QFont title = font;
    title.setBold(true);
    QFontMetrics metrics(title);
    int textWidth = static_cast<int>(metrics.horizontalAdvance(caption) * kTitleFontScale);
    int barHeight = metrics.height() + metrics.height() / 2;
    return textWidth + kTitleButtons * barHeight;
}

void CCaptionFit::Fit(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr || box->property(kFittedProperty).toBool()) {
        return;
    }
    box->setProperty(kFittedProperty, true);
    // The box fixes its own size from its layout when it is shown; a spacer across the last row
    // (the buttons' row) gives that size a lower bound without adding a row.
    int width = CaptionWidth(box->windowTitle(), box->font());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount() - 1, 0, 1,
                  grid->columnCount());
}

bool CCaptionFit::eventFilter(QObject* watched, QEvent* event) {
    // Filters see the show before the box's own handler sizes it.
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            Fit(box);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace xdsl
