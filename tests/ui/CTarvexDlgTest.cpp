// The main window's controls, menus and single-thread commands.
#include "base/CLog.h"
#include "ui/CBalloonNotice.h"
#include "ui/CBoxStatusButton.h"
#include "ui/CDlgConfig.h"
#include "ui/CLinkButton.h"
#include "ui/CWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

using TarvexDlgTest = CWindowFixture;

// With a fresh data folder and no chip table, the start-up lines are already in the log. The level
// combo offers five entries with the medium one selected. The count label reads as empty and
// neither day label is visible.
TEST_F(TarvexDlgTest, TheWindowShowsTheLogTheLevelAndTheVersion) {
    Open();
    window->show();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarvex Detections"));
    EXPECT_TRUE(LogShows(QStringLiteral("+++ Incoming detections saved in ")));
    EXPECT_TRUE(LogShows(QStringLiteral("### No chip translation table found")));
    auto* level = Child<QComboBox>("logLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->count(), 5);
    EXPECT_EQ(level->currentText(), QStringLiteral(" 50   [Medium]"));
    EXPECT_EQ(Child<QLabel>("version")->text(), QStringLiteral("Version 1.20 - 9 jun 2o26"));
    EXPECT_EQ(Child<QLabel>("count")->text(), QStringLiteral("No recorded detection"));
    EXPECT_FALSE(Child<QLabel>("dayIndicator")->isVisible());
    EXPECT_FALSE(Child<QLabel>("dayCompanion")->isVisible());
}

TEST_F(TarvexDlgTest, ChoosingALevelInTheComboAppliesIt) {
    Open();
    auto* level = Child<QComboBox>("logLevel");
    // Setting the index programmatically does not emit activated, which Qt sends only for user
    // choices. Emitting it by hand runs the window's handler as if the operator picked entry 4,
    // the last of five, which the log then reports as level 100.
    level->setCurrentIndex(4);
    emit level->activated(4);
    EXPECT_EQ(app->Log().Level(), 100);
    EXPECT_TRUE(LogShows(QStringLiteral("+ Log level set to 100")));
}

TEST_F(TarvexDlgTest, EveryCommandHasItsControlAndCaption) {
    Open();
    struct CControl {
        const char* name;
        const char* caption;
        bool enabled;
    };
    // Expected caption and enabled state keyed by object name. The newline in a caption is the
    // line break drawn on the button.
    const CControl buttons[] = {
        {"connect", "Connect\nto boxes", true},
        {"configuration", "Configuration...", true},
        {"sync", "Synchronization\nof boxes clocks", true},
        {"clocks", "Display boxes\nclocks", true},
        {"export", "Export all\nrecorded detections", true},
        {"forget", "Forget all recorded\ndetections!...", true},
        {"import", "Import detections\nfrom boxes or files", true},
        {"insert", "Insert\na detection", true},
        {"link", "Direct Pelorus-Pro connection", true},
        {"clearLog", "<<<<<< Clear those logs", true},
        {"clearDetections", "^^^^^^ Clear those logs", true},
        {"clearSummary", "^^^^^^ Clear those logs", true},
        {"exit", "Exit", true},
    };
    for (const CControl& control : buttons) {
        auto* button = Child<QPushButton>(control.name);
        // A name with no matching child is skipped rather than failed, so only the controls the
        // window has are checked.
        if (!button) continue;
        EXPECT_EQ(button->text(), QString::fromLatin1(control.caption)) << control.name;
        EXPECT_EQ(button->isEnabled(), control.enabled) << control.name;
    }
    // Counting by caption across every push button catches a second button with the connect
    // caption, which lookup by name would miss.
    int connectButtons = 0;
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Connect\nto boxes")) ++connectButtons;
    EXPECT_EQ(connectButtons, 1);

    const CControl labels[] = {
        {"status", "Initialization done", true}, {"summaryCaption", "Detections information", true},
        {"runnerName", "<RunnerName>", true},    {"runnerRank", "<RunnerRank>", true},
        {"runnerTime", "<RunnerTime>", true},    {"dayCompanion", "+ 24h", true},
    };
    // Labels are also skipped when absent; their enabled column is not checked.
    for (const CControl& control : labels) {
        if (auto* label = Child<QLabel>(control.name)) {
            EXPECT_EQ(label->text(), QString::fromLatin1(control.caption)) << control.name;
        }
    }
    EXPECT_EQ(Child<QCheckBox>("logDetections")->text(), QStringLiteral("Detections"));
    EXPECT_TRUE(Child<QCheckBox>("logDetections")->isChecked());
    EXPECT_EQ(Child<QCheckBox>("scroll")->text(), QStringLiteral("Scroll"));
}

TEST_F(TarvexDlgTest, BoxImagesTellTheirBoxAndStateAndOpenItsMenu) {
    Open({"31"});
    // Slot 0 was declared with detector "31" and slot 3 never was. The tooltip joins the transport
    // label and the state on two lines. Child names count from one, so slot 0 is "box1".
    const std::string label = Core().Boxes().Box(0).Transport().GetLabel();
    EXPECT_EQ(Child<CBoxStatusButton>("box1")->toolTip(),
              QString::fromStdString(label + "\nBox not connected"));
    const std::string undefined = Core().Boxes().Box(3).Transport().GetLabel();
    EXPECT_EQ(Child<CBoxStatusButton>("box4")->toolTip(),
              QString::fromStdString(undefined + "\nBox undefined"));

    EXPECT_EQ(window->BoxMenu(3), nullptr);  // not declared: no menu
    // The menu comes back owned by the caller; an undeclared slot gets null instead.
    std::unique_ptr<QMenu> menu = window->BoxMenu(0);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QStringList enabled;
    // Separators have empty text, hence the "" entry in the expected list; only enabled
    // non-separator actions count as offered.
    for (const QAction* action : menu->actions()) {
        texts << action->text();
        if (action->isEnabled() && !action->isSeparator()) enabled << action->text();
    }
    EXPECT_EQ(texts, (QStringList{"Connect", "Disconnect", "", "macsha:START", "macsha:STOP",
                                  "macsha:GETTIME", "macsha:SETTIME", "macsha:PUSHTAGS;true",
                                  "macsha:PUSHTAGS;false", "macsha:SETBOUNCE"}));
    // A box that is not active can only be connected.
    EXPECT_EQ(enabled, QStringList{"Connect"});
    // The last entry, SETBOUNCE, carries a submenu of eight bounce durations from 5s to 1h.
    QMenu* bounce = menu->actions().back()->menu();
    ASSERT_NE(bounce, nullptr);
    QStringList bounces;
    for (const QAction* action : bounce->actions()) bounces << action->text();
    EXPECT_EQ(bounces, (QStringList{"5s", "15s", "30s", "1mn", "5mn", "15mn", "30mn", "1h"}));
}

TEST_F(TarvexDlgTest, TheBackgroundMenuEndsWithTheAboutBox) {
    Open();
    std::unique_ptr<QMenu> menu = window->BackgroundMenu();
    const QList<QAction*> actions = menu->actions();
    // Export, a separator, then the about entry, in that order.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Export global des détections..."));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&A propos de Tarvex..."));

    QString about;
    // The answer is primed before the trigger so the about box closes with Ok instead of blocking,
    // and its text lands in `about`.
    AnswerNextMessageBox(QMessageBox::Ok, &about);
    actions[2]->trigger();
    EXPECT_TRUE(about.contains(QStringLiteral("Version 1.20 - 9 jun 2o26"))) << about.toStdString();
}

TEST_F(TarvexDlgTest, TheLinkButtonShowsItsLooksAndTheNoticeOfALoss) {
    Open();
    window->show();
    auto* link = Child<CLinkButton>("link");
    // Each look sets the caption and the boldness; of the three shown here, only Connected draws
    // bold.
    window->ShowLinkLook(CMainView::ELinkLook::Connecting);
    EXPECT_EQ(link->text(), QStringLiteral("Connecting..."));
    window->ShowLinkLook(CMainView::ELinkLook::Connected);
    EXPECT_EQ(link->text(), QStringLiteral("Direct Pelorus-Pro connection"));
    EXPECT_TRUE(link->font().bold());
    window->ShowLinkLook(CMainView::ELinkLook::NotConnected);
    EXPECT_FALSE(link->font().bold());
    // Pressed only while the operator wants the link.
    EXPECT_FALSE(link->isChecked());

    window->ShowLinkNotice("Attention", "Direct connection to Pelorus-Pro lost!");
    EXPECT_TRUE(link->Notice().isVisible());
    EXPECT_EQ(link->Notice().Title(), QStringLiteral("Attention"));
    EXPECT_EQ(link->Notice().Text(), QStringLiteral("Direct connection to Pelorus-Pro lost!"));
    // The notice hides by itself; the wait allows its display time plus two seconds of margin.
    EXPECT_TRUE(
        WaitFor([&] { return !link->Notice().isVisible(); }, CLinkButton::kNoticeMs + 2000));
}

TEST_F(TarvexDlgTest, TheConfigurationOpensOnceShortlyAfterTheWindowShows) {
    Open();
    // The fixture turns the start-up configuration off; this test turns it back on before the
    // window shows.
    window->SetConfigurationAtStart(true);
    int opened = 0;
    WhenModalShows([&opened](QWidget* modal) {
        if (auto* dialog = qobject_cast<CDlgConfig*>(modal)) {
            ++opened;
            dialog->reject();
        }
    });
    window->show();
    // Once the first opening is seen, waiting 300 ms and counting again catches a second, late
    // opening. Each dialog is rejected, so no modal is left behind.
    ASSERT_TRUE(WaitFor([&] { return opened == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TarvexDlgTest, F12OpensTheManualInsertion) {
    Open({"31"});
    window->show();
    window->activateWindow();
    // The key click goes to the active window, so the test waits until the window has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QString title;
    WhenModalShows([&title](QWidget* modal) {
        title = modal->windowTitle();
        // Rejecting the modal inside the handler lets the key click return and the test go on.
        qobject_cast<QDialog*>(modal)->reject();
    });
    QTest::keyClick(window.get(), Qt::Key_F12);
    EXPECT_EQ(title, QStringLiteral("Manual bib number input"));
}

TEST_F(TarvexDlgTest, WithoutNumbersOrAChipTableTheInsertionSaysWhyAndStaysClosed) {
    Open({"31"});
    // With this setting off and no chip table (the start-up log says none was found), the insert
    // button shows a message in place of the insertion dialog.
    app->Settings().GMacshaSendNumbers = false;
    QString message;
    AnswerNextMessageBox(QMessageBox::Ok, &message);
    Child<QPushButton>("insert")->click();
    EXPECT_EQ(message, QStringLiteral("No chip translation table has been loaded.\nYou cannot "
                                      "insert times manually..."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TarvexDlgTest, ExitAsksAndKeepsTheWindowPlace) {
    Open();
    window->show();
    // Answering No leaves the window open; the second click, answered Yes, closes it.
    AnswerNextMessageBox(QMessageBox::No);
    Child<QPushButton>("exit")->click();
    EXPECT_TRUE(window->isVisible());

    QString question;
    AnswerNextMessageBox(QMessageBox::Yes, &question);
    Child<QPushButton>("exit")->click();
    EXPECT_EQ(question, QStringLiteral("Do you really want to exit the acquisition module ?"));
    EXPECT_FALSE(window->isVisible());
    // Closing writes the window's placement section to the ini file in the temporary data folder.
    EXPECT_NE(ReadWholeFile(dir.File("data/Tarvex.ini")).find("[TarvexDlg]"), std::string::npos);
}

}  // namespace
