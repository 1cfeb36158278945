#pragma once

#include <string>
#include <vector>

// Packs files into one zip archive with zlib's minizip: each member under its
// own file name, deflated at the default level and dated by its file's
// last-write time (local time, the zip format's DOS date).
//
// The archive is written under a temporary name beside it and renamed once it
// is complete, so an upload or a reader never takes a half archive, and an
// archive already there stays until the new one replaces it whole.
namespace ZipPacker {

// False, with the reason in `error`, when any file cannot be read or the
// archive cannot be written; nothing is then left under `archive`'s name
// beyond what was there before.
bool Pack(const std::vector<std::string>& files, const std::string& archive, std::string& error);

}  // namespace ZipPacker
