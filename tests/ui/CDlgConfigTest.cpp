// "Tarvex Configuration" and its advanced dialog, driven as the operator
// drives them, over a core on the scripted host.
#include <QAbstractButton>

#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CCoreFixture.h"
#include "support/Field.h"
#include "ui/CDlgConfig.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

class DlgConfigTest : public CCoreFixture {
protected:
    // TestApplication runs in the constructor, so it comes before SetUp and before any widget a
    // test builds.
    DlgConfigTest() { TestApplication(); }

    // ASSERT_TRUE returns from SetUp when Start fails, so OpenCore never runs on a core that did
    // not start and the test stops there.
    void SetUp() override {
        ASSERT_TRUE(Start());
        OpenCore();
    }

    // The dialog is shown, not exec()'d, so control returns at once and the test can keep driving
    // its widgets. It is built over the same core that Transport reads, so edits made in the form
    // can be checked on the boxes directly.
    std::unique_ptr<CDlgConfig> Show() {
        auto dialog = std::make_unique<CDlgConfig>(*core);
        dialog->show();
        return dialog;
    }

    // As the operator types: the field's text is replaced key by key.
    static void Type(QWidget& dialog, const char* name, const QString& text) {
        auto* edit = Field<QLineEdit>(dialog, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so the
    // signal is sent by hand to reach whatever the dialog connects to it.
    static void Choose(QWidget& dialog, const char* name, int index) {
        auto* combo = Field<QComboBox>(dialog, name);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // The answer is set up before the click, so it is ready when the click raises the box; the
    // box's text is returned for the test to compare.
    static QString PressOkForMessage(QWidget& dialog) {
        QString message;
        AnswerNextMessageBox(QMessageBox::Ok, &message);
        Field<QPushButton>(dialog, "ok")->click();
        return message;
    }

    // The index is zero-based against the one-based field names: Transport(0) is the row of
    // "boxHost1", and Transport(2) is the row of "boxHost3".
    CComBox& Transport(int index) { return core->Boxes().Box(index).Transport(); }
};

TEST_F(DlgConfigTest, ShowsTheChoicesFramesAndStartingValues) {
    app->Settings().GBoxReconnectSeconds = 45;
    app->Settings().GDaysToAdd = 3;
    // Index 1 is the second row, so these values should appear in "boxId2", "boxHost2" and
    // "boxPort2".
    Transport(1).SetParameters("14", "192.168.1.21", 10000);
    const auto dialog = Show();

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tarvex Configuration"));
    QStringList titles;
    // The expected list is in the order findChildren returns the frames.
    for (QGroupBox* frame : dialog->findChildren<QGroupBox*>()) titles << frame->title();
    EXPECT_EQ(titles, (QStringList{" Installed Boxes ", " Export ",
                                   " Direct Pelorus-PRO Connection ", " Other settings "}));

    auto* reconnect = Field<QComboBox>(*dialog, "boxReconnect");
    ASSERT_EQ(reconnect->count(), 5);
    EXPECT_EQ(reconnect->currentIndex(), 1) << "45 s matches no entry";
    EXPECT_EQ(reconnect->itemText(4), QStringLiteral("Try to reconnect for 2 minutes"));
    // Item data carries the seconds behind each entry; entry 3 holds 90.
    EXPECT_EQ(reconnect->itemData(3).toInt(), 90);
    EXPECT_TRUE(reconnect->toolTip().startsWith("In cas of a loss of connection to a box"));
    auto* days = Field<QComboBox>(*dialog, "daysToAdd");
    EXPECT_EQ(days->count(), 4);
    // A setting of 3 days shows as 72 hours (3 × 24).
    EXPECT_EQ(days->currentText(), QStringLiteral("Add 72 hours to times"));

    auto* id2 = Field<QComboBox>(*dialog, "boxId2");
    ASSERT_EQ(id2->count(), 22);
    EXPECT_EQ(id2->itemText(0), QStringLiteral("31     CLASSIC"));
    // A non-classic id shows padded with spaces and has no "CLASSIC" suffix.
    EXPECT_EQ(id2->currentText(), QStringLiteral("14     "));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "boxHost2")->text(), QStringLiteral("192.168.1.21"));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "boxPort2")->text(), QStringLiteral("10000"));
    // This test sets no link port, so 8283 is the value the dialog starts with.
    EXPECT_EQ(Field<QLineEdit>(*dialog, "linkPort")->text(), QStringLiteral("8283"));
    EXPECT_TRUE(Field<QCheckBox>(*dialog, "beepDetections")->isChecked());
    EXPECT_FALSE(Field<QCheckBox>(*dialog, "ignoreUnknownTags")->isChecked());
    EXPECT_EQ(Field<QPushButton>(*dialog, "advancedSettings")->text(),
              QStringLiteral("Advanced\nSettings..."));
    // Topmost holds right after showing; TopmostEndsAfterAWhileUnlessTheOperatorWorks checks when
    // it lapses.
    EXPECT_TRUE(dialog->IsTopmost());
}

TEST_F(DlgConfigTest, TheCautionBlinksWhileABoxIsNotClassic) {
    const auto dialog = Show();
    auto* caution = Field<QLabel>(*dialog, "caution");
    auto* icon = Field<QLabel>(*dialog, "cautionIcon");
    EXPECT_FALSE(caution->isVisible());
    // The id stays disabled until the row has both a host and a port.
    EXPECT_FALSE(Field<QComboBox>(*dialog, "boxId1")->isEnabled());

    Type(*dialog, "boxHost1", "192.168.1.20");
    Type(*dialog, "boxPort1", "10000");
    EXPECT_TRUE(Field<QComboBox>(*dialog, "boxId1")->isEnabled());
    Choose(*dialog, "boxId1", 3);  // detector 12
    // The choice reaches the box at once, before OK is pressed.
    EXPECT_EQ(Transport(0).DetectorId(), "12");
    EXPECT_TRUE(caution->isVisible());
    EXPECT_EQ(
        caution->text(),
        QStringLiteral("Caution !\nThis configuration is incompatible with Pelorus Classic !"));

    // Off on one tick, on again on the next, the icon with the text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !caution->isVisible(); }, 3000));
    // The icon blinks in step with the text.
    EXPECT_FALSE(icon->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return caution->isVisible(); }, 3000));
    EXPECT_TRUE(icon->isVisible());

    auto* blink = Field<QTimer>(*dialog, "cautionBlink");
    // ASSERT, not EXPECT, so a missing timer ends the test before it is dereferenced.
    ASSERT_NE(blink, nullptr);
    EXPECT_TRUE(blink->isActive());
    // Going back to the classic entry must both hide the caution and stop the timer, so the
    // caution does not reappear on a later tick.
    Choose(*dialog, "boxId1", 0);  // "31     CLASSIC"
    EXPECT_FALSE(caution->isVisible());
    EXPECT_FALSE(blink->isActive()) << "the blinking stopped";
}

// Every refusal of a box row is the form's table; here, that OK shows one and
// stays open, and that an accepted row reaches the box.
TEST_F(DlgConfigTest, OkRefusesASerialBoxAtAnotherSpeedAndAcceptsItAt9600) {
    const auto dialog = Show();
    // A COM host makes the row serial, and the port field is then read as its speed.
    Type(*dialog, "boxHost3", "COM3");
    Type(*dialog, "boxPort3", "19200");
    EXPECT_EQ(PressOkForMessage(*dialog), QStringLiteral("COM speed should be 9600..."));
    EXPECT_TRUE(dialog->isVisible());
    // A refused row is not applied to the box.
    EXPECT_FALSE(Transport(2).IsSerial());

    Type(*dialog, "boxPort3", "9600");
    // A plain click here, because a row at 9600 raises no message.
    Field<QPushButton>(*dialog, "ok")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(Transport(2).IsSerial());
    EXPECT_EQ(Transport(2).Host(), "COM3");
}

TEST_F(DlgConfigTest, CancelPutsTheEditedBoxBack) {
    const auto dialog = Show();
    Type(*dialog, "boxHost4", "192.168.1.40");
    Type(*dialog, "boxPort4", "10000");
    // Typing alone already declares the box on the core, so Cancel has to undo it.
    ASSERT_TRUE(Transport(3).IsDeclared());
    Field<QPushButton>(*dialog, "cancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(Transport(3).IsDeclared());
}

TEST_F(DlgConfigTest, TheRowOfABoxWithAnOpenLinkCannotBeEdited) {
    Transport(0).SetParameters("31", "192.168.1.20", 10000);
    // With the link marked as connecting, only row 1 is locked; row 2 stays editable.
    Transport(0).SetConnecting(true);
    const auto dialog = Show();
    EXPECT_FALSE(Field<QLineEdit>(*dialog, "boxHost1")->isEnabled());
    EXPECT_FALSE(Field<QComboBox>(*dialog, "boxId1")->isEnabled());
    EXPECT_TRUE(Field<QLineEdit>(*dialog, "boxHost2")->isEnabled());
    Field<QPushButton>(*dialog, "ok")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // OK leaves the locked row's box exactly as it was.
    EXPECT_EQ(Transport(0).Host(), "192.168.1.20");
    // The flag is cleared so it is not left set on the core after the test.
    Transport(0).SetConnecting(false);
}

TEST_F(DlgConfigTest, AdvancedSettingsRefuseOutOfRangeAndRestoreFactoryValues) {
    CSettings& settings = app->Settings();
    // The values are in range and differ from the factory 50, 300 and 1, so the shown values and
    // the factory values can be told apart.
    settings.GMacshaIgnoreInputMsDelta = 100;
    settings.GMacshaIgnoreOutputMsDelta = 400;
    settings.GMacshaReadMsDelta = 5;
    const auto dialog = Show();

    QString refusal;
    std::vector<int> shown, factory;
    bool stayedOpen = false;
    // The handler runs while the advanced dialog's modal run is in progress, inside the click
    // below; what it records is checked only after that click returns.
    WhenModalShows([&](QWidget* advanced) {
        auto* output = advanced->findChild<QSpinBox*>("outputMsDelta");
        for (const char* name : {"inputMsDelta", "outputMsDelta", "readMsDelta"})
            shown.push_back(advanced->findChild<QSpinBox*>(name)->value());
        // The spin box's editor is cleared and "5" typed, leaving text under the minimum of 50
        // that has not yet been committed as a value.
        output->findChild<QLineEdit*>()->clear();
        QTest::keyClicks(output, "5");  // below 50, typed but not yet a value
        AnswerNextMessageBox(QMessageBox::Ok, &refusal);
        advanced->findChild<QPushButton*>("ok")->click();
        stayedOpen = advanced->isVisible();

        // Factory resets only the fields; the settings keep their values until the main OK.
        advanced->findChild<QPushButton*>("factory")->click();
        for (const char* name : {"inputMsDelta", "outputMsDelta", "readMsDelta"})
            factory.push_back(advanced->findChild<QSpinBox*>(name)->value());
        // This OK closes the advanced dialog, and the click on "advancedSettings" then returns.
        advanced->findChild<QPushButton*>("ok")->click();
    });
    Field<QPushButton>(*dialog, "advancedSettings")->click();

    EXPECT_EQ(shown, (std::vector<int>{100, 400, 5}));
    EXPECT_EQ(refusal, QStringLiteral("Please enter an integer between 50 and 5000."));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(factory, (std::vector<int>{50, 300, 1}));
    EXPECT_EQ(settings.GMacshaIgnoreInputMsDelta, 100) << "nothing applied before OK";

    Field<QPushButton>(*dialog, "ok")->click();
    EXPECT_EQ(settings.GMacshaIgnoreInputMsDelta, 50);
    EXPECT_EQ(settings.GMacshaIgnoreOutputMsDelta, 300);
    EXPECT_EQ(settings.GMacshaReadMsDelta, 1);
}

TEST_F(DlgConfigTest, TheExportChooserAppendsKep) {
    const auto dialog = Show();
    auto* exportFile = Field<QLineEdit>(*dialog, "exportFile");
    // This text is what the chooser should be offered as the current file.
    exportFile->setText(QStringLiteral("/data/old.kep"));
    QString offered;
    QString answer = QStringLiteral("/data/results.txt");
    // The lambda stands in for the file dialog: it records what it is offered and returns answer.
    dialog->SetExportFileChooser([&](QWidget*, const QString& current) {
        offered = current;
        return answer;
    });
    Field<QPushButton>(*dialog, "chooseExportFile")->click();
    EXPECT_EQ(offered, QStringLiteral("/data/old.kep"));
    // A ".txt" answer keeps its suffix and gets ".kep" added after it.
    EXPECT_EQ(exportFile->text(), QStringLiteral("/data/results.txt.kep"));

    answer.clear();  // the chooser was cancelled
    Field<QPushButton>(*dialog, "chooseExportFile")->click();
    EXPECT_EQ(exportFile->text(), QStringLiteral("/data/results.txt.kep"));

    Field<QPushButton>(*dialog, "ok")->click();
    // The test calls ConfigurationClosed(true) itself after OK, and only then reads the profile
    // key.
    core->ConfigurationClosed(true);
    EXPECT_EQ(CProfile::ReadText("Settings", "GMacshaExportFile", ""), "/data/results.txt.kep");
}

TEST_F(DlgConfigTest, ReloadChipTableReportsItsResult) {
    const auto dialog = Show();
    Field<QPushButton>(*dialog, "reloadChipTable")->click();
    // The result goes to the host's recorded messages, not to a message box; no chip table exists
    // here, so the message is the not-found text with an exclamation icon.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "### No chip translation table found (file ChipTable.dtb or IpicoTable.dtb)");
    EXPECT_EQ(host.messages[0].icon, CHost::EIcon::Exclamation);
}

// The dialog drops its stay-on-top after 7.5 s without ending its modal run;
// one that the operator works in stays on top.
TEST_F(DlgConfigTest, TopmostEndsAfterAWhileUnlessTheOperatorWorks) {
    const auto edited = Show();
    // Typing into a field counts as the operator working in this dialog.
    Type(*edited, "linkHost", "race-pc");

    // The idle dialog is run modally by exec() below and never edited.
    CDlgConfig idle(*core);
    bool idleVisible = false, idleTopmost = true, editedTopmost = false;
    // Owned here, so that it cannot fire after the test should exec() end
    // early.
    QTimer look;
    look.setSingleShot(true);
    // The lambda samples both dialogs while the modal run is still going, then rejects idle, which
    // is what ends exec().
    QObject::connect(&look, &QTimer::timeout, [&] {
        idleVisible = idle.isVisible();
        idleTopmost = idle.IsTopmost();
        editedTopmost = edited->IsTopmost();
        idle.reject();
    });
    // With kTopmostMs at 7.5 s, the look happens at 8.5 s, one second after topmost should have
    // ended.
    look.start(CDlgConfig::kTopmostMs + 1000);
    // Rejected comes from the reject() in the timer's lambda.
    EXPECT_EQ(idle.exec(), QDialog::Rejected);
    EXPECT_TRUE(idleVisible) << "the modal run went on";
    EXPECT_FALSE(idleTopmost);
    EXPECT_TRUE(editedTopmost);
}

}  // namespace
