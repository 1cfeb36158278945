#pragma once

#include "application/CTarvexApp.h"
#include "launch/CommandLine.h"

// Runs the program with its main window; returns the process exit status.
int RunWindow(int argc, char** argv, const CCommandLine& commandLine, const CStartOptions& options);
