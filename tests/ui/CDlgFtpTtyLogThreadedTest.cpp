// "Download Macsha detection files" on the offscreen platform against a real
// FTP server: its first listing, a download with its progress window, and
// the window thread answering all along.
#include <QAbstractButton>

#include "base/CProfile.h"
#include "ftp/CCurlFtpClient.h"
#include "ftp/CFtpServerFile.h"
#include "support/CAppFixture.h"
#include "support/CFtpTestServer.h"
#include "support/Field.h"
#include "ui/CDlgFtpTtyLog.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

namespace {

// Every test starts from the state SetUp builds: a running FTP test server holding two files, and
// a saved server list that points the download dialog at it.
class DlgFtpTtyLogThreadedTest : public CAppFixture {
protected:
    DlgFtpTtyLogThreadedTest() { TestApplication(); }
    void SetUp() override {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(server.Started());
        // The detection file is 40000 'b' bytes plus CRLF, 40002 bytes, which is the size the
        // listing must show. The second file is 3 bytes and is listed only once the detection-only
        // filter is off.
        WriteWholeFile(server.RootFile("0001.csv"), box);
        WriteWholeFile(server.RootFile("0002.CSV"), "abc");
        std::string error;
        // The dialog reads this single "Club" entry (user "u", password "secret") from the
        // server-list path. A test that needs other credentials saves over it before calling Show.
        ASSERT_EQ(CFtpServerFile::Save({{"Club", server.Site(), "u", "secret", ""}},
                                       app->Folders().FtpServerListPath(), error),
                  0);
    }
    std::unique_ptr<CDlgFtpTtyLog> Show() {
        // The dialog gets the application's download environment, but its client factory builds a
        // new CCurlFtpClient with CFtpLimits{5, 5} each time it is called.
        auto environment = app->FtpDownloadEnvironment();
        environment.clientFactory = [] {
            return std::make_unique<CCurlFtpClient>(CFtpLimits{5, 5});
        };
        auto dialog = std::make_unique<CDlgFtpTtyLog>(environment);
        // The test expects the list still empty right after Show and filled only after pumping. So
        // the listing reaches the window through events and posted tasks, not within show().
        dialog->show();
        return dialog;
    }
    // Runs the window's events and the host's posted tasks until `done`.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 20000) {
        // Pump checks `done` before each round, so it returns true at once if the state is already
        // reached. It returns false once more than `timeoutMs` has passed. Host tasks run before
        // Qt events in each round, so events those tasks post are handled in the same round. The 2
        // ms sleep keeps the loop from spinning.
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs) return false;
            host.RunPending();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }

    CFtpTestServer server;
    // The same string is written to the server and later compared byte for byte with the
    // downloaded copy.
    const std::string box = std::string(40000, 'b') + "\r\n";
};

TEST_F(DlgFtpTtyLogThreadedTest, ListsAfterOpeningAndDownloadsTheSelectedFile) {
    auto dialog = Show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Download Macsha detection files"));
    auto* files = Field<QListWidget>(*dialog, "files");
    auto* download = Field<QPushButton>(*dialog, "download");
    EXPECT_EQ(files->count(), 0);
    // The predicate waits for a "File [" row rather than any single row, because a status row also
    // makes the count 1, as the bad-password test shows.
    ASSERT_TRUE(
        Pump([&] { return files->count() == 1 && files->item(0)->text().startsWith("File ["); }));
    EXPECT_EQ(files->item(0)->text(), QStringLiteral("File [0001.csv] : 40002 bytes"));
    EXPECT_FALSE(download->isEnabled());

    // Unchecking the filter triggers a new listing in which 0002.CSV joins 0001.csv. The profile
    // keeps the unchecked state, which the last check reads back.
    Field<QCheckBox>(*dialog, "onlyDetectionFiles")->setChecked(false);
    ASSERT_TRUE(Pump([&] { return files->count() == 2; }));
    EXPECT_EQ(
        files->findItems(QStringLiteral("File [0002.CSV] : 3 bytes"), Qt::MatchExactly).size(), 1);

    files->setCurrentItem(
        files->findItems(QStringLiteral("File [0001.csv]"), Qt::MatchStartsWith)[0]);
    EXPECT_TRUE(download->isEnabled());
    auto* folder = Field<QLineEdit>(*dialog, "folder");
    folder->setText(QString::fromStdString(dir.Path()));
    // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand for the dialog
    // to take the folder as typed.
    emit folder->textEdited(folder->text());
    download->click();
    // The progress window exists as soon as click returns, before any pumping, while the transfer
    // itself still runs.
    EXPECT_NE(dialog->findChild<QProgressDialog*>("progress"), nullptr);
    ASSERT_TRUE(Pump([&] { return dialog->result() == QDialog::Accepted; }));
    // The file is saved under the chosen folder with the "MACSHA_" prefix added to the server's
    // name.
    EXPECT_EQ(dialog->Result(), QString::fromStdString(dir.File("MACSHA_0001.csv")));
    EXPECT_TRUE(ReadWholeFile(dir.File("MACSHA_0001.csv")) == box);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Download done");
    // The read default is true, so a false here shows the dialog wrote the unchecked filter to the
    // profile.
    EXPECT_FALSE(CProfile::ReadBool("DownloadMacsha", "BOnlyDetectionFiles", true));
}

TEST_F(DlgFtpTtyLogThreadedTest, ABadPasswordShowsOneStatusRowAndCancelGivesNothing) {
    std::string error;
    // Saving over SetUp's list with a wrong password makes the login fail. The dialog then shows
    // its connection-failure text as the only row and plays one TransferDone sound.
    ASSERT_EQ(CFtpServerFile::Save({{"Club", server.Site(), "u", "wrong", ""}},
                                   app->Folders().FtpServerListPath(), error),
              0);
    auto dialog = Show();
    auto* files = Field<QListWidget>(*dialog, "files");
    ASSERT_TRUE(Pump([&] {
        return files->count() == 1 &&
               files->item(0)->text() == QStringLiteral("Cannot connect to FTP server...");
    }));
    EXPECT_EQ(host.sounds, (std::vector<ESound>{ESound::TransferDone}));
    EXPECT_FALSE(Field<QPushButton>(*dialog, "removeFiles")->isEnabled());
    EXPECT_TRUE(Field<QPushButton>(*dialog, "refresh")->isEnabled());
    Field<QPushButton>(*dialog, "cancel")->click();
    // Cancel rejects the dialog, and Result() stays empty when nothing was downloaded.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(dialog->Result().isEmpty());
}

}  // namespace
