#pragma once

#include <functional>
#include <string>

// What became of a command given to a box thread.
struct CBoxReply {
    bool sent = false;
    // Why it was not sent (the operator text of the failed send).
    std::string error;
    // The awaited response came.
    bool answered = false;
    // The line that ended the wait, if a line did.
    std::string response;
};

// A command for a box thread, which alone reads and writes its box: sent
// between two reads, then its response awaited there, and the outcome posted
// back to the window thread.
struct CBoxRequest {
    // `code` for a command given whole in `argument` (the box menu's).
    static constexpr int kRaw = -1;

    // A BoxCommand, or kRaw.
    int code = kRaw;
    std::string argument;
    // SETTIME with the local clock as argument, timed to reach the box as the
    // second it names begins: the round trip measured first, the command
    // sent half of it before the computer's next whole second. Timed when it
    // goes out, for a request may wait behind another command's response.
    bool clockArgument = false;
    // Instead of a command: measure the box's clock offset (GETTIMEs around
    // a turn of its second), log it and keep it. `showClock`: logs the first
    // answer's "Date" line and the offset at level 0 ("Display boxes
    // clocks"); otherwise the offset is a routine check's.
    bool measureClock = false;
    bool showClock = false;
    // The response awaited, for at most `seconds` of empty waits; empty: none.
    std::string expected;
    int seconds = 0;
    // Runs on the window thread with the outcome; may be empty.
    std::function<void(const CBoxReply&)> onReply;
};
