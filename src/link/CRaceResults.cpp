/*
 * Turns each answer line of the race software into what the operator sees. HandleAnswer decodes
 * the line into the reused m_answer and branches on its kind: errors, informations and unreadable
 * lines go to the log, undecodable lines go to the log and the runner panel, and results go to
 * ShowResult. ShowResult builds a padded name, a time and a ranks line with NameLine and
 * RanksLine, shows them in the runner panel and adds a Summary row. It may then speak the runner's
 * name, remembering it in m_lastAnnounced so that the same name is not spoken twice in a row.
 */
#include "link/CRaceResults.h"

#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CMainView.h"
#include "base/Text.h"
#include "detections/CSummaryView.h"

#include <algorithm>

namespace {

constexpr int kAnswerLogLevel = 0;
constexpr int kPingCommand = 20;
constexpr int kVersionCommand = 27;
constexpr int kControlTimeStatus = -8;
constexpr int kTakenIntoAccountStatus = 3;
constexpr size_t kNameLineWidth = 30;
constexpr const char* kNoTime = "00:00:00";

}  // namespace

bool CRaceResults::HandleAnswer(std::string_view line) {
    CRaceAnswer& answer = m_answer;
    DecodeRaceAnswer(line, answer);
    switch (answer.kind) {
        case CRaceAnswer::EKind::Error:
            m_log.Log(kAnswerLogLevel, "$$$ " + RaceStatusText(answer.code));
            return false;
        case CRaceAnswer::EKind::Information: {
            bool tooOld = false;
            // Only a version answer can return true; every other information returns false.
            if (answer.code == kVersionCommand) tooOld = IsRaceVersionTooOld(answer.text);
            // Ping answers are left out of the log; any other command is logged by name, followed
            // by its text when there is one.
            if (answer.code != kPingCommand) {
                std::string entry = "$$$ " + RaceCommandName(answer.code);
                if (answer.hasText) entry += ": " + answer.text;
                m_log.Log(kAnswerLogLevel, entry);
            }
            return tooOld;
        }
        case CRaceAnswer::EKind::Result:
            ShowResult(answer.result);
            return false;
        case CRaceAnswer::EKind::Undecodable:
            m_view.ShowRunner("Decoding", "Error", "");
            m_log.Log(kAnswerLogLevel, "Error decoding response: (ret=" +
                                           std::to_string(answer.convertedFields) + ")");
            return false;
        case CRaceAnswer::EKind::Unreadable:
            m_log.Log(kAnswerLogLevel, "$$$ Can't decode " + std::string(line));
            return false;
    }
    return false;
}

std::string CRaceResults::NameLine(const CRaceResult& result) {
    std::string name;
    // The reserve covers the full name even past 30 characters, since a longer name is kept whole
    // and never cut.
    name.reserve(std::max(kNameLineWidth, result.firstName.size() + 1 + result.lastName.size()));
    name += result.firstName;
    name += ' ';
    name += result.lastName;
    // Pads to 30 with blanks: "Ann Lee" (7 characters) gets 23 trailing blanks.
    if (name.size() < kNameLineWidth) name.resize(kNameLineWidth, ' ');
    return name;
}

std::string CRaceResults::RanksLine(const CRaceResult& result) {
    if (result.overallRank == 0) return {};
    // Built in place: one line per answer, at the pace of the detections.
    std::string line;
    // 64 bytes cover three ordinals of any int plus the fixed separators; sex is counted twice
    // because it is appended twice.
    line.reserve(64 + 2 * result.sex.size() + result.subCategory.size() + result.category.size());
    AppendOrdinal(line, result.overallRank);
    line += " - ";
    AppendOrdinal(line, result.sexRank);
    line += ' ';
    line += result.sex;
    line += " - ";
    AppendOrdinal(line, result.categoryRank);
    line += ' ';
    line += result.subCategory;
    // Sub-category and sex are joined, so "V1" and "M" give "V1M".
    line += result.sex;
    line += " - ";
    line += result.category;
    return line;
}

void CRaceResults::ShowResult(const CRaceResult& result) {
    // A control time is the race software's own business; the operator sees
    // nothing of it.
    if (result.status == kControlTimeStatus) return;
    // Status 3 is a result taken into account. Any other status is logged under a dashed line and
    // goes into the row's detail instead of the ranks.
    const bool taken = result.status == kTakenIntoAccountStatus;
    if (!taken)
        m_log.Log(kAnswerLogLevel, "------------------------ " + RaceStatusText(result.status));

    std::string name = NameLine(result);
    // "00:00:00" means no time and shows as eight blanks, the width of a time text.
    std::string time = result.time == kNoTime ? std::string(8, ' ') : result.time;
    // A first pass shows as "."; pass 3 shows as "p3".
    const std::string pass = result.pass == 1 ? "." : "p" + std::to_string(result.pass);
    std::string ranks = RanksLine(result);
    m_view.ShowRunner(name, time, ranks);

    CSummaryItem item;
    item.bib = result.bib;
    item.pass = pass;
    item.detailIsStatus = !taken;
    // ranks is moved from only after ShowRunner has used it.
    item.detail = taken ? std::move(ranks) : RaceStatusText(result.status);
    item.runner = std::move(name);
    item.time = std::move(time);
    m_summary.AddRow(std::move(item));

    // A name is spoken only when a voice exists and Scroll Lock is on at the moment the result
    // arrives.
    if (!m_hasVoice || !m_host.IsScrollLockOn()) return;
    // Trim removes only the ends, so the two blanks stay between the names, and a result with both
    // names empty yields an empty text that is not spoken.
    const std::string spoken(Trim(result.firstName + "  " + result.lastName, " \t\r\n"));
    // A repeated name is spoken once until ForgetLastAnnounced clears it.
    if (spoken.empty() || spoken == m_lastAnnounced) return;
    m_host.Speak(spoken);
    m_lastAnnounced = spoken;
}
