#pragma once

#include <chrono>
#include <string>
#include <vector>

// A program started with pipes on its standard input and output, for tests
// that drive the real executable.
class CChildProcess {
public:
    // Starts `argv[0]` with extra environment entries "NAME=value".
    CChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    void Write(const std::string& text);
    void CloseInput();
    void Signal(int signal);
    // Reads output until a line containing `part` arrives; false after `timeout`.
    bool WaitForLine(const std::string& part,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit status, or -1 when the program has not ended within `timeout`
    // (it is then killed).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True while the program runs.
    bool IsRunning();
    // Every line read so far, and everything still to come once it has ended.
    const std::vector<std::string>& Lines();

private:
    bool ReadSome(std::chrono::milliseconds timeout);

    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_status = -1;
    bool m_ended = false;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

// The folder of the built program, given to the tests by the build.
std::string BuiltProgram(const std::string& name);
