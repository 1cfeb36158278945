/*
 * Tests CRaceResults, which takes answer lines through HandleAnswer and writes to a log, a
 * recording view's runner list, a summary view and the scripted host's speech. The fixture builds
 * them in declaration order: the log timed by the host's clock, the summary over the view and the
 * log, the results over all four. Logged reads the log file back and strips the time stamps so
 * cases compare only texts. HandleAnswer returns true only for a version answer that is too old.
 */
#include "link/CRaceResults.h"

#include "base/CLog.h"
#include "detections/CSummaryView.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A tq04 result line of bib 125, 3rd in V1 and 9th man.
std::string Tq04(const std::string& first, const std::string& last, int pass, int overall,
                 const std::string& time, int status) {
    // Pass, overall rank, names, time and status vary; category rank 3, sex rank 9 and bib 125 are
    // fixed.
    return "tq04\\" + std::to_string(pass) + "\\" + std::to_string(overall) + "\\3\\9\\125\\" +
           last + "\\" + first + "\\M\\V1\\Veteran 1\\AC Lyon\\" + time + "\\x\\" +
           std::to_string(status);
}

std::string Dupont(int status) { return Tq04("Jean", "DUPONT", 2, 12, "01:02:03", status); }

class RaceResultsTest : public ::testing::Test {
protected:
    // The texts of the log file's entries, without their time stamps.
    std::vector<std::string> Logged() const {
        // Splits on CRLF and keeps what follows the first " : "; a line without it is kept whole,
        // and text after the last CRLF is not returned.
        std::vector<std::string> entries;
        const std::string file = ReadWholeFile(m_log.FilePath());
        size_t start = 0;
        for (size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = file.substr(start, end - start);
            const size_t colon = line.find(" : ");
            entries.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
        }
        return entries;
    }

    CTempDir m_dir;
    CScriptedHost m_host;
    // The clock lambda reads m_host, which is declared earlier and so built before the log.
    CLog m_log{m_dir.File("Tarvex.log"), [this] { return m_host.Now(); }};
    CRecordingView m_view;
    CSummaryView m_summary{m_view, m_log};
    // Built last, since it takes the host, the log and both views built above.
    CRaceResults m_results{m_host, m_log, m_view, m_summary};
};

TEST_F(RaceResultsTest, InformationAndErrorsAreOnlyLogged) {
    struct Case {
        std::string line;
        std::vector<std::string> logged;
        bool tooOld;
    };
    const Case cases[] = {
        {"NFO:20", {}, false},
        {"NFO:5 Marathon 2026", {"$$$ Competition name: Marathon 2026"}, false},
        {"NFO:25", {"$$$ User"}, false},
        {"NFO:77 what", {"$$$ unknown command: what"}, false},
        {"NFO:27 4,3,9,0", {"$$$ Version: 4,3,9,0"}, true},
        {"NFO:27 4,4,0,0", {"$$$ Version: 4,4,0,0"}, false},
        {"NFO:27 10,0,0,0", {"$$$ Version: 10,0,0,0"}, false},
        {"NFO:27 unknown", {"$$$ Version: unknown"}, false},
        // Only the version answer carries a version.
        {"NFO:28 4,3,9,0", {"$$$ Printable Version: 4,3,9,0"}, false},
        {"ERR:104", {"$$$ Invalid command"}, false},
        {"ERR:999", {"$$$ unknown status"}, false},
        {"ERR:abc\r", {"$$$ Can't decode ERR:abc<CR>"}, false},
        {"NFO:", {"$$$ Can't decode NFO:"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Only entries added by this case are compared, as the log keeps earlier cases' lines.
        const size_t before = Logged().size();
        EXPECT_EQ(m_results.HandleAnswer(c.line), c.tooOld);
        const std::vector<std::string> all = Logged();
        // Each log line starts with "$$$ "; information codes are named and their text follows a
        // colon, an unreadable line is logged with its CR shown as <CR>, and NFO:20 logs nothing.
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.logged);
    }
    // No answer here is a result, so neither view gets a row.
    EXPECT_TRUE(m_view.runners.empty());
    EXPECT_EQ(m_summary.RowCount(), 0);
}

TEST_F(RaceResultsTest, TakenDetectionShowsTheRanksWithoutLogging) {
    // Status 3 is a detection taken into account: nothing is logged, and the ranks are shown.
    EXPECT_FALSE(m_results.HandleAnswer(Dupont(3)));

    EXPECT_TRUE(Logged().empty());
    // "Jean DUPONT" is 11 characters padded with 19 blanks to a 30-column field.
    const std::string name = "Jean DUPONT                   ";
    ASSERT_EQ(name.size(), 30u);
    // Overall ordinal, sex ordinal with the sex, category ordinal with subcategory and sex run
    // together, then the category name.
    const std::string ranks = "12th - 9th M - 3rd V1M - Veteran 1";
    EXPECT_EQ(m_view.runners, std::vector<std::string>{name + "\t01:02:03\t" + ranks});
    ASSERT_EQ(m_summary.RowCount(), 1);
    const CSummaryItem& row = m_summary.Row(0);
    EXPECT_EQ(row.runner, name);
    EXPECT_EQ(row.bib, 125);
    EXPECT_EQ(row.time, "01:02:03");
    // The pass number 2 is shown as "p2".
    EXPECT_EQ(row.pass, "p2");
    EXPECT_EQ(row.detail, ranks);
    EXPECT_FALSE(row.detailIsStatus);
}

TEST_F(RaceResultsTest, OtherStatusesLogTheirTextAndShowItAsTheDetail) {
    // Pass 1, overall 0, time 00:00:00 and status 4.
    m_results.HandleAnswer(Tq04("Jean", "DUPONT", 1, 0, "00:00:00", 4));

    // Any status other than 3 and -8 logs its text after a row of dashes.
    EXPECT_EQ(Logged(),
              std::vector<std::string>{"------------------------ Runner marked as started"});
    // No time and no overall rank: eight blanks and an empty ranks line.
    EXPECT_EQ(m_view.runners,
              std::vector<std::string>{"Jean DUPONT                   \t        \t"});
    ASSERT_EQ(m_summary.RowCount(), 1);
    const CSummaryItem& row = m_summary.Row(0);
    EXPECT_EQ(row.time, "        ");
    // Pass 1 shows as ".", where pass 2 showed "p2".
    EXPECT_EQ(row.pass, ".");
    EXPECT_EQ(row.detail, "Runner marked as started");
    // The status text stands in the detail column, flagged so that it can be told from ranks.
    EXPECT_TRUE(row.detailIsStatus);
}

TEST_F(RaceResultsTest, ControlTimeShowsNothing) {
    // Status -8 is dropped whole: no log, no runner, no row.
    m_results.HandleAnswer(Dupont(-8));
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(m_view.runners.empty());
    EXPECT_EQ(m_summary.RowCount(), 0);
}

TEST_F(RaceResultsTest, NamesLongerThanTheColumnAreKeptWhole) {
    // 40 characters, past the 30-column field.
    const std::string last(40, 'L');
    m_results.HandleAnswer(Tq04("Jean", last, 1, 12, "01:02:03", 3));
    ASSERT_EQ(m_summary.RowCount(), 1);
    EXPECT_EQ(m_summary.Row(0).runner, "Jean " + last);
}

TEST_F(RaceResultsTest, UndecodableResultSaysSoInThePanelAndTheLog) {
    // An empty time makes the line undecodable; the log gives the decoder's converted count, 6.
    m_results.HandleAnswer(Tq04("Jean", "DUPONT", 1, 12, "", 3));  // empty TIME
    EXPECT_EQ(m_view.runners, std::vector<std::string>{"Decoding\tError\t"});
    EXPECT_EQ(Logged(), std::vector<std::string>{"Error decoding response: (ret=6)"});
    EXPECT_EQ(m_summary.RowCount(), 0);
}

// Names are spoken only after SetVoice(true) and with Scroll Lock on; each is spoken as first
// name, two blanks, last name.
TEST_F(RaceResultsTest, NamesAreSpokenOnlyWithAVoiceAndScrollLock) {
    m_host.scrollLockOn = true;
    m_results.HandleAnswer(Dupont(3));
    EXPECT_TRUE(m_host.spoken.empty()) << "no voice was created";

    m_results.SetVoice(true);
    m_host.scrollLockOn = false;
    m_results.HandleAnswer(Dupont(3));
    EXPECT_TRUE(m_host.spoken.empty()) << "Scroll Lock is off";

    m_host.scrollLockOn = true;
    m_results.HandleAnswer(Dupont(3));
    m_results.HandleAnswer(Dupont(4));
    m_results.HandleAnswer(Tq04("Anne", "MARTIN", 1, 3, "01:05:00", 3));
    m_results.HandleAnswer(Dupont(3));
    m_results.HandleAnswer(Dupont(-8));  // shows nothing, says nothing
    // Dupont was the last runner spoken, so without this call the next Dupont line would not be
    // spoken again.
    m_results.ForgetLastAnnounced();
    m_results.HandleAnswer(Dupont(3));
    EXPECT_EQ(m_host.spoken, (std::vector<std::string>{"Jean  DUPONT", "Anne  MARTIN",
                                                       "Jean  DUPONT", "Jean  DUPONT"}));
}

TEST_F(RaceResultsTest, BlankNamesAreTrimmedAndAnEmptyOneIsNotSpoken) {
    m_results.SetVoice(true);
    m_host.scrollLockOn = true;
    // A RES:1 line whose first and last names are single blanks, with status 4.
    const std::string blankName = "RES:1\\a\\b\\1\\0\\\\\\0\\0\\0\\7\\ \\ \\\\\\\\\\00:00:00\\\\4";
    m_results.HandleAnswer(blankName);
    m_results.HandleAnswer(Tq04(" Jean", "DUPONT ", 1, 12, "01:02:03", 3));
    // Both lines add a row, but only the second is spoken, its names' outer blanks trimmed.
    EXPECT_EQ(m_summary.RowCount(), 2);
    EXPECT_EQ(m_host.spoken, std::vector<std::string>{"Jean  DUPONT"});
}

}  // namespace
