#pragma once

#include "boxes/CComBox.h"

// A box on a serial line at 9600 baud, 8 data bits, no parity, 1 stop bit.
class CSerialComBox final : public CComBox {
public:
    CSerialComBox(CLog& log, const CSettings& settings);

    // Opens SerialDevicePath(host) and sets the line up; on failure the error
    // text is one of the serial set-up texts with the system's reason.
    bool Connect(std::string& error) override;
    bool IsSerial() const override { return true; }
};
