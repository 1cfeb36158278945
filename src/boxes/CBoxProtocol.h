#pragma once

#include <chrono>
#include <string>
#include <string_view>

class CDetectionSink;
class CIpicoBox;
class CLog;
struct CSettings;

// The commands the program sends to a Macsha box, by code.
enum class BoxCommand : int { SetTime = 0, GetTime = 1, PushTags = 2, Start = 3, Stop = 4 };

// What a line from a box is.
enum class BoxLineKind : int {
    Rejected = -1,
    Detection = 0,
    SetTime = 1,
    GetTime = 2,
    Start = 3,
    Stop = 4,
    PushTags = 5,
    SetBounce = 6,
};

// The Macsha box text protocol: sending commands, classifying the lines a box
// sends, waiting for a command's response, initialising a box and handling
// the responses that the box thread reads.
class CBoxProtocol final {
public:
    // Why a command could not be sent to a box whose link is not open.
    static constexpr const char* kNotConnected = "Connexion non ouverte";

    // `sink` takes the detection lines read during a response wait.
    CBoxProtocol(CLog& log, const CSettings& settings, CDetectionSink& sink)
        : m_log(log), m_settings(settings), m_sink(sink) {}

    // Sends the command `code` (an int so that a bad code can be refused with
    // "Unknown command code: %d") with its argument, ended by "\r\n". True when
    // every byte went out; otherwise `error` holds the operator text.
    bool SendCommand(CIpicoBox& box, int code, std::string_view argument, std::string& error);
    // The same for a command given whole (the box menu).
    bool SendRawCommand(CIpicoBox& box, std::string_view command, std::string& error);

    // Trims the line, logs it ("<<-<< %s", level 100) and classifies it. True
    // for a recognised line, with the trimmed line in `response`. A rejected
    // line is reported by whoever read it (HandleResponse, a response wait).
    bool ParseBoxLine(std::string_view line, std::string& response, BoxLineKind& kind);

    // Reads the box until its response to `expected` comes, for at most
    // `seconds` of empty waits. Detection lines that arrive meanwhile are
    // recorded like any other; any other line ends the wait with false, and so
    // do a stop request of the box and a link that is lost. True for the
    // expected response, whose line goes to `text`. Only the box's own thread
    // may call it: it reads the box.
    bool WaitForResponse(CIpicoBox& box, std::string_view expected, int seconds, std::string& text);

    enum class EInitialized {
        // The link could not be made.
        NotConnected,
        // The link was made, then lost before START and PUSHTAGS were through.
        LinkLost,
        // Connected and started, whatever the box answered.
        Started,
    };
    // Connects the box and starts it (START, then PUSHTAGS;true, each waited
    // for). Box thread only.
    EInitialized InitializeBox(CIpicoBox& box);

    // A response read by the box thread itself (no wait running), for the box
    // labelled `label` ("Box %d %s"): GetTime, SetTime and SetBounce are
    // logged; a rejected line logs ".. Unknown command: %s" and "+ %s :
    // Invalid input: %s", up to the box's share of invalid lines a second.
    void HandleResponse(const std::string& label, BoxLineKind kind, const std::string& response,
                        bool recognised);

private:
    void LogNoResponse(CIpicoBox& box, std::string_view expected, int seconds);
    // The "Date" line of a GetTime response; nothing for an unusable one.
    void LogBoxTime(const std::string& label, const std::string& response);

    CLog& m_log;
    const CSettings& m_settings;
    CDetectionSink& m_sink;
};

// A bounce time in seconds as the box protocol carries it ("SETBOUNCE;%d"):
// a number from 0 to the largest int.
enum class EBounceValue { Valid, NotANumber, OutOfRange };
inline constexpr const char* kBounceRangeText = "(0 to 2147483647 seconds)";
EBounceValue ParseBounceSeconds(std::string_view text, int& seconds);

// "5s", "1mn", "1h": seconds below a minute, whole minutes below an hour,
// else whole hours.
std::string FormatBounce(int seconds);
// The local date and time "%04d-%02d-%02d;%02d:%02d:%02d", SETTIME's argument.
std::string FormatBoxClock(std::chrono::system_clock::time_point now);
