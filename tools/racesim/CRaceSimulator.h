#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The race-management software on loopback, for tests, benchmarks and the
// demo: a TCP server that reads "\r\n"-ended commands and answers each with
// one "\n"-ended line. It knows a small field of runners and keeps their pass
// counts per detector; it misbehaves on request. One connection at a time;
// one serving thread; every public member may be called from any thread.
class CRaceSimulator final {
public:
    // The layout of the results it sends for AddKepClock.
    enum class ELayout { Tq04, Tq05, Tq06, Res1 };

    struct CRunner {
        int bib = 0;
        std::string lastName;
        std::string firstName;
        std::string sex;          // "M", "F"
        std::string category;     // "Veteran 1"
        std::string subCategory;  // "V1"
        std::string team;
    };

    struct COptions {
        int port = 0;  // 0: any free port
        ELayout layout = ELayout::Tq04;
        // Answer to GetVersion(): "NFO:27 a,b,c,d".
        std::string version = "4,5,2,1";
        std::vector<CRunner> runners;
        // Status of a result for a bib it does not know (-5: unknown runner).
        int unknownBibStatus = -5;
        // Every whole line received is appended to this file as it comes,
        // without its line end, each ended by "\n"; empty: none. Written
        // before the line is answered, so that whoever holds an answer knows
        // the line is in the file even if the simulator is killed then.
        std::string recordPath;
    };

    explicit CRaceSimulator(COptions options);
    ~CRaceSimulator();
    CRaceSimulator(const CRaceSimulator&) = delete;
    CRaceSimulator& operator=(const CRaceSimulator&) = delete;

    bool Start(std::string& error);
    void Stop();
    int Port() const;

    // Reads runners from a text file, one per line, fields separated by ';':
    // bib;last name;first name;sex;category;sub-category;team. False when the
    // file cannot be read.
    static bool LoadRunners(const std::string& path, std::vector<CRunner>& runners);
    // A plausible field of `count` runners with bibs from `firstBib`.
    static std::vector<CRunner> MakeRunners(int count, int firstBib);

    // Misbehaviour.
    // Sends these bytes now, as they are (ERR lines, garbage, half answers).
    void SendRaw(const std::string& bytes);
    // Answers go out one byte per send (split over TCP segments).
    void SetSplitAnswers(bool split);
    // The status of the next results instead of the computed one (0: off).
    void ForceStatus(int status);
    // Stops reading its socket (the peer's sends then fill up).
    void SetReading(bool reading);
    // Stops reading for `duration`, then reads again (a race software that
    // hangs for a while). A later call or SetReading() replaces it.
    void PauseReading(std::chrono::milliseconds duration);
    // Closes the current connection now.
    void DropConnection();
    // Commands are read but not answered.
    void SetSilent(bool silent);

    bool IsConnected() const;
    int ConnectionCount() const;
    // Every command received whole, without its "\r\n", in order (kept only
    // while `recordCommands` is on; counted always).
    std::vector<std::string> ReceivedCommands() const;
    int64_t CommandCount() const;
    // Commands received that were not well formed (a known name, balanced
    // parentheses, AddKepClock with its five tab-separated fields).
    int64_t MalformedCount() const;
    // Answers thrown away because the client did not read them: unsent
    // answers are kept up to 16 MB, and beyond that the oldest ones go.
    int64_t DroppedAnswers() const;
    void SetRecordCommands(bool record);

    template <class TPredicate>
    bool WaitFor(TPredicate predicate, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    class CImpl;
    std::unique_ptr<CImpl> m_impl;
};
