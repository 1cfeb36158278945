#pragma once

#include "app/ConsoleCommandLine.h"
#include "core/CTarvexApp.h"

// Start options for a command line; for --demo, makes the fresh data folder
// (and a lock of its own, so a rehearsal never stands in a real run's way).
bool MakeStartOptions(const CCommandLine& commandLine, CStartOptions& options, std::string& error);

// Runs the console mode; returns the process exit status.
int RunConsole(const CCommandLine& commandLine, const CStartOptions& options);
