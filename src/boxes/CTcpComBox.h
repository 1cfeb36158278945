#pragma once

#include "boxes/CComBox.h"

// A box reached over TCP (IPv4).
class CTcpComBox final : public CComBox {
public:
    CTcpComBox(CLog& log, const CSettings& settings);

    // Resolves the host ("Error gethostbyname" when that fails) and connects
    // within `GMacshaConnectionTimeout` seconds ("Unable to Connect").
    bool Connect(std::string& error) override;
    bool IsSerial() const override { return false; }
};
