// The texts of a printed test report that the record browser holds: the title, the record heading
// and the row and column labels of its tables. Plain values, so that the report's layout needs no
// widgets.
#pragma once

#include <string>

namespace xdsl {

struct ReportLabels {
    std::string title;          // "ADSL Test Report"
    std::string recordHeading;  // "Test Record No", followed by "." and the record number
    std::string state;
    std::string standard;
    std::string interRate;
    std::string fastRate;
    std::string maxRate;
    std::string atten;
    std::string noiseMargin;
    std::string output;
    std::string up;
    std::string down;
};

// The English texts that the record browser sets at its first update; the command-line tool
// prints with them too.
inline ReportLabels EnglishReportLabels() {
    return {"ADSL Test Report", "Test Record No", "State",        "Standard", "InterRate", "FastRate",
            "MaxRate",          "Atten",          "Noise Margin", "Output",   "Up",        "Down"};
}

}  // namespace xdsl
