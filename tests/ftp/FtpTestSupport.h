#pragma once

#include "ftp/CCurlFtpClient.h"
#include "support/CAppFixture.h"
#include "support/CFtpTestServer.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs the host's posted tasks until `done` holds; false after `timeoutMs`.
inline bool WaitUntil(CScriptedHost& host, const std::function<bool()>& done,
                      int timeoutMs = 20000) {
    return WaitUntil(done, std::chrono::milliseconds(timeoutMs), [&host] { host.RunPending(); });
}

// Whether `wanted` appears in `seen` in this order, other entries between.
inline bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
    size_t next = 0;
    for (const std::string& entry : seen)
        if (next < wanted.size() && entry == wanted[next]) ++next;
    return next == wanted.size();
}

// A started application and a real FTP server; the FTP lines of the log.
class CFtpFixture : public CAppFixture {
protected:
    explicit CFtpFixture(CFtpTestServer::COptions options = {}) : server(options) {}
    void SetUp() override {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(server.Started());
    }

    static CFtpClientFactory Factory(CFtpLimits limits = {5, 5}, std::string caFile = {}) {
        return [limits, caFile] { return std::make_unique<CCurlFtpClient>(limits, caFile); };
    }
    CFtpServer Server(const std::string& directory = "", const std::string& label = "Club") const {
        return {label, server.Site(), "u", "secret", directory};
    }
    // The entries of the log file that FTP jobs wrote, without their time.
    std::vector<std::string> FtpLogLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : SplitText(LogText(), '\n')) {
            const size_t at = line.find(" : ++ ");
            const bool ftp = line.find("transfert FTP") != std::string::npos ||
                             line.find("Transfert FTP") != std::string::npos;
            if (at == std::string::npos || !ftp) continue;
            std::string entry = line.substr(at + 3);
            if (!entry.empty() && entry.back() == '\r') entry.pop_back();
            lines.push_back(entry);
        }
        return lines;
    }
    bool WaitForFtpLines(size_t count) {
        return WaitUntil(host, [&] { return FtpLogLines().size() >= count; });
    }

    CFtpTestServer server;
};
