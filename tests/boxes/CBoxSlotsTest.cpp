/*
 * Tests the four box slots. It checks reading their host, port and detector id from the IpicoBoxes
 * profile section, writing defaults and saved values back, and choosing a serial or TCP transport
 * from the host text. It also checks the state text each slot shows, and what acquisition and menu
 * commands do when no box is declared or connected.
 */
#include "CBoxTestBench.h"

namespace {

using BoxSlotsTest = CBoxTestBench;

TEST_F(BoxSlotsTest, ConfigurationIsReadWrittenBackAndPicksTheTransport) {
    CProfile::WriteText("IpicoBoxes", "BoxHost0", "192.168.1.12");
    CProfile::WriteInt("IpicoBoxes", "BoxPort0", 10000);
    // A host such as com3 or COM1 selects a serial transport; an address or name selects TCP.
    CProfile::WriteText("IpicoBoxes", "BoxHost1", "com3");
    CProfile::WriteInt("IpicoBoxes", "BoxPort1", 1);
    CProfile::WriteText("IpicoBoxes", "BoxIdDetector1", "42");
    // A port of 0 leaves the slot undeclared whatever its host.
    CProfile::WriteText("IpicoBoxes", "BoxHost2", "10.0.0.3");
    slots->ChooseTransports();

    // The label holds the host's last part, the port and the default detector id 31.
    EXPECT_EQ(slots->Box(0).Transport().GetLabel(), "[12:10000 31]");
    EXPECT_FALSE(slots->Box(0).Transport().IsSerial());
    EXPECT_TRUE(slots->Box(1).Transport().IsSerial());
    EXPECT_EQ(slots->Box(1).Transport().DetectorId(), "42");
    // Slots 0 and 1 count as declared. Slot 2 has a host but port 0, and slot 3 has nothing.
    EXPECT_EQ(slots->DeclaredCount(), 2);
    // Slot numbers shown to the user start at 1.
    for (int i = 0; i < CBoxSlots::kSlots; ++i) EXPECT_EQ(slots->Box(i).Number(), i + 1);
    // Every key is in the file with its value, defaults included.
    EXPECT_EQ(CProfile::ReadInt("IpicoBoxes", "BoxPort2", -1), 0);
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxIdDetector3", "?"), "31");
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxHost3", "?"), "");

    // A declared slot without a link reads "not connected"; an undeclared one reads "undefined",
    // whatever its host.
    const std::pair<int, const char*> states[] = {{0, "Box not connected"},
                                                  {1, "Box not connected"},
                                                  {2, "Box undefined"},
                                                  {3, "Box undefined"}};
    for (const auto& [index, text] : states)
        EXPECT_STREQ(CMainView::BoxStateText(slots->State(index)), text) << index;
    slots->Box(0).Transport().SetConnecting(true);
    EXPECT_STREQ(CMainView::BoxStateText(slots->State(0)), "Reconnecting...");
    slots->Box(0).Transport().SetConnecting(false);

    // A serial slot turned into a TCP one gets a TCP transport, and back.
    CProfile::WriteText("IpicoBoxes", "BoxHost1", "127.0.0.1");
    CProfile::WriteText("IpicoBoxes", "BoxHost0", "COM1");
    // ChooseTransports can be called again; each slot's transport follows its current host.
    slots->ChooseTransports();
    EXPECT_FALSE(slots->Box(1).Transport().IsSerial());
    EXPECT_TRUE(slots->Box(0).Transport().IsSerial());
}

TEST_F(BoxSlotsTest, SaveWritesTheSlotsParameters) {
    slots->Box(3).Transport().SetParameters("77", "timing-box", 2000);
    slots->SaveBoxConfiguration(3);
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxHost3", ""), "timing-box");
    EXPECT_EQ(CProfile::ReadInt("IpicoBoxes", "BoxPort3", 0), 2000);
    EXPECT_EQ(CProfile::ReadText("IpicoBoxes", "BoxIdDetector3", ""), "77");
}

TEST_F(BoxSlotsTest, ConnectingWithNoDeclaredBoxAlerts) {
    slots->ChooseTransports();
    // With no declared box, acquisition does not start: one exclamation message, one alert entry,
    // no starting event and no sound.
    slots->ToggleAcquisition();
    const std::string text = "No Macsha box has been declared in your configuration !!!";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, text);
    EXPECT_EQ(host.messages[0].icon, CHost::EIcon::Exclamation);
    EXPECT_EQ(CountLog("######## " + text), 1);
    EXPECT_EQ(events.starting, 0);
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(BoxSlotsTest, MenuCommandOnADisconnectedBoxLogsTheFailure) {
    Declare(0, 10000);
    EXPECT_FALSE(slots->SendMenuCommand(0, "SETBOUNCE;300"));
    EXPECT_EQ(CountLog("Error sending command [SETBOUNCE;300]: Connexion non ouverte"), 1);
    // Nothing to ask the time of.
    slots->RequestBoxTimes();
    EXPECT_EQ(CountLogContaining("Request for box date and time"), 0);
}

}  // namespace
