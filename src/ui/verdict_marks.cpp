#include "ui/verdict_marks.h"

#include <QLabel>
#include <QLineEdit>
#include <map>
#include <optional>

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

namespace {

// A box or the pane as `verdict` shows it (none: unmarked), changed only where it differs, so
// that a refresh that keeps the verdicts restyles and repaints nothing.
void KeepMark(QWidget* widget, std::optional<Verdict> verdict) {
    const QVariant wanted = verdict ? QVariant(QString::fromLatin1(VerdictName(*verdict))) : QVariant();
    if (widget->property(kVerdictProperty) == wanted) {
        return;
    }
    if (verdict) {
        MarkVerdict(widget, *verdict);
    } else {
        widget->setStyleSheet(QString());
        widget->setProperty(kVerdictProperty, QVariant());
    }
}

void KeepToolTip(QWidget* widget, const QString& text) {
    if (widget->toolTip() != text) {
        widget->setToolTip(text);
    }
}

}  // namespace

void ShowVerdict(const QualifyProfile* profile, const LineValues& values,
                 const std::function<QLineEdit*(std::string_view)>& box, QLabel* pane) {
    // The pane is marked whenever the boxes are: with no profile and an unmarked pane, the last
    // call cleared them all (or none was ever marked), and a refresh leaves them alone.
    if (profile == nullptr && !pane->property(kVerdictProperty).isValid()) {
        return;
    }
    // A box's worst verdict and the lines of its tooltip, one per check that names it; every
    // other box a check could name is unmarked.
    std::map<QLineEdit*, std::pair<Verdict, QStringList>> marks;
    std::optional<Judgement> judgement;
    if (profile != nullptr) {
        judgement = Judge(*profile, values);
        for (size_t i = 0; i < profile->checks.size(); ++i) {
            const QualifyCheck& check = profile->checks[i];
            const CheckVerdict& verdict = judgement->checks[i];
            const QString line =
                QStringLiteral("%1: %2 \u2014 %3 (%4)")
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
    }
    for (std::string_view key : kStatsKeys) {
        if (QLineEdit* edit = box(key)) {
            const auto mark = marks.find(edit);
            if (mark == marks.end()) {
                KeepMark(edit, std::nullopt);
                KeepToolTip(edit, QString());
            } else {
                KeepMark(edit, mark->second.first);
                KeepToolTip(edit, mark->second.second.join(QLatin1Char('\n')));
            }
        }
    }
    if (!judgement) {
        pane->hide();
        if (!pane->text().isEmpty()) {
            pane->clear();
        }
        KeepMark(pane, std::nullopt);
        return;
    }
    const QString paneText =
        QStringLiteral("%1 \u00b7 %2").arg(Upper(judgement->verdict), QString::fromStdString(profile->name));
    if (pane->text() != paneText) {
        pane->setText(paneText);
    }
    KeepMark(pane, judgement->verdict);
    pane->show();
}

}  // namespace xdsl
