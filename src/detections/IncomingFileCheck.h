#pragma once

#include <optional>
#include <string>

class CLog;

// When the last line of the file at `path` is cut short (a crash in the
// middle of a write), what the log says of it after the file's name: " ends
// with a cut line: it holds N whole lines and ...". Nothing when the file ends
// with a line end, is empty or cannot be read.
std::optional<std::string> CutLineNote(const std::string& path);

// At start-up: the latest incoming file of an earlier run in `logFolder`
// (named "Tarvex-YYYYMMDD-HHMMSS.dat", so that names sort by time), other
// than `current`, is noted in the log when its last line is cut. The file is
// only read: it is the record of that run, kept as it was left.
void NoteCutPreviousIncomingFile(const std::string& logFolder, const std::string& current,
                                 CLog& log);
