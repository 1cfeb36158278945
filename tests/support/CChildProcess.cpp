/*
 * Runs a program with pipes on its standard input and output and collects its output as lines. The
 * constructor forks and execs the program, and Write feeds its input. ReadSome splits output
 * chunks into whole lines plus an unfinished tail; WaitForLine and Wait drive it. IsRunning reaps
 * the child and keeps its status, and the destructor kills and reaps a child that was never waited
 * for.
 */
#include "CChildProcess.h"

#include "base/CFileDescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

CChildProcess::CChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env) {
    int in[2], out[2];
    // O_CLOEXEC keeps the program from inheriting the other pipe ends; dup2 leaves the copies on
    // stdin and stdout open across exec. Without it, EOF on the output would never come.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Everything the child needs is built before fork(): after it, only
    // async-signal-safe calls are allowed.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name keeps its '=', so "PATH=" cannot match "PATHX=1". Any inherited entry whose
        // name an extra entry sets is dropped, for example the inherited LC_ALL when "LC_ALL=C" is
        // given.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : env) replaced |= extra.rfind(name, 0) == 0;
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    // execve wants char*, and these pointers stay valid because `argv` outlives the call.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        // execve does not search PATH, so argv[0] must be a path. If it fails, the child exits
        // with 127, which Wait reports.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent closes the child's ends, so reading the output reaches EOF once the program
    // closes its stdout.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

CChildProcess::~CChildProcess() {
    // A child that was never reaped is killed, so a failed test leaves no program running.
    if (!m_ended && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
}

void CChildProcess::Write(const std::string& text) {
    int error = 0;
    // A write error is ignored; a program that has already ended shows up in Wait instead.
    WriteAll(m_in, text, error);
}

void CChildProcess::CloseInput() {
    if (m_in >= 0) close(m_in);
    m_in = -1;
}

void CChildProcess::Signal(int signal) { kill(m_pid, signal); }

bool CChildProcess::ReadSome(std::chrono::milliseconds timeout) {
    if (m_out < 0) return false;
    pollfd fd{m_out, POLLIN, 0};
    // On a timeout or an error nothing is read and the buffered lines stay as they are.
    if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(m_out, buffer, sizeof buffer);
    // At EOF the unfinished tail is kept as a last line, so output without a final newline is not
    // lost. m_out = -1 then tells the waiting loops that nothing more will come.
    if (count <= 0) {
        close(m_out);
        m_out = -1;
        if (!m_partial.empty()) m_lines.push_back(m_partial);
        m_partial.clear();
        return false;
    }
    for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] == '\n') {
            m_lines.push_back(m_partial);
            m_partial.clear();
        } else {
            m_partial += buffer[i];
        }
    }
    return true;
}

bool CChildProcess::WaitForLine(const std::string& part, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    size_t checked = 0;
    for (;;) {
        // `checked` starts at 0, so lines read before the call count too; later passes look only
        // at lines that are new.
        for (; checked < m_lines.size(); ++checked)
            if (m_lines[checked].find(part) != std::string::npos) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_out < 0) return false;
        ReadSome(left);
    }
}

bool CChildProcess::IsRunning() {
    if (m_ended) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_ended = true;
        // A death by signal is reported as 128 plus the signal, as shells do: SIGKILL (9) gives
        // 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int CChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (IsRunning()) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_ended = true;
            return -1;
        }
        // The output is read while waiting, so the program cannot block on a full pipe.
        ReadSome(std::chrono::milliseconds(20));
    }
    while (m_out >= 0) ReadSome(std::chrono::milliseconds(1000));
    return m_status;
}

const std::vector<std::string>& CChildProcess::Lines() { return m_lines; }

std::string BuiltProgram(const std::string& name) {
    const char* folder = std::getenv("TARVEX_TEST_BINARY_DIR");
    // Without TARVEX_TEST_BINARY_DIR the program is looked for in the current directory.
    return std::string(folder ? folder : ".") + "/" + name;
}
