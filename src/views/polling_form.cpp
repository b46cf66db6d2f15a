#include "views/polling_form.h"

#include "link/link_manager.h"

namespace xdsl {

CPollingForm::CPollingForm(const ViewContext& context, int templateWidth, int templateHeight, std::string_view command,
                           QWidget* parent)
    : CDataWindowForm(context, templateWidth, templateHeight, parent),
      m_command(command),
      m_timer(context.timers.CreateTimer([this] { OnTimer(); })) {
    m_timer->Start(kPollPeriod);
}

LineValues CPollingForm::ReadStatsValues() {
    LineValues values;
    if (CLinkManager* link = CLinkManager::Instance()) {
        for (size_t i = 0; i < kStatsKeys.size(); ++i) {
            values[i] = link->GetValue(std::string(kStatsKeys[i]));
        }
    }
    return values;
}

void CPollingForm::OnTimer() {
    CLinkManager* link = CLinkManager::Instance();
    if (link && link->IsReady()) {
        link->QueueSend(reinterpret_cast<const uint8_t*>(m_command.data()), static_cast<int>(m_command.size()));
    }
}

}  // namespace xdsl
