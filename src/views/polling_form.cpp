/*
 * Sends a view's command from a repeating timer and keeps the view's mark for stale values in step
 * with the link. The flag m_old stands for that mark: a tick or a link state change that finds no
 * ready link sets it, and ValuesRefreshed clears it. How the values are dimmed is left to the
 * DimValues override, to which DimTextOf offers the work for a single widget.
 */
#include "views/polling_form.h"

#include <QLabel>
#include <QPalette>
#include <QVariant>

#include "link/link_manager.h"
#include "ui/form_builder.h"

namespace xdsl {

CPollingForm::CPollingForm(const ViewContext& context, int templateWidth, int templateHeight, std::string_view command,
                           QWidget* parent)
    : CDataWindowForm(context, templateWidth, templateHeight, parent),
      m_command(command),
      m_timer(context.timers.CreateTimer([this] { OnTimer(); })) {
    m_timer->Start(kPollPeriod);
}

void CPollingForm::AddOldValuesLine(int x, int y, int width) {
    m_oldLine = CFormBuilder(Form()).Label(x, y, width, 10, QString());
    m_oldLine->setObjectName(QStringLiteral("oldValues"));
    m_oldLine->hide();
}

void CPollingForm::LinkStateChanged() {
    MarkOldIfNotReady();
}

void CPollingForm::ValuesRefreshed() {
    m_refreshTime = QTime::currentTime();
    // A refresh while the values are fresh just moves the time; the widgets are touched on the
    // change from old to fresh.
    if (m_old) {
        m_old = false;
        m_oldLine->hide();
        DimValues(false);
    }
}

void CPollingForm::MarkOldIfNotReady() {
    CLinkManager* link = CLinkManager::Instance();
    // Already marked values are left alone, so later ticks do not dim again. A null link manager
    // counts as not ready.
    if (m_oldLine == nullptr || m_old || (link && link->IsReady())) {
        return;
    }
    m_old = true;
    m_oldLine->setText(m_refreshTime.isNull()
                           ? QString::fromLatin1(kNoValuesText)
                           : QString::fromLatin1(kOldValuesText) + m_refreshTime.toString(QStringLiteral("HH:mm:ss")));
    m_oldLine->show();
    DimValues(true);
}

void CPollingForm::DimTextOf(QWidget* widget, bool dimmed) {
    // The palette from before the dimming, which may be a widget's own (a value box's fill).
    static constexpr const char* kLivePalette = "xdsltmLivePalette";
    // A valid property means the widget is dimmed already, so a second dimming does not save the
    // grey palette over the real one.
    const QVariant live = widget->property(kLivePalette);
    if (!dimmed) {
        if (live.isValid()) {
            widget->setPalette(live.value<QPalette>());
            // An invalid QVariant removes the dynamic property, so the next dimming saves the
            // palette afresh.
            widget->setProperty(kLivePalette, QVariant());
        }
        return;
    }
    QPalette palette = widget->palette();
    if (!live.isValid()) {
        widget->setProperty(kLivePalette, palette);
    }
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        const QColor grey = palette.color(QPalette::Disabled, role);
        palette.setColor(QPalette::Active, role, grey);
        palette.setColor(QPalette::Inactive, role, grey);
    }
    widget->setPalette(palette);
}

CPollingForm::StatsSnapshot CPollingForm::ReadStatsValues() {
    CLinkManager* link = CLinkManager::Instance();
    if (link == nullptr) {
        return {};
    }
    StatsValues snapshot = link->GetStatsValues();
    return {std::move(snapshot.values), snapshot.generation};
}

void CPollingForm::OnTimer() {
    CLinkManager* link = CLinkManager::Instance();
    if (link && link->IsReady()) {
        link->QueueSend(reinterpret_cast<const uint8_t*>(m_command.data()), static_cast<int>(m_command.size()));
    } else {
        MarkOldIfNotReady();
    }
}

}  // namespace xdsl
