#pragma once

#include "base/CFileDescriptor.h"
#include "base/NoFollowFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Opens a file of "\n"-ended lines that a simulator appends to across its
// restarts (what it sent, what it received). A soak kills simulators with
// SIGKILL, which may stop a write between two pages: a last line without its
// line end is such a cut write, and it is cut off here, so that the file
// holds whole lines only and the next line written starts on its own. Never
// written through a symbolic link. False with the reason (strerror()'s text)
// on failure.
inline bool OpenLineFile(const std::string& path, CFileDescriptor& file, std::string& error) {
    file = OpenForAppendNoFollow(path, 0644);
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0) {
        error = std::strerror(errno);
        file.Close();
        return false;
    }
    // Back from the end to the last line end, a block at a time.
    off_t end = info.st_size;
    char block[4096];
    while (end > 0) {
        const off_t from = end > static_cast<off_t>(sizeof block) ? end - sizeof block : 0;
        const ssize_t n = ::pread(file.Get(), block, static_cast<size_t>(end - from), from);
        if (n != end - from) {
            error = std::strerror(n < 0 ? errno : EIO);
            file.Close();
            return false;
        }
        const void* last = ::memrchr(block, '\n', static_cast<size_t>(n));
        if (last != nullptr) {
            end = from + (static_cast<const char*>(last) - block) + 1;
            break;
        }
        end = from;
    }
    if (end != info.st_size && ::ftruncate(file.Get(), end) != 0) {
        error = std::strerror(errno);
        file.Close();
        return false;
    }
    return true;
}
