#pragma once

#include "base/CFileDescriptor.h"

#include <sys/types.h>

#include <optional>
#include <string>

// The files of the data folder are never written through a symbolic link:
// Tarvex often runs as root, and a link planted in its data folder would
// otherwise let it overwrite or re-mode any file of the system. A link is
// read (it may name a configuration kept elsewhere) but a write puts a file
// of Tarvex's own in the link's place and leaves the file it named alone.

// What the symbolic link at `path` names; nothing when `path` is no link.
std::optional<std::string> SymbolicLinkTarget(const std::string& path);

// Opens `path` to append to it (and to read it: the incoming file is copied
// from when it is lost), creating it with `mode` (less the umask). A
// symbolic link found there is removed first, so that a new file takes its
// place; `replacedLink`, when given, tells whether that happened.
CFileDescriptor OpenForAppendNoFollow(const std::string& path, mode_t mode,
                                      bool* replacedLink = nullptr);

// Gives the regular file at `path` exactly `mode`, unless it is a symbolic
// link (the file it names is not ours to change) or is missing.
void SetModeNoFollow(const std::string& path, mode_t mode);
