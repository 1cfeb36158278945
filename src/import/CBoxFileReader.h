#pragma once

#include "base/CFileDescriptor.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reads a box file line by line through one fixed buffer: a file of millions
// of lines is never held in memory, and no line costs an allocation.
//
// A line is what lies before a line feed (the last line of a file may lack
// one). A box writes lines of at most kMaxLine characters; a longer line is
// handed out once, cut to its first kMaxLine characters and flagged, so that
// its tail can never be read as a line of its own.
class CBoxFileReader final {
public:
    static constexpr size_t kMaxLine = 511;

    CBoxFileReader();

    // False when the file cannot be opened for reading.
    bool Open(const std::string& path);

    // The next line, without its line feed; valid until the next call. False
    // at the end of the file, or when reading failed (see Failed()).
    bool Next(std::string_view& line, bool& overlong);

    bool Failed() const { return m_failed; }

private:
    // Reads more after the bytes not yet handed out; false at end or failure.
    bool Fill();

    CFileDescriptor m_file;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
    bool m_failed = false;
    // The head of an overlong line, kept while its tail is skipped.
    char m_head[kMaxLine];
};
