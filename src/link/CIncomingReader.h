#pragma once

#include "base/CFileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Reads detections back from the incoming detection file and turns each line
// into its AddKepClock command, for a race software that fell behind: the
// file already holds every detection in order, so memory need not.
// One thread only (the link thread).
class CIncomingReader final {
public:
    // Where reading stands in one run of consecutive lines of one file.
    struct CCursor {
        std::shared_ptr<const std::string> path;
        // Where the line numbered `next` begins.
        int64_t offset = 0;
        int next = 0;
        // The last line of the run.
        int last = 0;
    };
    struct CResult {
        // Commands appended.
        int64_t commands = 0;
        // Lines of the run that the file does not hold (skipped).
        int64_t missing = 0;
        // The file ended before the run did: the rest is not on disk yet.
        bool waiting = false;
        // The file cannot be read: the rest of the run is lost to the reader.
        bool unreadable = false;
    };

    // Appends "\r\n"-ended commands for the lines `cursor.next` to
    // `cursor.last`, about `budget` bytes at most, and moves the cursor past
    // what it took.
    CResult Read(CCursor& cursor, size_t budget, std::string& out);

private:
    // Opens `path` unless it is the file open already.
    bool Open(const std::shared_ptr<const std::string>& path);
    // The file's bytes from `offset` on, holding at least one whole line
    // unless the file ends first; empty at its end; false when reading failed.
    bool Chunk(int64_t offset, std::string_view& chunk);

    std::shared_ptr<const std::string> m_path;
    CFileDescriptor m_file;
    // What the last read got, from m_bufferOffset: the file only grows, so
    // these bytes stay true, and the spans that follow one another in it
    // are read with one call.
    std::string m_buffer;
    int64_t m_bufferOffset = 0;
};
