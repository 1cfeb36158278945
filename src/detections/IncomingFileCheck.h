#pragma once

#include <optional>
#include <string>

class CLog;

// The whole lines of the file at `path` when its last line is cut short (a
// crash in the middle of a write); nothing when it ends with a line end, is
// empty or cannot be read.
std::optional<long long> WholeLinesBeforeCutLine(const std::string& path);

// At start-up: the latest incoming file of an earlier run in `logFolder`
// (named "Tarvex-YYYYMMDD-HHMMSS.dat", so that names sort by time), other
// than `current`, is noted in the log when its last line is cut. The file is
// only read: it is the record of that run, kept as it was left.
void NoteCutPreviousIncomingFile(const std::string& logFolder, const std::string& current,
                                 CLog& log);
