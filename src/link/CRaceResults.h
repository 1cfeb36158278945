#pragma once

#include "link/CRaceAnswer.h"

#include <string>
#include <string_view>

class CHost;
class CLog;
class CMainView;
class CSummaryView;

// What the operator sees of the race software's answers: the log lines, the
// runner panel, the Summary rows and the spoken names. Window thread only.
class CRaceResults final {
public:
    static constexpr const char* kTooOldMessage =
        "Your Pelorus version is not compatible with this Tarvex version!";

    CRaceResults(CHost& host, CLog& log, CMainView& view, CSummaryView& summary)
        : m_host(host), m_log(log), m_view(view), m_summary(summary) {}

    // One answer line, already logged with ">>> ". True when it is a version
    // answer older than 4.40_: the caller cuts the link off a second later.
    bool HandleAnswer(std::string_view line);
    // Whether names are spoken: a voice exists (created at start-up) and
    // Scroll Lock is on when the result arrives.
    void SetVoice(bool exists) { m_hasVoice = exists; }
    // A reset of the list or a cleared window: the same runner may be
    // announced again.
    void ForgetLastAnnounced() { m_lastAnnounced.clear(); }

    // "%-30s" of FIRSTNAME, a blank and LASTNAME.
    static std::string NameLine(const CRaceResult& result);
    // "12th - 9th M - 3rd V1M - Veteran 1", or empty when there is no
    // overall rank.
    static std::string RanksLine(const CRaceResult& result);

private:
    void ShowResult(const CRaceResult& result);

    CHost& m_host;
    CLog& m_log;
    CMainView& m_view;
    CSummaryView& m_summary;
    bool m_hasVoice = false;
    std::string m_lastAnnounced;
    // The answer being read, kept from line to line for its texts' storage.
    CRaceAnswer m_answer;
};
