#pragma once

#include "boxes/CComBox.h"
#include "boxes/CLineChannel.h"

// A box reached over TCP (IPv4).
class CTcpComBox final : public CComBox {
public:
    CTcpComBox(CLog& log, const CSettings& settings);
    ~CTcpComBox() override;

    bool RequestDisconnect() override;
    bool Close() override;
    int ReadLine(std::string& line) override;
    int WaitForData(int milliseconds) override;
    int Write(const char* bytes, int length) override;
    // Resolves the host ("Error gethostbyname" when that fails) and connects
    // within `GMacshaConnectionTimeout` seconds ("Unable to Connect").
    bool Connect(std::string& error) override;
    bool IsConnected() const override;
    bool IsSerial() const override { return false; }

private:
    CLineChannel m_channel;
};
