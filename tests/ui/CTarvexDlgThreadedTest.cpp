// The main window with worker threads at work: log entries of other threads,
// a simulated box behind the connect toggle, the race-software link behind
// its button.
#include "CBoxSimulator.h"
#include "CRaceSimulator.h"
#include "base/CLog.h"
#include "support/CClosedPort.h"
#include "ui/CBalloonNotice.h"
#include "ui/CLinkButton.h"
#include "ui/CWindowFixture.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <thread>

namespace {

using TarvexDlgThreadedTest = CWindowFixture;

TEST_F(TarvexDlgThreadedTest, EntriesOfAWorkerThreadArriveThroughTheEventLoop) {
    Open();
    std::thread worker([this] { app->Log().Log(0, "+ from a worker"); });
    worker.join();
    EXPECT_FALSE(LogShows(QStringLiteral("+ from a worker")));
    ASSERT_TRUE(WaitFor([&] { return LogShows(QStringLiteral("+ from a worker")); }));
}

TEST_F(TarvexDlgThreadedTest, TheConnectToggleAsksBeforeItLetsTheBoxesGo) {
    CBoxSimulator box({});
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    CBoxSimulator::CStream quiet;
    quiet.scriptLines = {""};
    box.SetStream(quiet);
    Start();
    DeclareBox(0, box.Port(), "31");
    Open();
    auto* toggle = Child<QPushButton>("connect");

    toggle->click();
    ASSERT_TRUE(Core().IsAcquiring());
    EXPECT_TRUE(toggle->isChecked());
    // The menu of an active box offers its commands.
    std::unique_ptr<QMenu> menu = window->BoxMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());  // Connect
    EXPECT_TRUE(menu->actions()[1]->isEnabled());   // Disconnect
    EXPECT_TRUE(menu->actions()[3]->isEnabled());   // macsha:START

    QString question;
    AnswerNextMessageBox(QMessageBox::No, &question);
    toggle->click();
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to disconnect from the boxes?"));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(Core().IsAcquiring());

    AnswerNextMessageBox(QMessageBox::Yes);
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(Core().IsAcquiring());
}

// A box connected from its own menu acquires: the toggle shows it, and
// releasing the toggle then asks before it stops the box (pressing a toggle
// left behind would have stopped it without a word).
TEST_F(TarvexDlgThreadedTest, ABoxConnectedFromItsMenuPressesTheToggle) {
    CBoxSimulator box({});
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    Start();
    DeclareBox(0, box.Port(), "31");
    Open();
    auto* toggle = Child<QPushButton>("connect");
    ASSERT_FALSE(toggle->isChecked());

    window->BoxMenu(0)->actions()[0]->trigger();  // Connect
    ASSERT_TRUE(Core().IsAcquiring());
    EXPECT_TRUE(toggle->isChecked());

    QString question;
    AnswerNextMessageBox(QMessageBox::Yes, &question);
    toggle->click();
    EXPECT_EQ(question, QStringLiteral("Are you sure you want to disconnect from the boxes?"));
    EXPECT_FALSE(Core().IsAcquiring());
    EXPECT_FALSE(toggle->isChecked());
}

// The link is retried while the operator wants it: the button stays pressed
// through failed attempts, so that releasing it is what stops the retries.
TEST_F(TarvexDlgThreadedTest, TheLinkButtonStaysPressedWhileTheLinkIsRetried) {
    Open();
    const CClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    app->Settings().Host = "127.0.0.1";
    app->Settings().Port = closed.Port();
    app->Settings().ReconnectSeconds = 1;
    auto* link = Child<CLinkButton>("link");
    // A refused attempt begins and ends within one turn of the event loop.
    std::vector<CMainView::ELinkLook> looks;
    QObject::connect(link, &CLinkButton::LookChanged,
                     [&looks](CMainView::ELinkLook look) { looks.push_back(look); });

    link->click();
    ASSERT_TRUE(WaitFor([&] { return looks.size() >= 2; }));
    EXPECT_EQ(looks[0], CMainView::ELinkLook::Connecting);
    EXPECT_EQ(looks[1], CMainView::ELinkLook::NotConnected);
    EXPECT_TRUE(link->isChecked());
    EXPECT_TRUE(Core().IsLinkWanted());

    link->click();
    EXPECT_FALSE(link->isChecked());
    EXPECT_FALSE(Core().IsLinkWanted());
    ASSERT_TRUE(WaitFor([&] { return !Core().Link().IsTrying(); }));
    EXPECT_EQ(link->Look(), CMainView::ELinkLook::NotConnected);
}

TEST_F(TarvexDlgThreadedTest, ALostLinkReleasesTheButtonAndShowsTheNotice) {
    CRaceSimulator race({});
    std::string error;
    ASSERT_TRUE(race.Start(error)) << error;
    Open();
    window->show();
    app->Settings().Host = "127.0.0.1";
    app->Settings().Port = race.Port();
    auto* link = Child<CLinkButton>("link");

    link->click();
    ASSERT_TRUE(WaitFor([&] { return link->Look() == CMainView::ELinkLook::Connected; }));
    race.Stop();
    ASSERT_TRUE(WaitFor([&] { return link->Look() == CMainView::ELinkLook::NotConnected; }));
    ASSERT_TRUE(WaitFor([&] { return link->Notice().isVisible(); }));
    EXPECT_EQ(link->Notice().Title(), QStringLiteral("Attention"));
    EXPECT_EQ(link->Notice().Text(), QStringLiteral("Direct connection to Pelorus-Pro lost!"));
    EXPECT_FALSE(link->isChecked());
    EXPECT_TRUE(LogShows(QStringLiteral("######## Direct connection to Pelorus-Pro lost!")));
}

}  // namespace
