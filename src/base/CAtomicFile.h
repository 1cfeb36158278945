#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Replaces a file's whole content so that a crash, a kill or a power cut at any
// moment leaves either the complete old file or the complete new one, never a
// truncated mix: the new content goes to a temporary file in the same folder,
// is flushed to disk, and is renamed over the target.
//
// Every configuration-like file the program saves goes through here.
class CAtomicFile final {
public:
    CAtomicFile() = delete;

    // Writes `content` as the new content of `path`. A file that does not exist
    // yet is created with `newFileMode` (less the umask), so callers pass 0600
    // for files that may hold secrets; an existing file keeps its mode (and,
    // when we are allowed to, its owner). A symbolic link at `path` is
    // replaced by the new file, as a file that did not exist; the file it
    // named is left as it was.
    //
    // On failure (folder missing or not writable, disk full, file-size limit,
    // existing file not writable) the original file is left as it was, the
    // temporary file is removed, false is returned and `error`, when given,
    // receives the reason.
    static bool Replace(const std::string& path, std::string_view content, mode_t newFileMode,
                        std::string* error = nullptr);

    // As Replace(), but the file ends with exactly `mode` whether it existed
    // or not: for files that hold secrets, which must not stay readable by
    // others because an older copy was.
    static bool ReplaceWithMode(const std::string& path, std::string_view content, mode_t mode,
                                std::string* error = nullptr);

private:
    static bool Write(const std::string& path, std::string_view content, mode_t mode,
                      bool forceMode, std::string* error);
};
