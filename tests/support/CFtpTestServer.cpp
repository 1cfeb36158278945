/*
 * Starts a Python FTP server script as a child process and learns its port from the "PORT " line
 * it prints. After that, each output line starting "CMD " is one command the server received. For
 * TLS, openssl first makes a self-signed certificate and key in the temporary folder. Freeze and
 * Thaw stop and resume the whole process with SIGSTOP and SIGCONT.
 */
#include "support/CFtpTestServer.h"

#include <sys/stat.h>
#include <csignal>
#include <cstdlib>

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kCommandTag = "CMD ";

}  // namespace

// The constructor returns early when openssl fails or no port line comes within 20 s; m_port then
// stays 0 and Started() is false.
CFtpTestServer::CFtpTestServer(COptions options) : m_tls(options.tls) {
    ::mkdir(Root().c_str(), 0755);
    std::vector<std::string> argv = {kPython, TARVEX_FTP_SERVER_SCRIPT, "--root", Root()};
    if (options.tls) {
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            m_dir.File("key.pem") + "' -out '" + CertFile() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return;
        argv.insert(argv.end(), {"--tls", CertFile(), m_dir.File("key.pem")});
    }
    if (options.bytesPerSecond > 0)
        argv.insert(argv.end(), {"--rate", std::to_string(options.bytesPerSecond)});
    if (!options.machineListing) argv.push_back("--no-mlst");
    if (options.stallTransfers) argv.push_back("--stall");
    m_process = std::make_unique<CChildProcess>(argv);
    if (!m_process->WaitForLine("PORT ", std::chrono::seconds(20))) return;
    // The last "PORT " line wins, and its number starts after the five characters "PORT ".
    for (const std::string& line : m_process->Lines())
        if (line.rfind("PORT ", 0) == 0) m_port = std::atoi(line.c_str() + 5);
}

std::string CFtpTestServer::Site() const {
    return std::string(m_tls ? "ftps://" : "") + "127.0.0.1:" + std::to_string(m_port);
}

bool CFtpTestServer::WaitForCommand(const std::string& command, int timeoutMs) {
    const std::string line = kCommandTag + command;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Every pass checks all lines from the first, so a command received before the call
        // counts.
        for (const std::string& seen : m_process->Lines())
            if (seen == line) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // WaitForLine matches a substring, so it may return on a longer command; the outer loop
        // then checks for an exact match.
        m_process->WaitForLine(line, left);
    }
}

std::vector<std::string> CFtpTestServer::Commands() {
    // Whatever already arrived: a line nobody sends ends the read at once.
    m_process->WaitForLine("\x01", std::chrono::milliseconds(50));
    std::vector<std::string> commands;
    for (const std::string& line : m_process->Lines())
        if (line.rfind(kCommandTag, 0) == 0) commands.push_back(line.substr(4));
    return commands;
}

void CFtpTestServer::Freeze() { m_process->Signal(SIGSTOP); }

void CFtpTestServer::Thaw() { m_process->Signal(SIGCONT); }
