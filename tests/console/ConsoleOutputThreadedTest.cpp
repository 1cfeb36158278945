// Standard output that nobody reads for a while (a paused terminal, a stalled
// SSH session): the console neither blocks nor grows, drops only rows and
// says how many, and its shutdown does not wait for the reader for ever.
#include "console/ConsoleHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe whose reading end the test controls; the console writes into a FILE.
class CPipe {
public:
    CPipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        m_read = fds[0];
        m_out = ::fdopen(fds[1], "w");
    }
    ~CPipe() {
        StopReading();
        if (m_out) std::fclose(m_out);
        ::close(m_read);
    }
    std::FILE* Out() const { return m_out; }

    // Reads everything, on a thread of its own, until `last` has been read
    // or the writing end is closed.
    void StartReading(std::string last = {}) {
        m_reader = std::thread([this, last] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(m_read, buffer, sizeof buffer);
                if (n <= 0) return;
                m_text.append(buffer, static_cast<size_t>(n));
                if (!last.empty() && m_text.find(last) != std::string::npos) return;
            }
        });
    }
    void StopReading() {
        if (m_reader.joinable()) m_reader.join();
    }
    void CloseWriting() {
        std::fclose(m_out);
        m_out = nullptr;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = m_text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(m_text.substr(start, end - start));
        return lines;
    }

private:
    int m_read = -1;
    std::FILE* m_out = nullptr;
    std::thread m_reader;
    std::string m_text;
};

constexpr int kRows = 60000;  // some 2 MB: more than the pipe and the buffer hold

TEST(ConsoleOutputThreaded, AStalledReaderLosesRowsOnlyAndIsToldHowMany) {
    CPipe pipe;
    std::vector<std::string> expectedOthers;
    {
        CConsoleHost host(pipe.Out(), false);
        for (int i = 0; i < kRows; ++i) {
            host.PrintLine("[Detections] ", "row " + std::to_string(i) + std::string(20, '.'));
            if (i % 5000 == 0) {
                host.PrintLine("", "log " + std::to_string(i));
                host.PrintLine("[Message] ", "message " + std::to_string(i));
                expectedOthers.push_back("log " + std::to_string(i));
                expectedOthers.push_back("[Message] message " + std::to_string(i));
            }
        }
        // The window thread got here without anyone reading: memory is bounded.
        EXPECT_LE(host.BufferedOutputBytes(), CConsoleOutput::kMaxBufferedBytes + 4096);
        pipe.StartReading();
        host.PrintLine("[Error] ", "last");
        expectedOthers.push_back("[Error] last");
    }
    pipe.CloseWriting();
    pipe.StopReading();

    std::vector<std::string> others;
    long long shown = 0;
    long long dropped = 0;
    int previousRow = -1;
    for (const std::string& line : pipe.Lines()) {
        if (line.rfind("[Detections] row ", 0) == 0) {
            const int row = std::stoi(line.substr(17));
            EXPECT_GT(row, previousRow);  // in order, never twice
            previousRow = row;
            ++shown;
        } else if (line.rfind("[Dropped] ", 0) == 0) {
            ASSERT_TRUE(line.ends_with(" rows")) << line;
            dropped += std::stoll(line.substr(10));
        } else {
            others.push_back(line);
        }
    }
    EXPECT_EQ(others, expectedOthers);  // never a log line, message or error
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(shown + dropped, kRows);
}

TEST(ConsoleOutputThreaded, ShutdownGivesUpOnAReaderThatNeverComes) {
    CPipe pipe;
    const auto start = std::chrono::steady_clock::now();
    {
        CConsoleHost host(pipe.Out(), false);
        for (int i = 0; i < kRows; ++i) host.PrintLine("", "log line " + std::to_string(i));
        host.FinishOutput(std::chrono::milliseconds(200));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The writer let go still holds its lines: a late reader gets them all.
    pipe.StartReading("log line " + std::to_string(kRows - 1) + "\n");
    pipe.StopReading();
    const std::vector<std::string> lines = pipe.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(lines.back(), "log line " + std::to_string(kRows - 1));
}

}  // namespace
