#pragma once

#include "app/ConsoleCommandLine.h"
#include "core/CTarvexApp.h"

// Runs the program with its main window; returns the process exit status.
int RunWindow(int argc, char** argv, const CCommandLine& commandLine,
              const CStartOptions& options);
