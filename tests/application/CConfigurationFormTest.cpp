/*
 * Checks the configuration form against a running core. The static helpers map list choices to
 * detector ids, reconnect delays and export file names. A form fills its fields from the settings
 * and the boxes when it is made. BoxFieldsChanged pushes box rows to the transports at once,
 * Cancel puts them back, and Accept checks every row and link field before copying anything. Boxes
 * whose link is open or opening are passed over by all three. Saving reaches the configuration
 * file only when the core is told the dialog closed with OK, and the advanced form range-checks
 * its three delays on its own.
 */
#include "application/CConfigurationForm.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CCoreFixture.h"

#include <gtest/gtest.h>

namespace {

using Form = CConfigurationForm;

TEST(CConfigurationFormChoicesTest, BoxIdChoicesAndTheirDetectors) {
    EXPECT_EQ(Form::BoxIdChoiceText(0), "31     CLASSIC");
    EXPECT_EQ(Form::BoxIdChoiceText(1), "10     ");
    EXPECT_EQ(Form::BoxIdChoiceText(21), "30     ");
    // Choice 0 holds detector 31, and choice 1 shows 10 and choice 21 shows 30. Whatever the
    // count, every index must map to an id that maps back to the same index.
    for (int index = 0; index < Form::kBoxIdChoiceCount; ++index)
        EXPECT_EQ(Form::ChoiceOfDetectorId(Form::DetectorIdOfChoice(index)), index) << index;
    // One past the last index and -1 both give an empty id rather than a neighbouring one.
    EXPECT_EQ(Form::DetectorIdOfChoice(Form::kBoxIdChoiceCount), "");
    EXPECT_EQ(Form::DetectorIdOfChoice(-1), "");
    // Lookup is exact. A C prefix, a trailing space, an empty id, and 9 or 32 (outside the ids
    // shown above) all match no choice.
    for (const char* id : {"C31", "9", "31 ", "", "32"})
        EXPECT_EQ(Form::ChoiceOfDetectorId(id), -1) << id;
}

TEST(CConfigurationFormChoicesTest, ReconnectChoiceFollowsTheSecondsElseEntryOne) {
    // 0, 30, 60, 90 and 120 seconds are choices 0 to 4. Any other value, 45, negative or above 120
    // alike, falls back to choice 1.
    const std::pair<int, int> cases[] = {{0, 0},   {30, 1}, {60, 2}, {90, 3},
                                         {120, 4}, {45, 1}, {-1, 1}, {121, 1}};
    for (auto [seconds, choice] : cases)
        EXPECT_EQ(Form::ReconnectChoiceOf(seconds), choice) << seconds;
}

TEST(CConfigurationFormChoicesTest, ExportFileNameEndsInKep) {
    // The suffix test ignores case and needs the dot. So "kep" and ".kepx" get ".kep" appended,
    // while ".kep" alone is kept as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/op/results.txt", "/home/op/results.txt.kep"},
        {"results", "results.kep"},
        {"results.kep", "results.kep"},
        {"RESULTS.KEP", "RESULTS.KEP"},
        {"Results.Kep", "Results.Kep"},
        {"results.kepx", "results.kepx.kep"},
        {"kep", "kep.kep"},
        {".kep", ".kep"},
    };
    for (auto [chosen, stored] : cases) EXPECT_EQ(Form::ExportFileName(chosen), stored) << chosen;
}

// Open starts the app and opens the core. Declare writes one box's host, port and detector id into
// the IpicoBoxes section, with the box index as the key's suffix.
class ConfigurationFormTest : public CCoreFixture {
protected:
    void Open() {
        ASSERT_TRUE(Start());
        OpenCore();
    }

    CComBox& Transport(int index) { return core->Boxes().Box(index).Transport(); }
    CSettings& Settings() { return app->Settings(); }

    static void Declare(int index, const std::string& host, int port, const std::string& id) {
        const std::string i = std::to_string(index);
        CProfile::WriteText("IpicoBoxes", "BoxHost" + i, host);
        CProfile::WriteInt("IpicoBoxes", "BoxPort" + i, port);
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector" + i, id);
    }

    // The fields are filled when the form is built, so a test that changes settings afterwards
    // builds a new form to see them.
    std::unique_ptr<Form> MakeForm() {
        return std::make_unique<Form>(Settings(), core->Boxes(), app->Log());
    }
};

TEST_F(ConfigurationFormTest, FieldsStartFromTheSettingsAndTheBoxes) {
    ASSERT_TRUE(Start());
    // The declarations go into the profile before any core exists.
    Declare(0, "192.168.1.20", 10000, "12");
    Declare(1, "timing-box", 0, "31");  // a host without a port is not shown
    Declare(2, "10.0.0.3", 10000, "C31");
    CProfile::WriteInt("Settings", "GBoxReconnectSeconds", 45);
    // The core is built here by hand after the declarations, instead of through Open, so that its
    // Initialize finds them.
    core = std::make_unique<CTarvexCore>(*app, view);
    core->Initialize();
    Settings().GBoxReconnectSeconds = 45;
    Settings().GDaysToAdd = 2;
    Settings().GMacshaIgnoreUnknownTags = true;
    Settings().GMacshaBeepWhenQuit = false;
    Settings().Host = "race-pc";
    Settings().Port = 8300;

    const auto form = MakeForm();
    const Form::CFields& fields = form->fields;
    EXPECT_EQ(fields.boxes[0].host, "192.168.1.20");
    EXPECT_EQ(fields.boxes[0].port, "10000");
    EXPECT_EQ(fields.boxes[0].idChoice, Form::ChoiceOfDetectorId("12"));
    EXPECT_EQ(fields.boxes[1].host, "");
    EXPECT_EQ(fields.boxes[1].port, "");
    EXPECT_EQ(fields.boxes[1].idChoice, 0);
    EXPECT_EQ(fields.boxes[2].idChoice, -1) << "C31 is none of the choices";
    EXPECT_EQ(fields.reconnectChoice, 1) << "45 s matches no choice";
    // The multi-day choice is the day count itself, 2 here.
    EXPECT_EQ(fields.multiDayChoice, 2);
    EXPECT_TRUE(fields.ignoreUnknownTags);
    // beepDetections is left at its starting value, which shows as checked.
    EXPECT_TRUE(fields.beepDetections);
    EXPECT_FALSE(fields.beepWhenQuit);
    EXPECT_EQ(fields.linkHost, "race-pc");
    EXPECT_EQ(fields.linkPort, "8300");
    // The link reconnect delay is not set by the test and shows as 15.
    EXPECT_EQ(fields.linkReconnectSeconds, "15");
    EXPECT_FALSE(form->IsCompatible()) << "detector 12";

    // A day count that is not among the choices shows as choice 0.
    Settings().GDaysToAdd = 7;  // typed into the file by hand
    EXPECT_EQ(MakeForm()->fields.multiDayChoice, 0);
}

// Each row is checked by OK; a refused OK changes nothing at all, an accepted
// one gives the box the trimmed values and a transport of the right kind.
TEST_F(ConfigurationFormTest, OkChecksEveryBoxRow) {
    // storedHost, storedPort and serial are checked only for accepted rows; message is what a
    // refused one must report.
    struct Case {
        const char* host;
        const char* port;
        const char* message;  // null: accepted
        const char* storedHost;
        int storedPort;
        bool serial;
    };
    // A COM or /dev host is serial and accepts 9600 as its speed, while 19200 or an empty speed is
    // refused. A TCP port must be all digits within 0 to 65535. Blanks around either field are
    // trimmed, and an empty row is accepted.
    const Case cases[] = {
        {"COM3", "19200", Form::kSerialSpeedMessage, "", 0, false},
        {"COM3", "", Form::kSerialSpeedMessage, "", 0, false},
        {"COM3", "9600", nullptr, "COM3", 9600, true},
        {"com4", " 9600 ", nullptr, "com4", 9600, true},
        {"/dev/ttyUSB0", "9600", nullptr, "/dev/ttyUSB0", 9600, true},
        // TCP hosts whose names hold "com" keep their TCP port.
        {"box1.timing.com", "10000", nullptr, "box1.timing.com", 10000, false},
        {"computer-7", "10000", nullptr, "computer-7", 10000, false},
        {"192.168.1.5", "abc", Form::kInvalidPortMessage, "", 0, false},
        {"192.168.1.5", "10000x", Form::kInvalidPortMessage, "", 0, false},
        {"192.168.1.5", "70000", Form::kInvalidPortMessage, "", 0, false},
        {"192.168.1.5", "-1", Form::kInvalidPortMessage, "", 0, false},
        {"  192.168.1.5\t", " 10000 ", nullptr, "192.168.1.5", 10000, false},
        {"", "", nullptr, "", 0, false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        // Each case starts from the same box 1 parameters and link host, so a refused OK can be
        // seen to leave both unchanged.
        Transport(1).SetParameters("31", "10.0.0.9", 10001);
        Settings().Host = "before";
        auto form = MakeForm();
        // Choice 3 is detector 12, which the accepted branch reads back as the transport's id.
        form->fields.boxes[1] = {c.host, c.port, 3};
        // A link field edited along with the row shows whether the rest of the settings are
        // copied, and they are only when every row passes.
        form->fields.linkHost = "after";
        std::string message;
        const bool accepted = form->Accept(message);
        EXPECT_EQ(accepted, c.message == nullptr);
        if (!accepted) {
            ASSERT_NE(c.message, nullptr) << message;
            EXPECT_EQ(message, c.message);
            // Neither the transport nor the settings moved: a refused OK applies nothing.
            EXPECT_EQ(Transport(1).Host(), "10.0.0.9");
            EXPECT_EQ(Settings().Host, "before");
            continue;
        }
        std::string id, boxHost;
        int port = 0;
        Transport(1).GetParameters(id, boxHost, port);
        EXPECT_EQ(id, "12");
        EXPECT_EQ(boxHost, c.storedHost);
        EXPECT_EQ(port, c.storedPort);
        // The transport's kind follows the host: serial for COM or /dev names, TCP otherwise, even
        // for names holding "com".
        EXPECT_EQ(Transport(1).IsSerial(), c.serial);
        EXPECT_EQ(Settings().Host, "after");
    }
}

TEST_F(ConfigurationFormTest, OkSwapsTheTransportBothWays) {
    Open();
    auto form = MakeForm();
    form->fields.boxes[0] = {"COM3", "9600", 0};
    std::string message;
    ASSERT_TRUE(form->Accept(message)) << message;
    EXPECT_TRUE(Transport(0).IsSerial());
    EXPECT_EQ(Transport(0).Host(), "COM3");
    EXPECT_EQ(Transport(0).Port(), 9600);
    // The label shows the box number counted from 1, then host, speed and detector id, with choice
    // 0 giving 31.
    EXPECT_EQ(core->Boxes().Box(0).Label(), "Box 1 [COM3:9600 31]");

    form = MakeForm();
    // The same box goes back to TCP; choice 2 is detector 11.
    form->fields.boxes[0] = {"192.168.1.7", "10000", 2};
    ASSERT_TRUE(form->Accept(message)) << message;
    EXPECT_FALSE(Transport(0).IsSerial());
    EXPECT_EQ(Transport(0).DetectorId(), "11");
}

TEST_F(ConfigurationFormTest, EditsReachTheBoxesQuietlyAndDecideTheCaution) {
    Open();
    auto form = MakeForm();
    EXPECT_TRUE(form->IsCompatible());

    form->fields.boxes[0] = {"192.168.1.20", "10000", Form::ChoiceOfDetectorId("12")};
    // The row reaches the transport at once. With a declared box on detector 12 the answer is
    // false.
    EXPECT_FALSE(form->BoxFieldsChanged());
    EXPECT_EQ(Transport(0).DetectorId(), "12");

    form->fields.boxes[0].idChoice = 0;  // "31     CLASSIC"
    // Switching the same row to choice 0, detector 31, turns the answer to true.
    EXPECT_TRUE(form->BoxFieldsChanged());

    // An undeclared box may stand for any detector.
    form->fields.boxes[0] = {"192.168.1.20", "", Form::ChoiceOfDetectorId("12")};
    // An empty port leaves the box undeclared, and the answer is true despite detector 12.
    EXPECT_TRUE(form->BoxFieldsChanged());

    // A row that fails its check is left out, without any message, and the
    // rows after it are still applied.
    form->fields.boxes[0] = {"COM3", "19200", 0};
    form->fields.boxes[2] = {"10.0.0.3", "10000", Form::ChoiceOfDetectorId("20")};
    // Box 2 now declared on detector 20 makes the answer false, while box 0 keeps its last applied
    // host.
    EXPECT_FALSE(form->BoxFieldsChanged());
    EXPECT_EQ(Transport(0).Host(), "192.168.1.20");
    EXPECT_EQ(Transport(2).DetectorId(), "20");
    // Skipping the bad row raised no message on the host.
    EXPECT_TRUE(host.messages.empty());

    // "C31" is Pelorus Classic's too, and a row whose choice is none keeps it.
    Transport(2).SetParameters("C31", "10.0.0.3", 10000);
    form = MakeForm();
    // A fresh form shows C31 as choice -1, and applying that row leaves the id C31 rather than
    // replacing it.
    EXPECT_TRUE(form->BoxFieldsChanged());
    EXPECT_EQ(Transport(2).DetectorId(), "C31");
}

TEST_F(ConfigurationFormTest, IdChoiceIsEnabledUnlessHostEmptyAndPortZero) {
    struct Case {
        const char* host;
        const char* port;
        bool enabled;
    };
    // The choice is off only when the trimmed host is empty and the port is empty or 0. A
    // non-numeric port counts as given.
    const Case cases[] = {{"", "", false}, {" ", "0", false},   {"", "0", false},
                          {"x", "", true}, {"", "10000", true}, {"", "abc", true}};
    Open();
    auto form = MakeForm();
    for (const Case& c : cases) {
        form->fields.boxes[3] = {c.host, c.port, 0};
        EXPECT_EQ(form->IdChoiceEnabled(3), c.enabled) << c.host << ":" << c.port;
    }
}

// "Once connected to Macsha boxes, you will not be able to change their
// connection settings": edits, OK and Cancel pass a box over while its link is
// open or being opened; its row is not even checked.
TEST_F(ConfigurationFormTest, ABoxWithAnOpenLinkIsLeftUntouched) {
    Open();
    Transport(0).SetParameters("31", "192.168.1.20", 10000);
    // A box whose link is being opened counts as busy for the form.
    Transport(0).SetConnecting(true);
    auto form = MakeForm();
    EXPECT_TRUE(form->IsBoxBusy(0));
    EXPECT_FALSE(form->IsBoxBusy(1));
    form->fields.boxes[0] = {"COM3", "19200", Form::ChoiceOfDetectorId("12")};
    form->fields.boxes[1] = {"10.0.0.2", "10000", 0};
    // Box 0's edit is dropped even though its serial speed would fail the check, and box 1's edit
    // is applied.
    form->BoxFieldsChanged();
    std::string message;
    ASSERT_TRUE(form->Accept(message)) << message;
    EXPECT_EQ(Transport(0).Host(), "192.168.1.20");
    EXPECT_EQ(Transport(0).DetectorId(), "31");
    EXPECT_FALSE(Transport(0).IsSerial());
    EXPECT_EQ(Transport(1).Host(), "10.0.0.2");
    Transport(0).SetConnecting(false);
}

TEST_F(ConfigurationFormTest, CancelPutsTheEditedBoxesBack) {
    Open();
    Transport(0).SetParameters("31", "192.168.1.20", 10000);
    auto form = MakeForm();
    form->fields.boxes[0] = {"COM3", "9600", Form::ChoiceOfDetectorId("12")};
    form->fields.boxes[1] = {"10.0.0.2", "10000", 0};
    form->BoxFieldsChanged();
    // The live edit has already reached the transport, which is what Cancel must undo.
    ASSERT_EQ(Transport(0).Host(), "COM3");
    form->Cancel();
    std::string id, boxHost;
    int port = 0;
    Transport(0).GetParameters(id, boxHost, port);
    EXPECT_EQ(id + " " + boxHost + " " + std::to_string(port), "31 192.168.1.20 10000");
    EXPECT_FALSE(Transport(0).IsSerial());
    // Box 1 had no declaration before the form, and Cancel leaves it undeclared again.
    EXPECT_FALSE(Transport(1).IsDeclared());
}

TEST_F(ConfigurationFormTest, OkCopiesEverySettingAndRefusesABadLinkField) {
    Open();
    auto form = MakeForm();
    form->fields.exportFile = "/data/race.kep";
    form->fields.linkHost = " race-pc ";
    form->fields.linkPort = "9000";
    form->fields.linkReconnectSeconds = "20";
    form->fields.reconnectChoice = 4;
    form->fields.multiDayChoice = 1;
    form->fields.ignoreUnknownTags = true;
    form->fields.beepDetections = false;
    form->fields.beepWhenQuit = false;
    std::string message;
    CConfigAdvancedForm::EField failed;
    // The advanced values pass their own check but stay in that form until the main OK, so the
    // setting still holds 50.
    ASSERT_TRUE(form->advanced.Accept({"100", "400", "5"}, message, failed));
    EXPECT_EQ(Settings().GMacshaIgnoreInputMsDelta, 50) << "advanced values wait for OK";

    const std::string exportBefore = Settings().GMacshaExportFile;
    // A port over 65535, an empty port or a non-numeric reconnect delay each refuses the whole OK
    // with the field's range message.
    for (auto [port, seconds, expected] :
         {std::tuple{"65536", "20", "Please enter an integer between 0 and 65535."},
          std::tuple{"", "20", "Please enter an integer between 0 and 65535."},
          std::tuple{"9000", "x", "Please enter an integer between 0 and 86400."}}) {
        form->fields.linkPort = port;
        form->fields.linkReconnectSeconds = seconds;
        EXPECT_FALSE(form->Accept(message));
        EXPECT_EQ(message, expected);
        EXPECT_EQ(Settings().GMacshaExportFile, exportBefore);
        // 30 is the box reconnect delay after Open. Choice 4 would have made it 120 had anything
        // been copied.
        EXPECT_EQ(Settings().GBoxReconnectSeconds, 30);
    }
    form->fields.linkPort = "9000";
    form->fields.linkReconnectSeconds = "20";
    ASSERT_TRUE(form->Accept(message)) << message;
    EXPECT_EQ(Settings().GMacshaExportFile, "/data/race.kep");
    EXPECT_EQ(Settings().Host, "race-pc");
    EXPECT_EQ(Settings().Port, 9000);
    EXPECT_EQ(Settings().ReconnectSeconds, 20);
    // Reconnect choice 4 stores 120 seconds, and the link host is stored trimmed.
    EXPECT_EQ(Settings().GBoxReconnectSeconds, 120);
    EXPECT_EQ(Settings().GDaysToAdd, 1);
    EXPECT_TRUE(Settings().GMacshaIgnoreUnknownTags);
    EXPECT_FALSE(Settings().GMacshaBeepDetections);
    EXPECT_FALSE(Settings().GMacshaBeepWhenQuit);
    EXPECT_EQ(Settings().GMacshaIgnoreInputMsDelta, 100);
    EXPECT_EQ(Settings().GMacshaIgnoreOutputMsDelta, 400);
    EXPECT_EQ(Settings().GMacshaReadMsDelta, 5);
}

TEST_F(ConfigurationFormTest, ClosedWithOkSavesSettingsBoxesAndDayStamps) {
    // The host clock is fixed at a known day, so the day stamps below can be checked.
    host.SetNow(At("2026-06-10 09:00:00"));
    Open();
    auto form = MakeForm();
    form->fields.boxes[2] = {"COM3", "9600", Form::ChoiceOfDetectorId("15")};
    form->fields.multiDayChoice = 1;  // today is the second day of the event
    form->fields.reconnectChoice = 0;
    form->fields.linkHost = "race-pc";
    std::string message;
    ASSERT_TRUE(form->Accept(message)) << message;
    // Only this call, with OK, writes the settings and the boxes to the configuration file.
    core->ConfigurationClosed(true);

    // With one day to add on 10 June, day 0 is stamped the day before and day 1 today.
    EXPECT_EQ(app->DayStamps().Stamp(0), "20260609");
    EXPECT_EQ(app->DayStamps().Stamp(1), "20260610");
    ASSERT_FALSE(view.dayIndicators.empty());
    // The window's day indicator shows the added time, 24 hours for one day.
    EXPECT_EQ(view.dayIndicators.back(), "+24h");
    EXPECT_EQ(CProfile::ReadInt("Settings", "GDaysToAdd", -1), 1);
    EXPECT_EQ(CProfile::ReadInt("Settings", "GBoxReconnectSeconds", -1), 0);
    EXPECT_EQ(CProfile::ReadText("DirectConnection", "Host", ""), "race-pc");
    // Box keys carry the box's index, 2 here, not its displayed number.
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxHost2", ""), "COM3");
    EXPECT_EQ(CProfile::ReadInt("IpicoBoxes", "BoxPort2", 0), 9600);
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxIdDetector2", ""), "15");
    const std::string config = ConfigText();
    // Each of these keys must appear in the saved text, whatever its value.
    for (const char* key :
         {"GMacshaIgnoreInputMsDelta=", "GMacshaIgnoreOutputMsDelta=", "GMacshaReadMsDelta=",
          "GMacshaExportFile=", "BLogDetections=", "Port=", "ReconnectSeconds=",
          "GMacshaBeepDetections=", "GMacshaBeepWhenQuit=", "GMacshaIgnoreUnknownTags="})
        EXPECT_NE(config.find(key), std::string::npos) << key;
    // The day check keeps the day chosen while the date does not change.
    host.Advance(500);
    EXPECT_EQ(Settings().GDaysToAdd, 1);
}

TEST_F(ConfigurationFormTest, ClosedWithCancelSavesNothing) {
    Open();
    const std::string before = ConfigText();
    Transport(0).SetParameters("12", "192.168.1.20", 10000);
    Settings().GBoxReconnectSeconds = 90;
    // Closing with Cancel must leave the file untouched although a transport and a setting changed
    // in memory.
    core->ConfigurationClosed(false);
    EXPECT_EQ(ConfigText(), before);
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxHost0", "none"), "");
}

TEST(CConfigAdvancedFormTest, RangesAndFactoryValues) {
    CSettings settings;
    settings.GMacshaIgnoreInputMsDelta = 70;
    CConfigAdvancedForm form(settings);
    EXPECT_EQ(form.Value(CConfigAdvancedForm::InputMsDelta), 70);
    // Value reads the settings the form was given. The factory values are 50 and 300 milliseconds
    // and a read delay of 1.
    EXPECT_EQ(CConfigAdvancedForm::FactoryValues(), (std::array<int, 3>{50, 300, 1}));

    using F = CConfigAdvancedForm;
    struct Case {
        std::array<std::string, 3> texts;
        const char* message;  // null: accepted
        F::EField failed;
    };
    // The ranges are 0 to 5000 for input, 50 to 5000 for output and 1 to 20 for reads, with both
    // ends allowed. Blanks and a leading plus are accepted. An empty text, an exponent, a lone
    // minus and any number past the integer range are refused, not wrapped. The first bad field in
    // order is the one reported.
    const Case cases[] = {
        {{"0", "50", "1"}, nullptr, F::InputMsDelta},
        {{"5000", "5000", "20"}, nullptr, F::InputMsDelta},
        {{" 10 ", "+60", "2"}, nullptr, F::InputMsDelta},
        {{"-1", "300", "1"}, "Please enter an integer between 0 and 5000.", F::InputMsDelta},
        {{"5001", "300", "1"}, "Please enter an integer between 0 and 5000.", F::InputMsDelta},
        {{"50", "49", "1"}, "Please enter an integer between 50 and 5000.", F::OutputMsDelta},
        {{"50", "300", "0"}, "Please enter an integer between 1 and 20.", F::ReadMsDelta},
        {{"50", "300", "21"}, "Please enter an integer between 1 and 20.", F::ReadMsDelta},
        {{"", "300", "1"}, "Please enter an integer between 0 and 5000.", F::InputMsDelta},
        {{"50", "3e2", "1"}, "Please enter an integer between 50 and 5000.", F::OutputMsDelta},
        {{"50", "300", "-"}, "Please enter an integer between 1 and 20.", F::ReadMsDelta},
        {{"4294967346", "300", "1"},
         "Please enter an integer between 0 and 5000.",
         F::InputMsDelta},
        {{"99999999999999999999", "300", "1"},
         "Please enter an integer between 0 and 5000.",
         F::InputMsDelta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts[0] + "/" + c.texts[1] + "/" + c.texts[2]);
        CConfigAdvancedForm tried(settings);
        std::string message;
        // failed starts at kFieldCount, so a refusal that never names its field shows up as a
        // mismatch.
        F::EField failed = F::kFieldCount;
        const bool accepted = tried.Accept(c.texts, message, failed);
        EXPECT_EQ(accepted, c.message == nullptr);
        if (accepted) continue;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(failed, c.failed);
        // A refused Accept leaves the form's values as they were read from the settings.
        EXPECT_EQ(tried.Value(F::InputMsDelta), 70) << "a refused OK keeps nothing";
    }
}

}  // namespace
