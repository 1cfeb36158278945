#pragma once

#include "base/CFileDescriptor.h"

#include <chrono>
#include <optional>
#include <string>

// The acquisition's side of a box link, as plain as can be: a TCP socket or
// the slave side of a pseudo-terminal, read and written line by line.
class CLineClient final {
public:
    // False when the connection is refused or the device cannot be opened.
    // A small `receiveBuffer` (bytes) makes the sender's side fill up soon.
    bool ConnectTcp(int port, int receiveBuffer = 0);
    bool OpenSerial(const std::string& devicePath);
    void Close();

    bool Send(const std::string& bytes);
    // The next line without its "\n" or "\r\n"; nothing when none came whole
    // within `timeout` or the far side closed.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Every byte not yet read as a line, up to the far side's close; false if
    // it did not close within `timeout`.
    bool ReadUntilClosed(std::string& bytes, std::chrono::milliseconds timeout);

private:
    // Reads what is there within `timeout`; false at the end or on error.
    bool Fill(std::chrono::milliseconds timeout);

    CFileDescriptor m_fd;
    std::string m_buffer;
    bool m_closed = false;
};
