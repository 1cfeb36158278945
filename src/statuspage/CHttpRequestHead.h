#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the status page needs of one HTTP/1.x request head (RFC 9112): the
// request line and the few headers that decide the answer.
struct CHttpRequestHead {
    std::string method;
    std::string path;  // the target without its query
    std::string host;  // the Host header's value, blanks trimmed; empty when absent
    // HTTP/1.1 without "Connection: close": the client may send another
    // request on the same connection.
    bool keepAlive = false;
    // A body follows (Content-Length above 0, or Transfer-Encoding): the page
    // reads none, so the connection ends after the answer.
    bool hasBody = false;
};

// The length of the head at the start of `input`, blank line included;
// 0 while it is not complete. `scanned`: how many bytes of `input` an
// earlier call has already looked through.
size_t HttpHeadLength(std::string_view input, size_t scanned = 0);

// Reads a complete head. False when it is not a well-formed HTTP/1.0 or 1.1
// request head, holds a control character (a bare CR, a NUL...) or names
// its host twice (RFC 9112, 3.2).
bool ParseHttpRequestHead(std::string_view head, CHttpRequestHead& request);
