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
    if (host.rfind("/dev/", 0) == 0) return true;
    std::string upper = host;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("COM") != std::string::npos;
}

std::string SerialDevicePath(const std::string& portName) {
    // COM1 is the first serial port, /dev/ttyS0 on Linux.
    if (portName.size() > 3 && portName.compare(0, 3, "COM") == 0) {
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
