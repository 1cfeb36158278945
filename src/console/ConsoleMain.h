#pragma once

#include "application/CTarvexApp.h"
#include "launch/CommandLine.h"

// Runs the console mode; returns the process exit status.
int RunConsole(const CCommandLine& commandLine, const CStartOptions& options);
