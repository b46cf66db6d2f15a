#include "ui/verdict_marks.h"

#include <QLabel>
#include <QLineEdit>
#include <map>

#include "link/stats_keys.h"

namespace xdsl {
namespace {

struct VerdictLook {
    const char* background;
    const char* frame;
    const char* border;  // width and style
};

// Blue, orange and vermilion keep apart in every common kind of colour blindness; the frames
// differ too.
VerdictLook LookOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return {"#d4e8f6", "#0072b2", "1px solid"};
        case Verdict::kWarn:
            return {"#fbe6b4", "#e69f00", "2px dashed"};
        case Verdict::kFail:
            return {"#f5c4ac", "#d55e00", "3px solid"};
    }
    return {"", "", ""};
}

QString Upper(Verdict verdict) {
    return QString::fromLatin1(VerdictName(verdict)).toUpper();
}

}  // namespace

std::vector<std::string_view> CheckedBoxKeys(std::string_view key) {
    if (key == kRateDnKey) {
        return {"jiaozhi_dn", "kuaisu_dn"};
    }
    if (key == kRateUpKey) {
        return {"jiaozhi_up", "kuaisu_up"};
    }
    for (std::string_view known : kStatsKeys) {
        if (known == key) {
            return {known};
        }
    }
    return {};
}

void MarkVerdict(QWidget* widget, Verdict verdict) {
    const VerdictLook look = LookOf(verdict);
    // A box keeps its text colour (grey while its values are old); the pane's text is always dark.
    const bool isBox = qobject_cast<QLineEdit*>(widget) != nullptr;
    widget->setStyleSheet(QStringLiteral("%1 { background: %2; border: %3 %4; %5}")
                              .arg(isBox ? QStringLiteral("QLineEdit") : QStringLiteral("QLabel"),
                                   QString::fromLatin1(look.background), QString::fromLatin1(look.border),
                                   QString::fromLatin1(look.frame),
                                   isBox ? QString() : QStringLiteral("color: black; padding: 0 4px; ")));
    widget->setProperty(kVerdictProperty, QString::fromLatin1(VerdictName(verdict)));
}

void ShowVerdict(const QualifyProfile* profile, const LineValues& values,
                 const std::function<QLineEdit*(std::string_view)>& box, QLabel* pane) {
    // Every box a check could name starts unmarked.
    for (std::string_view key : kStatsKeys) {
        if (QLineEdit* edit = box(key)) {
            edit->setStyleSheet(QString());
            edit->setProperty(kVerdictProperty, QVariant());
            edit->setToolTip(QString());
        }
    }
    if (profile == nullptr) {
        pane->hide();
        pane->clear();
        pane->setStyleSheet(QString());
        pane->setProperty(kVerdictProperty, QVariant());
        return;
    }
    const Judgement judgement = Judge(*profile, values);
    // A box's worst verdict and the lines of its tooltip, one per check that names it.
    std::map<QLineEdit*, std::pair<Verdict, QStringList>> marks;
    for (size_t i = 0; i < profile->checks.size(); ++i) {
        const QualifyCheck& check = profile->checks[i];
        const CheckVerdict& verdict = judgement.checks[i];
        const QString line = QStringLiteral("%1: %2 \u2014 %3 (%4)")
                                 .arg(QString::fromStdString(check.key), QString::fromStdString(CheckRuleText(check)),
                                      Upper(verdict.verdict), QString::fromStdString(verdict.reason));
        for (std::string_view key : CheckedBoxKeys(check.key)) {
            if (QLineEdit* edit = box(key)) {
                auto [at, added] = marks.try_emplace(edit, verdict.verdict, QStringList{});
                at->second.first = std::max(at->second.first, verdict.verdict);
                at->second.second.append(line);
            }
        }
    }
    for (const auto& [edit, mark] : marks) {
        MarkVerdict(edit, mark.first);
        edit->setToolTip(mark.second.join(QLatin1Char('\n')));
    }
    pane->setText(QStringLiteral("%1 \u00b7 %2").arg(Upper(judgement.verdict), QString::fromStdString(profile->name)));
    MarkVerdict(pane, judgement.verdict);
    pane->show();
}

}  // namespace xdsl
