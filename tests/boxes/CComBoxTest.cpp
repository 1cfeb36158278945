/*
 * Checks how a host string chooses between the serial and TCP transports, and how a box's label
 * and tag are built from its host, port and detector id. The helpers IsSerialHost,
 * SerialDevicePath and MakeTransportFor must agree on every host, and the labels of one TCP box
 * are read back after each SetParameters. The last test compares the defaults of both transports.
 */
#include "TransportTestPeers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using namespace transport_test;

namespace {

// Cases map "COMn" in any letter case to /dev/ttyS(n-1), so COM12 gives /dev/ttyS11. A path under
// /dev/ is serial and kept as is, while "dev/ttyS0", without its leading slash, is a TCP host.
TEST(CComBoxNamesTest, SerialHostsAndTheirDevices) {
    struct Case {
        std::string host;
        bool serial;
        std::string device;
    };
    const Case cases[] = {
        {"COM1", true, "/dev/ttyS0"},
        {"COM3", true, "/dev/ttyS2"},
        {"COM12", true, "/dev/ttyS11"},
        {"com3", true, "/dev/ttyS2"},  // the third serial port in any case
        {"Com3", true, "/dev/ttyS2"},
        {"COM0", true, "COM0"},  // a serial host, but no numbered port: opened as written
        {"COM3a", true, "COM3a"},
        {"COM99999999999", true, "COM99999999999"},
        // Host names that merely hold "com" are TCP hosts.
        {"COM", false, "COM"},
        {"COM-1", false, "COM-1"},
        {"box1.timing.com", false, "box1.timing.com"},
        {"computer-7", false, "computer-7"},
        {"mycomputer.local", false, "mycomputer.local"},
        {"telecom3", false, "telecom3"},
        {"/dev/ttyUSB0", true, "/dev/ttyUSB0"},
        {"/dev/pts/5", true, "/dev/pts/5"},
        {"192.168.1.12", false, "192.168.1.12"},
        {"localhost", false, "localhost"},
        {"", false, ""},
        {"dev/ttyS0", false, "dev/ttyS0"},
    };
    CTestLog log;
    CSettings settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(IsSerialHost(c.host), c.serial);
        EXPECT_EQ(SerialDevicePath(c.host), c.device);
        EXPECT_EQ(MakeTransportFor(c.host, log.Log(), settings)->IsSerial(), c.serial);
    }
}

TEST(CComBoxNamesTest, LabelsAndTags) {
    struct Case {
        std::string host;
        int port;
        std::string detectorId;
        std::string label;
        std::string tag;
    };
    // The first 255 characters are kept before the last dot is looked for. dotPast255's dot sits
    // at 260, so it is cut off and 255 h remain. dotBefore255 keeps 250 h, the dot and 4 b, so
    // "bbbb" is left.
    const std::string longHost(300, 'h');
    const std::string dotPast255 = std::string(260, 'h') + ".12";
    const std::string dotBefore255 = std::string(250, 'h') + "." + std::string(20, 'b');
    const Case cases[] = {
        {"192.168.1.12", 10000, "31", "[12:10000 31]", "12-10000-31"},
        {"localhost", 10000, "31", "[localhost:10000 31]", "localhost-10000-31"},
        {"box.example.org", 23, "A", "[org:23 A]", "org-23-A"},
        {"trailing.", 1, "7", "[:1 7]", "-1-7"},
        {"", 0, "", "[:0 ]", "-0-"},
        {"/dev/pts/5", 0, "31", "[/dev/pts/5:0 31]", "/dev/pts/5-0-31"},
        // Only the first 255 characters of a host count.
        {longHost, 1, "1", "[" + std::string(255, 'h') + ":1 1]", std::string(255, 'h') + "-1-1"},
        {dotPast255, 1, "1", "[" + std::string(255, 'h') + ":1 1]", std::string(255, 'h') + "-1-1"},
        {dotBefore255, 1, "1", "[bbbb:1 1]", "bbbb-1-1"},
    };
    CTestLog log;
    CSettings settings;
    // One box serves every case: each SetParameters replaces the values of the case before it.
    CTcpComBox box(log.Log(), settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        box.SetParameters(c.detectorId, c.host, c.port);
        EXPECT_EQ(box.GetLabel(), c.label);
        EXPECT_EQ(box.GetTag(), c.tag);
    }
}

TEST(CComBoxNamesTest, DefaultsOfBothTransports) {
    CTestLog log;
    CSettings settings;
    CTcpComBox tcp(log.Log(), settings);
    CSerialComBox serial(log.Log(), settings);

    EXPECT_EQ(tcp.GetLabel(), "[localhost:10000 31]");
    EXPECT_TRUE(tcp.IsDeclared());
    EXPECT_FALSE(tcp.IsSerial());
    EXPECT_EQ(serial.GetLabel(), "[COM1:0 31]");
    EXPECT_FALSE(serial.HasPort());  // a serial box has no port number until one is set
    EXPECT_FALSE(serial.IsDeclared());
    EXPECT_TRUE(serial.IsSerial());

    // Both transports share these rules: SetConnecting alone makes a box active, and an empty host
    // undeclares it even with port 5.
    for (CComBox* box : {static_cast<CComBox*>(&tcp), static_cast<CComBox*>(&serial)}) {
        EXPECT_FALSE(box->IsConnected());
        EXPECT_FALSE(box->IsActive());
        box->SetConnecting(true);
        EXPECT_TRUE(box->IsActive());
        EXPECT_FALSE(box->IsClosing());
        box->SetParameters("31", "", 5);
        EXPECT_FALSE(box->IsDeclared());
    }
    // The prefix is the calling thread's id, here the test thread's.
    EXPECT_EQ(CLineChannel::ThreadLabel("[12:10000 31]"),
              "[" + std::to_string(gettid()) + "] Box [12:10000 31]");
}

}  // namespace
