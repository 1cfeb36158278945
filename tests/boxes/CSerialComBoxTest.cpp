#include "TransportTestPeers.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <string>

using namespace transport_test;

namespace {

class CSerialComBoxTest : public ::testing::Test {
protected:
    CTestLog log;
    CSettings settings;
    CSerialComBox box{log.Log(), settings};
};

TEST_F(CSerialComBoxTest, OpenFailuresNameThePortAndTheReason) {
    CTempDir dir;
    const std::string plainFile = dir.File("not-a-line");
    WriteWholeFile(plainFile, "");
    struct Case {
        std::string port;
        std::string error;
    };
    const Case cases[] = {
        {dir.File("ttyMissing"), "Erreur de connexion au port " + dir.File("ttyMissing") +
                                     " : [#2]= \"No such file or directory\""},
        {plainFile, "Erreur de connexion au port " + plainFile +
                        " : [#25]= \"Inappropriate ioctl for device\""},
    };
    for (const Case& c : cases) {
        std::string error;
        box.SetClosing(true);
        EXPECT_FALSE(box.Open("31", c.port, 1, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(box.IsConnected());
        EXPECT_TRUE(box.IsClosing());
    }
}

// A box line needs raw bytes: a terminal's usual cooking would echo the box's
// own output back to it and turn its carriage returns into line feeds.
TEST_F(CSerialComBoxTest, LineIsRawAt9600Baud8N1AndExclusive) {
    CPtyPeer peer;
    std::string error;
    ASSERT_TRUE(peer.Connect(box, error)) << error;

    termios line{};
    ASSERT_EQ(tcgetattr(peer.Master(), &line), 0);  // the slave side's settings
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);

    // Seen through a descriptor of our own on the same line.
    CFileDescriptor other(::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(other.IsOpen());
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    box.Close();
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);  // or the next Connect would find the line taken
}

}  // namespace
