/*
 * Turns a view type into a new form widget and into its window caption. The two functions are
 * separate switches over the same five constants and share no table, so a type added to one needs
 * its case in the other too.
 */
#include "app/view_factory.h"

#include "browser/form_record.h"
#include "link/link_messages.h"
#include "printer/print_command.h"
#include "views/form_channel_bit.h"
#include "views/form_history.h"
#include "views/form_phy.h"
#include "views/form_set_machine.h"

namespace xdsl {
QWidget* CreateFormView(int viewType, const ViewContext& context, QWidget* parent) {
    switch (viewType) {
        case ViewPhysical:
            return new CFormPhy(context, parent);
        case ViewChannelBits:
            return new CFormChannelBit(context, parent);
        case ViewHistory:
            return new CFormHistory(context, parent);
        case ViewSettings:
            return new CFormSetMachine(context, parent);
        case ViewRecords: {
            // The browser's print button only emits PrintRequested, so the print command is
            // connected here, before the caller gets the view; the other views are returned as
            // constructed.
            auto* browser = new CFormRecord(context, parent);
            ConnectPrintCommand(browser);
            return browser;
        }
        default:
            return nullptr;
    }
}

QString ViewTitle(int viewType) {
    switch (viewType) {
        case ViewPhysical:
            return QStringLiteral("physical data");
        case ViewChannelBits:
            return QStringLiteral("channel bit");
        case ViewSettings:
            return QStringLiteral("Set");
        case ViewRecords:
            return QStringLiteral("File browse");
        case ViewHistory:
            return QStringLiteral("line history");
        default:
            return {};
    }
}

}  // namespace xdsl
