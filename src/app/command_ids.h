// Command ids of the menu and toolbar; each QAction of the main frame carries its id as data.
#pragma once

#include "platform/program_title.h"

namespace xdsl {

inline constexpr int kCmdPhysicalInfo = 32772;
inline constexpr int kCmdChannelBits = 32774;
inline constexpr int kCmdConnect = 32775;
inline constexpr int kCmdDisconnect = 32776;
inline constexpr int kCmdFileRead = 32777;
inline constexpr int kCmdFileBrowse = 32778;
inline constexpr int kCmdSet = 32783;
inline constexpr int kCmdAppAbout = 57664;
inline constexpr int kCmdAppExit = 57665;
inline constexpr int kCmdViewToolBar = 59392;
inline constexpr int kCmdViewStatusBar = 59393;
// The line history's commands, in a range of their own.
inline constexpr int kCmdHistory = 34001;
inline constexpr int kCmdRecordHistory = 34002;
inline constexpr int kCmdExport = 34003;
inline constexpr int kCmdPreferences = 34004;

// The main window's caption.
inline constexpr const char* kMainCaption = kProgramCaption;

}  // namespace xdsl
