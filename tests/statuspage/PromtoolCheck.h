#pragma once

#include "support/CTempDir.h"

#include <sys/wait.h>

#include <cstdlib>
#include <string>

// Prometheus' own checker on a metrics document, lint included (HELP and
// TYPE for every family, counters ending in _total, base units): its exit
// status, and what it printed in `output`.
inline int PromtoolCheck(const std::string& text, std::string& output) {
    CTempDir dir;
    WriteWholeFile(dir.File("metrics.txt"), text);
    const std::string command = "promtool check metrics < '" + dir.File("metrics.txt") + "' > '" +
                                dir.File("out") + "' 2>&1";
    const int status = std::system(command.c_str());
    output = ReadWholeFile(dir.File("out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
