#include "boxes/CComBox.h"

#include "boxes/CSerialComBox.h"
#include "boxes/CTcpComBox.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// Host texts are limited to this for labels and tags.
constexpr size_t kMaxLabelHost = 255;

// The host's part after its last '.', or the whole host: the last byte of an
// IPv4 address tells boxes of one network apart.
std::string LabelHost(const std::string& host) {
    const std::string limited = host.substr(0, kMaxLabelHost);
    const size_t dot = limited.rfind('.');
    return dot == std::string::npos ? limited : limited.substr(dot + 1);
}

// "COM" in any case, then at least one digit.
bool BeginsWithComAndDigit(const std::string& host) {
    const auto upper = [&host](size_t i) {
        return std::toupper(static_cast<unsigned char>(host[i]));
    };
    return host.size() > 3 && upper(0) == 'C' && upper(1) == 'O' && upper(2) == 'M' &&
           std::isdigit(static_cast<unsigned char>(host[3]));
}

}  // namespace

CComBox::CComBox(CLog& log, const CSettings& settings)
    : m_log(log), m_settings(settings), m_channel(log, [this] { return GetLabel(); }) {}

bool CComBox::RequestDisconnect() {
    SetClosing(true);
    return Close();
}

bool CComBox::Close() {
    m_channel.Close();
    return true;
}

bool CComBox::Open(const std::string& detectorId, const std::string& host, int port,
                   std::string& error) {
    SetParameters(detectorId, host, port);
    return Connect(error);
}

void CComBox::SetParameters(const std::string& detectorId, const std::string& host, int port) {
    std::lock_guard lock(m_parametersMutex);
    m_detectorId = detectorId;
    m_host = host;
    m_port = port;
}

void CComBox::GetParameters(std::string& detectorId, std::string& host, int& port) const {
    std::lock_guard lock(m_parametersMutex);
    detectorId = m_detectorId;
    host = m_host;
    port = m_port;
}

std::string CComBox::DetectorId() const {
    std::lock_guard lock(m_parametersMutex);
    return m_detectorId;
}

std::string CComBox::Host() const {
    std::lock_guard lock(m_parametersMutex);
    return m_host;
}

int CComBox::Port() const {
    std::lock_guard lock(m_parametersMutex);
    return m_port;
}

bool CComBox::IsDeclared() const {
    std::lock_guard lock(m_parametersMutex);
    return m_port != 0 && !m_host.empty();
}

std::string CComBox::GetLabel() const {
    std::string detectorId, host;
    int port = 0;
    GetParameters(detectorId, host, port);
    return "[" + LabelHost(host) + ":" + std::to_string(port) + " " + detectorId + "]";
}

std::string CComBox::GetTag() const {
    std::string detectorId, host;
    int port = 0;
    GetParameters(detectorId, host, port);
    return LabelHost(host) + "-" + std::to_string(port) + "-" + detectorId;
}

bool IsSerialHost(const std::string& host) {
    // A host name may well hold "com" (box1.timing.com, computer-7): only
    // "COM" with a digit right after it names a serial port.
    return host.rfind("/dev/", 0) == 0 || BeginsWithComAndDigit(host);
}

std::string SerialDevicePath(const std::string& portName) {
    // COM1 is the first serial port, /dev/ttyS0 on Linux; com1 is the same.
    if (BeginsWithComAndDigit(portName)) {
        const char* const first = portName.data() + 3;
        const char* const last = portName.data() + portName.size();
        int number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        if (error == std::errc() && end == last && number >= 1 &&
            std::all_of(first, last, [](unsigned char c) { return std::isdigit(c); }))
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return portName;
}

std::unique_ptr<CComBox> MakeTransportFor(const std::string& host, CLog& log,
                                          const CSettings& settings) {
    if (IsSerialHost(host)) return std::make_unique<CSerialComBox>(log, settings);
    return std::make_unique<CTcpComBox>(log, settings);
}
