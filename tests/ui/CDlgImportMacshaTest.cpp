// "Import detections from Macsha box": its steps, its search on a worker
// thread, its log, and what it closes with.
#include "support/Field.h"
#include "ui/CDlgImportMacsha.h"
#include "ui/CImportProgressWindow.h"
#include "ui/CWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>

namespace {

// Each test opens the main window with two detector names, "31" and "32". These are the two
// detector-combo entries, with "32" at index 1.
class DlgImportMacshaTest : public CWindowFixture {
protected:
    void SetUp() override { Open({"31", "32"}); }

    std::unique_ptr<CDlgImportMacsha> OpenDialog() {
        // The callback returns `fetched` each time it is called. A test sets `fetched` before
        // triggering the FTP source action, and that path lands in the file field.
        return std::make_unique<CDlgImportMacsha>(
            Core(), host, [this] { return fetched; }, window.get());
    }

    static QStringList LogRows(QDialog& dialog) {
        QStringList rows;
        auto* log = Field<QListWidget>(dialog, "log");
        // Rows are copied in display order, so front() is the oldest row kept and back() the
        // newest.
        for (int i = 0; i < log->count(); ++i) rows << log->item(i)->text();
        return rows;
    }

    // Searches `content` as the box file, on the day after today (event day 1).
    void Search(CDlgImportMacsha& dialog, const std::string& content, bool verbose = false) {
        // The window is 08:00:00 to 09:00:00. The helper waits up to 20 s for the worker to
        // finish. An ASSERT failure inside this void helper returns only from the helper, so the
        // calling test goes on with the dialog in whatever state it is.
        WriteWholeFile(dir.File("box.csv"), content);
        Field<QLineEdit>(dialog, "file")->setText(QString::fromStdString(dir.File("box.csv")));
        Field<QDateEdit>(dialog, "day")->setDate(Tomorrow());
        Field<QLineEdit>(dialog, "from")->setText(QStringLiteral("08:00:00"));
        Field<QLineEdit>(dialog, "to")->setText(QStringLiteral("09:00:00"));
        Field<QCheckBox>(dialog, "verbose")->setChecked(verbose);
        Field<QPushButton>(dialog, "search")->click();
        ASSERT_TRUE(WaitFor([&dialog] { return !dialog.IsSearching(); }, 20000));
    }

    static QDate Tomorrow() { return QDate::currentDate().addDays(1); }
    static std::string Date() {
        // For example, a tomorrow of 2026-06-10 gives "2026-06-10". The tests slice it at 0, 5 and
        // 8 to rebuild "20260610" for marker lines.
        return Tomorrow().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    }

    std::string fetched;
};

TEST_F(DlgImportMacshaTest, TheMainWindowsButtonOpensIt) {
    QString title;
    // The handler rejects the dialog so the button's modal run returns, and the title is read
    // before that.
    WhenModalShows([&title](QWidget* modal) {
        title = modal->windowTitle();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    Child<QPushButton>("import")->click();
    EXPECT_EQ(title, QStringLiteral("Import detections from Macsha box"));
}

TEST_F(DlgImportMacshaTest, ItOpensWithNothingToImportAndTheCorrectionShowsItsHours) {
    auto dialog = OpenDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import detections from Macsha box"));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "from")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "to")->text(), QStringLiteral("23:59:59"));
    EXPECT_FALSE(Field<QPushButton>(*dialog, "merge")->isEnabled());
    EXPECT_FALSE(Field<QPushButton>(*dialog, "save")->isEnabled());
    auto* detector = Field<QComboBox>(*dialog, "detector");
    ASSERT_EQ(detector->count(), 2);
    EXPECT_TRUE(detector->currentText().isEmpty());
    auto* correction = Field<QComboBox>(*dialog, "correction");
    auto* offset = Field<QLabel>(*dialog, "offset");
    ASSERT_EQ(correction->count(), 4);
    EXPECT_FALSE(offset->isVisibleTo(dialog.get()));
    // Index 2 shows "+48h". Index 0 hides the label again, so the offset is visible only for a
    // non-zero correction.
    correction->setCurrentIndex(2);
    EXPECT_TRUE(offset->isVisibleTo(dialog.get()));
    EXPECT_EQ(offset->text(), QStringLiteral("+48h"));
    correction->setCurrentIndex(0);
    EXPECT_FALSE(offset->isVisibleTo(dialog.get()));

    // The download dialog's file lands in the file field.
    fetched = "/somewhere/MACSHA_0001.csv";
    // Action 1 of the source menu calls the callback given in OpenDialog and writes its path into
    // the file field.
    const auto source = dialog->SourceMenu();
    ASSERT_EQ(source->actions().size(), 2);
    EXPECT_EQ(source->actions()[1]->text(), QStringLiteral("Get Macsha box from FTP server"));
    source->actions()[1]->trigger();
    EXPECT_EQ(Field<QLineEdit>(*dialog, "file")->text(),
              QStringLiteral("/somewhere/MACSHA_0001.csv"));
}

TEST_F(DlgImportMacshaTest, AMissingFileIsSaidBeforeAnyWork) {
    auto dialog = OpenDialog();
    Field<QLineEdit>(*dialog, "file")->setText(QString::fromStdString(dir.File("none.csv")));
    QString message;
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    Field<QPushButton>(*dialog, "search")->click();
    // The message ends with the missing path on its own line. The search never starts, so the log
    // stays empty.
    EXPECT_EQ(message, QString::fromStdString("File to import is empty or does not exist\n" +
                                              dir.File("none.csv")));
    EXPECT_FALSE(dialog->IsSearching());
    EXPECT_TRUE(LogRows(*dialog).isEmpty());
}

TEST_F(DlgImportMacshaTest, ASearchFillsTheLogCountAndMarkersAndEnablesTheActions) {
    auto dialog = OpenDialog();
    const std::string d = Date();
    // The content is a detection at 08:00, the marker line "TQark-<yyyyMMdd>083000 Half way", and
    // a detection at 08:40. Both detections fall in the 08:00 to 09:00 window, so the count is 2.
    // The marker shows in the log and becomes the 08:30:00 From preset.
    Search(*dialog, "1;AB;1001;" + d + ";08:00:00.000;0;0;0\nTQark-" + d.substr(0, 4) +
                        d.substr(5, 2) + d.substr(8, 2) + "083000 Half way\n1;AB;1002;" + d +
                        ";08:40:00.000;0;0;0\n");
    const QStringList rows = LogRows(*dialog);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.front().startsWith(QStringLiteral("Import Macsha detections from file ")));
    EXPECT_TRUE(rows.contains(QStringLiteral("+ Marlow Marker: Half way")));
    EXPECT_EQ(rows.back(), QStringLiteral("+++ Parsing Macsha detections file done"));
    EXPECT_EQ(Field<QLabel>(*dialog, "count")->text(),
              QStringLiteral("2 consistent detections(s)"));
    // The day is event day 1: its correction is chosen.
    EXPECT_EQ(Field<QComboBox>(*dialog, "correction")->currentIndex(), 1);
    // Tomorrow is event day 1, so correction index 1 is picked and its offset reads "+24h".
    EXPECT_EQ(Field<QLabel>(*dialog, "offset")->text(), QStringLiteral("+24h"));

    EXPECT_FALSE(Field<QPushButton>(*dialog, "merge")->isEnabled()) << "no detector chosen yet";
    // Merge stays disabled until a detector is chosen. Index 1 is "32", which Detector() later
    // returns.
    Field<QComboBox>(*dialog, "detector")->setCurrentIndex(1);
    EXPECT_TRUE(Field<QPushButton>(*dialog, "merge")->isEnabled());
    EXPECT_TRUE(Field<QPushButton>(*dialog, "save")->isEnabled());

    // PresetsMenu(true) gives the From presets: start of day first, then each marker of the
    // search. PresetsMenu(false) gives the To presets, with end of day second.
    const auto from = dialog->PresetsMenu(true);
    QStringList entries;
    for (QAction* action : from->actions()) entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("00:00:00 : Start of day"),
                                    QStringLiteral("08:30:00 : Half way")}));
    from->actions()[1]->trigger();
    EXPECT_EQ(Field<QLineEdit>(*dialog, "from")->text(), QStringLiteral("08:30:00"));
    const auto to = dialog->PresetsMenu(false);
    ASSERT_EQ(to->actions().size(), 2);
    EXPECT_EQ(to->actions()[1]->text(), QStringLiteral("23:59:59 : End of day"));

    // Merge asks a question, which is answered Yes. Only then is the dialog accepted with the
    // Merge outcome and race day 1.
    AnswerNextMessageBox(QMessageBox::Yes);
    Field<QPushButton>(*dialog, "merge")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->Outcome(), CDlgImportMacsha::EOutcome::Merge);
    EXPECT_EQ(dialog->Detector(), "32");
    EXPECT_EQ(dialog->RaceDay(), 1);
    // The times of this search are offered at the next opening.
    EXPECT_EQ(Field<QLineEdit>(*OpenDialog(), "to")->text(), QStringLiteral("09:00:00"));
}

// The last search's lists outlive the dialog: a dialog opened again offers
// its count, its markers and its actions until the next search.
TEST_F(DlgImportMacshaTest, AReopenedDialogOffersTheLastSearch) {
    // The first dialog is rejected and destroyed at the end of the block. So the second dialog can
    // only show the search through what the import keeps, not through the first window.
    const std::string d = Date();
    {
        auto first = OpenDialog();
        Search(*first, "1;AB;1001;" + d + ";08:00:00.000;0;0;0\nTQark-" + d.substr(0, 4) +
                           d.substr(5, 2) + d.substr(8, 2) + "083000 Half way\n");
        first->reject();
    }
    auto dialog = OpenDialog();
    auto* count = Field<QLabel>(*dialog, "count");
    EXPECT_EQ(count->text(), QStringLiteral("1 consistent detections(s)"));
    EXPECT_TRUE(count->isEnabled());
    const auto from = dialog->PresetsMenu(true);
    ASSERT_EQ(from->actions().size(), 2);
    EXPECT_EQ(from->actions()[1]->text(), QStringLiteral("08:30:00 : Half way"));
    // Choosing a detector alone enables Merge and Save here, with no new search, because the kept
    // search still counts as a result.
    Field<QComboBox>(*dialog, "detector")->setCurrentIndex(0);
    EXPECT_TRUE(Field<QPushButton>(*dialog, "merge")->isEnabled());
    EXPECT_TRUE(Field<QPushButton>(*dialog, "save")->isEnabled());
}

TEST_F(DlgImportMacshaTest, SaveAppendsKepAndTheFoldersAreRemembered) {
    auto dialog = OpenDialog();
    Search(*dialog, "1;AB;1001;" + Date() + ";08:00:00.000;0;0;0\n");
    // A detector typed in the editable combo ("77") is accepted although it is not in the list.
    // The output name "result" gets ".kep" appended.
    Field<QComboBox>(*dialog, "detector")->setEditText(QStringLiteral("77"));
    Field<QLineEdit>(*dialog, "output")->setText(QString::fromStdString(dir.File("result")));
    Field<QPushButton>(*dialog, "save")->click();
    EXPECT_EQ(dialog->Outcome(), CDlgImportMacsha::EOutcome::Save);
    EXPECT_EQ(dialog->OutputPath(), dir.File("result.kep"));
    EXPECT_EQ(dialog->Detector(), "77");
    EXPECT_FALSE(dialog->ReplaceOutput());
    // Saving writes the dialog's settings to the ini file under an [ImportDetections] section.
    EXPECT_NE(ReadWholeFile(dir.File("data/Tarvex.ini")).find("[ImportDetections]"),
              std::string::npos);
}

TEST_F(DlgImportMacshaTest, TheSearchRunsOffTheWindowThreadBehindItsProgressWindow) {
    auto dialog = OpenDialog();
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += "1;AB;C" + std::to_string(i) + ";" + Date() + ";08:00:00.000;0;0;0\n";
    WriteWholeFile(dir.File("box.csv"), content);
    Field<QLineEdit>(*dialog, "file")->setText(QString::fromStdString(dir.File("box.csv")));
    Field<QDateEdit>(*dialog, "day")->setDate(Tomorrow());
    Field<QPushButton>(*dialog, "search")->click();
    // The click returned before the result could reach the window: the
    // reading is the worker's, and the window is free meanwhile.
    EXPECT_TRUE(dialog->IsSearching());
    // The progress window is a named child of the dialog. Search stays disabled until the worker's
    // result arrives, then is enabled again.
    auto* progress = dialog->findChild<QProgressDialog*>(QStringLiteral("searchProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Importing Macsha file detections"));
    EXPECT_FALSE(Field<QPushButton>(*dialog, "search")->isEnabled());
    ASSERT_TRUE(WaitFor([&dialog] { return !dialog->IsSearching(); }, 60000));
    EXPECT_EQ(Field<QLabel>(*dialog, "count")->text(),
              QStringLiteral("20000 consistent detections(s)"));
    EXPECT_TRUE(Field<QPushButton>(*dialog, "search")->isEnabled());
}

// A dialog closed during its search left the search to land on it, and
// its result in the import, after it went.
TEST_F(DlgImportMacshaTest, ClosingTheDialogAbandonsItsSearch) {
    std::string content;
    // 300000 lines, with bibs repeating over 500 values, keep the worker busy long enough for the
    // reject to land while Core's import still reports a search.
    for (int i = 0; i < 300000; ++i)
        content += "1;AB;C" + std::to_string(i % 500) + ";" + Date() + ";08:00:00.000;0;0;0\n";
    WriteWholeFile(dir.File("box.csv"), content);
    {
        auto dialog = OpenDialog();
        Field<QLineEdit>(*dialog, "file")->setText(QString::fromStdString(dir.File("box.csv")));
        Field<QDateEdit>(*dialog, "day")->setDate(Tomorrow());
        Field<QPushButton>(*dialog, "search")->click();
        ASSERT_TRUE(Core().Import().IsSearching());
        dialog->reject();
        // Reject ends the search state at once, both in the dialog and in the import, even though
        // the worker's reading may go on.
        EXPECT_FALSE(dialog->IsSearching());
    }
    EXPECT_FALSE(Core().Import().IsSearching());
    // The abandoned search reads on its worker until its next step; nothing
    // of it, result included, may reach the window.
    EXPECT_FALSE(WaitFor([this] { return Core().Import().HasSearch(); }, 500));
}

TEST_F(DlgImportMacshaTest, TheMergeProgressWindowStopsWhenCancelled) {
    // Begin creates the "importProgress" dialog under the main window. Step updates its label and
    // returns true until the dialog is cancelled, then false. End removes the dialog.
    CImportProgressWindow progress(window.get());
    progress.Begin("Importing Macsha detections", "31");
    auto* shown = window->findChild<QProgressDialog*>(QStringLiteral("importProgress"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Importing Macsha detections"));
    EXPECT_TRUE(progress.Step("100 detections added"));
    EXPECT_EQ(shown->labelText(), QStringLiteral("100 detections added"));
    shown->cancel();
    EXPECT_FALSE(progress.Step("200 detections added"));
    progress.End();
    EXPECT_EQ(window->findChild<QProgressDialog*>(QStringLiteral("importProgress")), nullptr);
}

TEST_F(DlgImportMacshaTest, TheLogKeepsItsNewestLinesWhenItOverflows) {
    auto dialog = OpenDialog();
    std::string content;
    for (int i = 0; i < 8500; ++i) content += "junk " + std::to_string(i) + "\n";
    Search(*dialog, content, true);
    const QStringList rows = LogRows(*dialog);
    // 2 header lines, the opening line, 8500 invalid lines and 4 closing
    // lines: past 8000 the 2000 oldest went.
    EXPECT_EQ(rows.size(), 8507 - 2000);
    // 2 + 1 + 8500 + 4 = 8507 rows were written. The 2000 dropped are the 2 headers, the opening
    // line and junk 0 to 1996 (3 + 1997 = 2000), so the first row left is junk 1997. With no
    // detection found, Save stays disabled.
    EXPECT_EQ(rows.front(), QStringLiteral("+ Box fileBox invalid input: junk 1997"));
    EXPECT_EQ(rows.back(), QStringLiteral("+++ Parsing Macsha detections file done"));
    EXPECT_FALSE(Field<QPushButton>(*dialog, "save")->isEnabled());
}

}  // namespace
