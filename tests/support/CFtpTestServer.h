#pragma once

#include "support/CChildProcess.h"
#include "support/CTempDir.h"

#include <memory>
#include <string>
#include <vector>

// A real FTP server for a test: pyftpdlib, run by the system's own Python, on
// 127.0.0.1 and a free port, serving a fresh folder to one user ("u",
// "secret"). It records every command it receives (the password masked).
class CFtpTestServer {
public:
    struct COptions {
        bool tls = false;        // explicit TLS required; certificate in CertFile()
        int bytesPerSecond = 0;  // 0: unthrottled
        bool machineListing = true;
        // STOR and RETR are received and never answered: a transfer that
        // stalls once its data connection is made.
        bool stallTransfers = false;
    };

    CFtpTestServer() : CFtpTestServer(COptions{}) {}
    explicit CFtpTestServer(COptions options);

    // False when the server did not start (its port never came).
    bool Started() const { return m_port > 0; }
    int Port() const { return m_port; }
    // "127.0.0.1:PORT", or "ftps://127.0.0.1:PORT" with TLS.
    std::string Site() const;
    // The served folder.
    std::string Root() const { return m_dir.File("root"); }
    std::string RootFile(const std::string& name) const { return Root() + "/" + name; }
    // The self-signed certificate of a TLS server.
    std::string CertFile() const { return m_dir.File("cert.pem"); }

    // Waits until the server has received `command` (a whole line, "RNTO
    // a.txt"); false after the time-out.
    bool WaitForCommand(const std::string& command, int timeoutMs = 10000);
    // Every command received so far, in order.
    std::vector<std::string> Commands();

    // Stops or resumes the whole server (a server that no longer answers).
    void Freeze();
    void Thaw();

private:
    CTempDir m_dir;
    std::unique_ptr<CChildProcess> m_process;
    bool m_tls = false;
    int m_port = 0;
};
