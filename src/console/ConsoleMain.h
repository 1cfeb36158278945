#pragma once

#include "launch/CommandLine.h"
#include "application/CTarvexApp.h"

// Runs the console mode; returns the process exit status.
int RunConsole(const CCommandLine& commandLine, const CStartOptions& options);
