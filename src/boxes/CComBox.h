#pragma once

#include "boxes/CLineChannel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CLog;
struct CSettings;

// The byte link to one Macsha box: TCP (CTcpComBox) or a serial line
// (CSerialComBox). It opens the link, writes command text, tells whether data
// is waiting and hands the box's output back one line at a time. It knows
// nothing of the box's commands. Both kinds read and write through the same
// line channel; they differ only in how the link is made.
//
// Threads. The box's thread reads and writes it (commands included); reads
// and writes are serialised inside the transport as well, so a write may run
// on another thread while a read is in progress. Close() and
// RequestDisconnect() may be called from any thread: a read blocked on the
// link returns at once with a failure. The flag and parameter accessors are
// safe from any thread.
class CComBox {
public:
    CComBox(CLog& log, const CSettings& settings);
    virtual ~CComBox() = default;
    CComBox(const CComBox&) = delete;
    CComBox& operator=(const CComBox&) = delete;

    // Sets the closing flag, then closes the link. Always true.
    bool RequestDisconnect();
    // Closes the link if open. Always true.
    bool Close();
    // Takes the next line of the box's output, without its end (LF, CR LF or
    // a lone CR), and appends it to `line`. Waits for
    // the rest of a line that has begun to arrive. Returns the number of bytes
    // appended (0 for an empty line), or a negative value when the link failed
    // or was closed; the link is then closed, and `line` is not meaningful.
    // `moreBuffered`, when given, tells whether another whole line is already
    // held, read from the link with this one: the lines of one read can be
    // handled together.
    int ReadLine(std::string& line, bool* moreBuffered = nullptr) {
        return m_channel.ReadLine(line, moreBuffered);
    }
    // 1 when a line is ready to read or bytes are waiting, 0 when nothing came
    // within `milliseconds` (0: do not wait), -1 when the link is closed or
    // failed. A complete line already buffered always gives 1 at once.
    int WaitForData(int milliseconds) { return m_channel.WaitForData(milliseconds); }
    // Writes all `length` bytes; returns `length`, or a negative value when
    // the write failed (never a length that was not written).
    int Write(const char* bytes, int length) { return m_channel.Write(bytes, length); }

    // Stores the parameters, then Connect().
    bool Open(const std::string& detectorId, const std::string& host, int port, std::string& error);
    // Establishes the link; on failure fills `error` with the operator text.
    virtual bool Connect(std::string& error) = 0;

    bool IsConnected() const { return m_channel.IsOpen(); }
    // Connected, or a connection is being attempted (SetConnecting).
    bool IsActive() const { return IsConnected() || IsConnecting(); }
    virtual bool IsSerial() const = 0;

    void SetConnecting(bool connecting) { m_connecting.store(connecting); }
    bool IsConnecting() const { return m_connecting.load(); }
    void SetClosing(bool closing) { m_closing.store(closing); }
    bool IsClosing() const { return m_closing.load(); }

    // The configured endpoint. For a serial line `host` is the port name and
    // `port` the configured number (not used to open the device).
    void SetParameters(const std::string& detectorId, const std::string& host, int port);
    void GetParameters(std::string& detectorId, std::string& host, int& port) const;
    std::string DetectorId() const;
    std::string Host() const;
    int Port() const;
    bool HasPort() const { return Port() != 0; }
    // Port non-zero and host text not empty.
    bool IsDeclared() const;
    // "[%s:%d %s]": the host's part after its last '.', the port, the detector.
    std::string GetLabel() const;
    // "%s-%d-%s" with the same three values.
    std::string GetTag() const;

protected:
    CLog& m_log;
    const CSettings& m_settings;
    CLineChannel m_channel;

private:
    mutable std::mutex m_parametersMutex;
    std::string m_detectorId = "31";
    std::string m_host;
    int m_port = 0;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_connecting{false};
};

// A host text that names a serial line: it begins with "COM" and a digit, in
// any case (com3 is COM3), or with "/dev/". Any other host is reached over
// TCP. The transport and the configuration's check both ask this.
bool IsSerialHost(const std::string& host);
// The device a serial host text opens: "COMn" (any case, n from 1) opens
// /dev/ttyS(n-1); any other text opens as written.
std::string SerialDevicePath(const std::string& portName);
// A new transport of the kind `host` calls for, without parameters.
std::unique_ptr<CComBox> MakeTransportFor(const std::string& host, CLog& log,
                                          const CSettings& settings);
