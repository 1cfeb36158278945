// "Export des lignes de détections" and "Recalage de handicap": what they
// show, what they forward, what they store; and a picture after "Filtrer".
#include "application/CExportSettings.h"
#include "support/Field.h"
#include "ui/CDlgExportDetectionLines.h"
#include "ui/CWindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdlib>

namespace {

// SetUp opens the window on box "31", sets Delta to 15 s and the export path, and adds detections:
// bib 12 at 36000, 36020 and 36040 s, bibs 10 and 9 at 36300 s, and one made directly with "5" and
// "4" at 36900 s.
class DlgExportDetectionLinesTest : public CWindowFixture {
protected:
    void SetUp() override {
        Open({"31"});
        CProfile::WriteText(CExportSettings::kSection, "Delta", "00:00:15");
        CProfile::WriteText(CExportSettings::kSection, "ExportPath", dir.File("out"));
        for (int seconds : {36000, 36020, 36040}) AddDetection("12", seconds);
        AddDetection("10", 36300);
        AddDetection("9", 36300);
        Core().Detections().Add("5", "4", CChrono(), CChrono(36900, 0), false, false);
    }

    // The chooser counts its calls, hands back chosen as the labels, and returns false when chosen
    // is empty. The dialog is parented to the window and not shown here.
    std::unique_ptr<CDlgExportDetectionLines> OpenDialog() {
        auto dialog = std::make_unique<CDlgExportDetectionLines>(
            Core().Export(),
            [this](std::vector<std::string>& labels) {
                ++chooserCalls;
                labels = chosen;
                return !chosen.empty();
            },
            window.get());
        return dialog;
    }

    // A missing row gives a null item, which stops the loop, so the result is an empty list.
    static QStringList Row(QWidget& dialog, int row) {
        QStringList texts;
        QTreeWidgetItem* item = Field<QTreeWidget>(dialog, "lines")->topLevelItem(row);
        for (int column = 0; item && column < item->columnCount(); ++column)
            texts << item->text(column);
        return texts;
    }
    static void Click(QWidget& dialog, const char* name) {
        Field<QAbstractButton>(dialog, name)->click();
    }
    // The selection is cleared first so that exactly one row ends up selected.
    static void Select(QWidget& dialog, int row) {
        auto* list = Field<QTreeWidget>(dialog, "lines");
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
    }

    std::vector<std::string> chosen;
    int chooserCalls = 0;
};

TEST_F(DlgExportDetectionLinesTest, TheMenuEntryOpensTheDialog) {
    QString title;
    // Closing the modal lets trigger() return so the title can be checked.
    WhenModalShows([&title](QWidget* modal) {
        title = modal->windowTitle();
        modal->close();
    });
    window->BackgroundMenu()->actions()[0]->trigger();
    EXPECT_EQ(title, QStringLiteral("Export des lignes de détections"));
}

TEST_F(DlgExportDetectionLinesTest, RowsComeWithFilterAndFollowTypeAndSelection) {
    auto dialog = OpenDialog();
    // The list stays empty until Filter is pressed.
    EXPECT_EQ(Field<QTreeWidget>(*dialog, "lines")->topLevelItemCount(), 0);
    EXPECT_FALSE(Field<QPushButton>(*dialog, "exportNow")->isEnabled());
    EXPECT_EQ(Field<QLabel>(*dialog, "data")->text(), QStringLiteral("aucune"));

    Click(*dialog, "filter");
    ASSERT_EQ(Field<QTreeWidget>(*dialog, "lines")->topLevelItemCount(), 2);
    // 36000 s shows as 10:00:00.00, the earliest detection of bib 12.
    EXPECT_EQ(Row(*dialog, 0), (QStringList{"31", "3", "5", "10:00:00.00", "12", "00:00:00.00"}));
    // 36900 s shows as 10:15:00.00.
    EXPECT_EQ(Row(*dialog, 1), (QStringList{"4", "1", "1", "10:15:00.00", "5", "00:00:00.00"}));
    EXPECT_EQ(Field<QLabel>(*dialog, "data")->text(),
              QStringLiteral("4 fichiers de détections - Heures de détections"));
    EXPECT_TRUE(Field<QPushButton>(*dialog, "exportNow")->isEnabled());
    // With no row selected, Adjust is off and the handicap field shows "...".
    EXPECT_FALSE(Field<QPushButton>(*dialog, "adjust")->isEnabled());
    EXPECT_EQ(Field<QLineEdit>(*dialog, "handicap")->text(), QStringLiteral("..."));

    Select(*dialog, 1);
    EXPECT_TRUE(Field<QPushButton>(*dialog, "adjust")->isEnabled());
    EXPECT_EQ(Field<QPushButton>(*dialog, "reset")->toolTip(), QStringLiteral("Reset handicap"));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "handicap")->text(), QStringLiteral("00:00:00.00"));

    // A double click opens "Recalage de handicap": an invalid time is refused
    // and the dialog stays; a valid one sets the handicap.
    QString refusal, heading;
    // The first time it runs, the handler records the heading, enters the invalid "10:00" and
    // registers a second handler for the next modal.
    WhenModalShows([&](QWidget* modal) {
        heading = modal->windowTitle() + " " + Field<QLabel>(*modal, "bib")->text() + " " +
                  Field<QLabel>(*modal, "detectionTime")->text() + " " +
                  Field<QLineEdit>(*modal, "passageTime")->text();
        Field<QLineEdit>(*modal, "passageTime")->setText(QStringLiteral("10:00"));
        AnswerNextMessageBox(QMessageBox::Ok, &refusal);
        // Queued, so accept runs after the handler returns, inside the dialog's own modal loop.
        QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
        WhenModalShows([](QWidget* still) {
            // The message box went; the adjustment is still open.
            Field<QLineEdit>(*still, "passageTime")->setText(QStringLiteral("00:15:00.00"));
            QMetaObject::invokeMethod(still, "accept", Qt::QueuedConnection);
        });
    });
    auto* list = Field<QTreeWidget>(*dialog, "lines");
    // The signal is emitted directly rather than simulating mouse clicks.
    emit list->itemDoubleClicked(list->topLevelItem(1), 0);
    EXPECT_EQ(heading, QStringLiteral("Recalage de handicap 5 10:15:00.00 10:15:00.00"));
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Temps invalide.\nLe format est 'hh:mn:ss.ct'")));
    // A detection at 10:15:00.00 with a passage time of 00:15:00.00 gives a handicap of
    // 10:00:00.00.
    EXPECT_EQ(Row(*dialog, 1)[5], QStringLiteral("10:00:00.00"));
    // The handicap is stored under a key named for the row's first column, here "4".
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "Handicap-4", ""), "10:00:00.00");

    // A type button keeps the selection and shows passage times.
    Click(*dialog, "typePassages");
    // Passage time is the detection time minus the handicap: 10:15:00.00 − 10:00:00.00 =
    // 00:15:00.00.
    EXPECT_EQ(Row(*dialog, 1)[3], QStringLiteral("00:15:00.00"));
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    EXPECT_EQ(Field<QLabel>(*dialog, "data")->text(),
              QStringLiteral("4 fichiers de détections - Temps de passages"));

    // Reset asks a question first; Yes lets it go ahead.
    AnswerNextMessageBox(QMessageBox::Yes);
    Click(*dialog, "reset");
    EXPECT_EQ(Row(*dialog, 1)[5], QStringLiteral("00:00:00.00"));
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "Handicap-4", ""), "00:00:00.00");
}

TEST_F(DlgExportDetectionLinesTest, FtpChoiceFermerStoresEnterDoesNot) {
    auto dialog = OpenDialog();
    EXPECT_EQ(Field<QLabel>(*dialog, "servers")->text(), QStringLiteral(" <No FTP server>"));
    EXPECT_EQ(Field<QCheckBox>(*dialog, "ftp")->toolTip(),
              QStringLiteral("No FTP settings defined!"));
    chosen = {"Club", "Results"};
    // Checking FTP with no server chosen calls the chooser exactly once.
    Click(*dialog, "ftp");  // checked with no server chosen: the chooser opens
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(Field<QLabel>(*dialog, "servers")->text(), QStringLiteral("Club, Results"));
    EXPECT_EQ(Field<QCheckBox>(*dialog, "ftp")->toolTip(),
              QStringLiteral("Transfer to Club, Results"));
    // The stored labels are joined by one backslash.
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "FtpServersList", ""), "Club\\Results");

    Field<QLineEdit>(*dialog, "genericName")->setText(QStringLiteral("course"));
    // Return closes without storing: the name and the FTP flag keep their defaults.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "GenericFilename", "?"), "?");
    EXPECT_FALSE(CProfile::ReadBool(CExportSettings::kSection, "BFtpExport", false));

    auto again = OpenDialog();
    Field<QLineEdit>(*again, "genericName")->setText(QStringLiteral("course"));
    Click(*again, "ftp");
    Click(*again, "close");
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "GenericFilename", "?"), "course");
    EXPECT_TRUE(CProfile::ReadBool(CExportSettings::kSection, "BFtpExport", false));
    // Closing leaves the Delta written in SetUp untouched.
    EXPECT_EQ(CProfile::ReadText(CExportSettings::kSection, "Delta", ""), "00:00:15");
}

TEST_F(DlgExportDetectionLinesTest, AStoredPeriodAboveTenSurvivesFermer) {
    CProfile::WriteInt(CExportSettings::kBackgroundSection, "ExportPeriodMinutes", 15);
    auto dialog = OpenDialog();
    // A stored period of 15 is shown as it is, not clipped.
    EXPECT_EQ(Field<QSpinBox>(*dialog, "period")->value(), 15);
    Click(*dialog, "close");
    EXPECT_EQ(CProfile::ReadInt(CExportSettings::kBackgroundSection, "ExportPeriodMinutes", 0), 15);
}

TEST_F(DlgExportDetectionLinesTest, ExportNowWritesTheFilesAndTells) {
    auto dialog = OpenDialog();
    Click(*dialog, "filter");
    QString message;
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    Click(*dialog, "exportNow");
    // The export runs on its worker; its message comes with its result.
    ASSERT_TRUE(WaitUntil([&message] { return !message.isEmpty(); }, std::chrono::seconds(10),
                          [] { QCoreApplication::processEvents(); }));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Export de données terminé.")));
    EXPECT_TRUE(message.contains(QString::fromStdString(dir.File("out/export-4-1.kep"))));
    // The file for box 31 holds one line, at 10:00:40.00 (36040 s), the last of bib 12's
    // detections, ending in CR LF.
    EXPECT_EQ(ReadWholeFile(dir.File("out/export-31-3.kep")), "1\t31\t12\t1\t10:00:40.00\t1\r\n");
}

TEST_F(DlgExportDetectionLinesTest, APictureAfterFilter) {
    auto dialog = OpenDialog();
    dialog->show();
    Click(*dialog, "filter");
    Select(*dialog, 0);
    // Events are processed so the layout settles before the widths are read.
    QCoreApplication::processEvents();
    // The columns share the list's width in 32nds: 3, 4, 4, 8, 5, 8.
    auto* list = Field<QTreeWidget>(*dialog, "lines");
    const int width = list->viewport()->width();
    EXPECT_GT(width, 300);
    // The shares use integer division: a 640-pixel viewport gives 640 × 3 / 32 = 60 for column 0
    // and 160 for column 3.
    EXPECT_EQ(list->columnWidth(0), width * 3 / 32);
    EXPECT_EQ(list->columnWidth(3), width * 8 / 32);
    const QImage image = dialog->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The picture goes to test-artifacts under this variable's folder, or under the current
    // directory when it is unset; mkpath creates the folder if needed.
    const char* build = std::getenv("TARVEX_TEST_BINARY_DIR");
    const QString folder = QString::fromLocal8Bit(build ? build : ".") + "/test-artifacts";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + "/export-dialog.png"));
}

}  // namespace
