// The verdict of a qualification profile on the boxes of a form: each checked value's box tinted
// and framed by its verdict (pass, warn, fail: blue, orange and vermilion of a palette that reads
// for colour-blind users, and a frame that is thin, dashed or thick so that the hue is not the only
// cue), a tooltip naming each rule, its bound and the verdict, and a pane "PASS · NAME". With no
// profile every box and the pane are as the form made them. UI thread only.
#pragma once

#include <functional>
#include <string_view>

#include "history/line_sample.h"
#include "qualify/qualify_judge.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace xdsl {

// The property of a marked box or pane that holds "pass", "warn" or "fail" (none when unmarked).
inline constexpr const char* kVerdictProperty = "qualifyVerdict";

// The boxes that show a check's key: its own box; for rate_dn and rate_up the interleaved and the fast rate's.
std::vector<std::string_view> CheckedBoxKeys(std::string_view key);

// Marks the boxes `box` gives for each key (nullptr: no box) with the verdicts of `profile` on
// `values` and fills `pane`; with no profile clears both.
void ShowVerdict(const QualifyProfile* profile, const LineValues& values,
                 const std::function<QLineEdit*(std::string_view)>& box, QLabel* pane);

// Colours `widget` as `verdict` shows (a box or the pane).
void MarkVerdict(QWidget* widget, Verdict verdict);

}  // namespace xdsl
