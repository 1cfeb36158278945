/*
 * Runs one console input line. The line is split into words and offered first to the wait rule; if
 * the rule does not take it, it is looked up in the command table and run through its row's
 * lambda. Refusals are printed as "[Error] " lines. The rows for page, help and quit live here and
 * act through the accessors of CConsoleCommands, and Quit() orders the shutdown.
 */
#include "console/ConsoleCommands.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CLog.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleInput.h"
#include "console/ConsoleLine.h"

namespace {

using CWords = std::vector<std::string>;

// Prints every row of the command table as a "[Help] " line: the synopsis, a tab, then its
// meaning.
void PrintHelp(CConsoleHost& host) {
    for (const CConsoleCommand& command : ConsoleCommandTable())
        host.PrintLine("[Help] ",
                       std::string(command.synopsis) + "\t" + std::string(command.meaning));
}

// Each run here returns true, so Execute refuses these rows only when the word count is outside
// their limits.
constexpr CConsoleCommand kSessionRows[] = {
    {.synopsis = "page",
     .meaning = "print the address of the live status page",
     .usage = "Usage: page",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             const std::string page = console.Core().StatusPageAddress();
             // An empty address prints "off".
             console.Host().PrintLine("[Page] ", page.empty() ? "off" : page);
             return true;
         }},
    {.synopsis = "help",
     .meaning = "print this list",
     .usage = "Usage: help",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             PrintHelp(console.Host());
             return true;
         }},
    {.synopsis = "quit",
     .meaning = "exit",
     .usage = "Usage: quit",
     .run =
         [](CConsoleCommands& console, const CConsoleLine&) {
             console.Quit();
             return true;
         }},
};

}  // namespace

std::span<const CConsoleCommand> CConsoleCommands::SessionRows() { return kSessionRows; }

void CConsoleCommands::RefuseOverlongLine(size_t length) {
    m_host.Refuse("Line of " + std::to_string(length) + " bytes refused (at most " +
                  std::to_string(CConsoleInput::kMaxLineLength) + ")");
}

void CConsoleCommands::Execute(const std::string& text) {
    const CConsoleLine line(text);
    const CWords& words = line.Words();
    // An empty line, or one of blanks only, does nothing.
    if (words.empty()) return;
    // A line the wait rule takes is neither looked up nor refused here. The rule was built with a
    // callback into Execute, so a deferred line comes back through this method later.
    if (m_waiting.Defer(text, words)) return;
    const CConsoleCommand* command = FindConsoleCommand(words);
    // The word counts are checked before run, so a row never sees fewer or more words than its
    // limits. A run that returns false also prints the row's usage.
    if (!command)
        m_host.Refuse("Unknown command: " + line.Trimmed() + " (type help)");
    else if (words.size() < command->minWords || words.size() > command->maxWords ||
             !command->run(*this, line))
        m_host.Refuse(std::string(command->usage));
}

void CConsoleCommands::Quit() {
    // A second call, such as a stop signal after quit, does nothing.
    if (m_quitting) return;
    m_quitting = true;
    m_ftp.CutShortAtExit();
    m_waiting.DropAtExit(m_core.App().Log());
    // The host's loop is ended last, after the FTP work, the waiting lines and the core's exit
    // have been dealt with on this thread.
    m_core.Exit(/*ctrlHeld=*/true);
    m_host.Quit();
}
