#pragma once

#include "base/CFileDescriptor.h"

#include <sys/types.h>

#include <string>
#include <string_view>

// Replaces a file's whole content so that a crash, a kill or a power cut at any
// moment leaves either the complete old file or the complete new one, never a
// truncated mix: the new content goes to a temporary file in the same folder,
// created anew (never opened through a symbolic link), and is renamed over the
// target once complete.
//
// Every file the program writes whole goes through here: the configuration
// and the server list (flushed to disk before the rename), and the exports and
// downloads, which skip that flush (see EFlush).
class CAtomicFile final {
public:
    // The mode the file ends with: an existing file keeps its own (and, when
    // we are allowed to, its owner), a new one takes the caller's less the
    // umask; or exactly the caller's mode whatever was there, for files that
    // hold secrets and must not stay readable by others because an older copy
    // was.
    enum class EMode { KeepExisting, Exactly };
    // ToDisk waits for the disk (fsync) before the rename and syncs the folder
    // after it, so the new content survives a power cut. Skip still never
    // shows a reader half a file, but a power cut may leave the old content:
    // for files made again at every export, tens at a time, or a download
    // that can be fetched again, where waiting for the disk at each would
    // hold the work for nothing.
    enum class EFlush { ToDisk, Skip };

    // Begins replacing `path`: opens a temporary file beside it. A symbolic
    // link at `path` will be replaced by the new file, as a file that did not
    // exist; the file it named is left as it was. IsOpen() tells whether this
    // worked: not when `path` is a folder or another special file, a file its
    // owner made read-only, or in a folder that is missing or not writable.
    CAtomicFile(const std::string& path, mode_t newFileMode, EMode mode = EMode::KeepExisting,
                EFlush flush = EFlush::ToDisk);
    // Removes the temporary file unless Commit() renamed it into place.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    bool IsOpen() const { return m_fd.IsOpen(); }
    // The temporary file's descriptor, for a writer of its own (a zip
    // library, a download); -1 when not open.
    int Fd() const { return m_fd.Get(); }

    // Appends `content`; false on the first failure, which stays.
    bool Write(std::string_view content);
    // Flushes as EFlush says, closes and renames the temporary file over the
    // path. False, with the original file as it was, when anything before
    // failed or this does.
    bool Commit();

    // After a failure: the errno of the step that failed, and the reason as
    // "<what> <file>: <strerror>" ("cannot write /data/x: No space left on
    // device").
    int Errno() const { return m_errno; }
    const std::string& Error() const { return m_error; }

    // Writes `content` as the new content of `path` in one call; on failure
    // the original file is left as it was, the temporary file is removed,
    // false is returned and `error`, when given, receives the reason.
    static bool Replace(const std::string& path, std::string_view content, mode_t newFileMode,
                        std::string* error = nullptr, EFlush flush = EFlush::ToDisk);
    // As Replace(), with EMode::Exactly.
    static bool ReplaceWithMode(const std::string& path, std::string_view content, mode_t mode,
                                std::string* error = nullptr);

private:
    bool Fail(const std::string& what, const std::string& file, int err);

    std::string m_path;
    std::string m_tempPath;
    CFileDescriptor m_fd;
    EFlush m_flush;
    bool m_committed = false;
    int m_errno = 0;
    std::string m_error;
};
