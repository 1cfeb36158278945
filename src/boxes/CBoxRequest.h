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
    // The argument is the local clock as it is when the command goes out
    // (SETTIME): a request may wait behind another command's response.
    bool clockArgument = false;
    // The response awaited, for at most `seconds` of empty waits; empty: none.
    std::string expected;
    int seconds = 0;
    // Runs on the window thread with the outcome; may be empty.
    std::function<void(const CBoxReply&)> onReply;
};
