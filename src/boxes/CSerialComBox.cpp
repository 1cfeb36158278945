#include "boxes/CSerialComBox.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>

namespace {

// The system's reason for `error` as the operator texts show it:
// [#2]= "No such file or directory".
std::string SystemReason(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && !std::isalnum(static_cast<unsigned char>(text.back()))) text.pop_back();
    return "[#" + std::to_string(error) + "]= \"" + text + "\"";
}

// Raw bytes at 9600 baud, 8 data bits, no parity, one stop bit, no flow
// control; reads return at once with whatever is waiting.
bool SetUpLine(int fd) {
    termios line{};
    if (tcgetattr(fd, &line) != 0) return false;
    cfmakeraw(&line);
    if (cfsetispeed(&line, B9600) != 0 || cfsetospeed(&line, B9600) != 0) return false;
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &line) == 0;
}

}  // namespace

CSerialComBox::CSerialComBox(CLog& log, const CSettings& settings) : CComBox(log, settings) {
    SetParameters("31", "COM1", 0);
}

bool CSerialComBox::Connect(std::string& error) {
    m_channel.Close();
    const std::string portName = Host();
    try {
        const std::string path = SerialDevicePath(portName);
        CFileDescriptor device(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        // Exclusive, like the port itself: a second program opening the line
        // would take bytes meant for this one.
        if (!device.IsOpen() || ::ioctl(device.Get(), TIOCEXCL) != 0) {
            error = "Erreur de connexion au port " + portName + " : " + SystemReason(errno);
            return false;
        }
        if (!SetUpLine(device.Get())) {
            error = "Erreur GetCommState pour le port " + portName + " : " + SystemReason(errno);
            return false;
        }
        // Data terminal ready tells the box someone listens. A pseudo-terminal
        // has no modem lines, so a refusal here is no failure.
        const int dtr = TIOCM_DTR;
        ::ioctl(device.Get(), TIOCMBIS, &dtr);
        if (!m_channel.Attach(std::move(device), CLineChannel::EKind::Device)) {
            error = "Erreur de connexion au port " + portName + " : " + SystemReason(errno);
            return false;
        }
    } catch (const std::exception&) {
        error = "Exception catched for Port " + portName;
        return false;
    }
    SetClosing(false);
    return true;
}
