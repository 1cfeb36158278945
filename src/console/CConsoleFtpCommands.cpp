/*
 * Runs the console's ftp commands. list, add and remove work at once on the server list file,
 * through CFtpServerFile and CFtpServerEditor. files and download are asynchronous and go through
 * a CFtpDownloadModel held in m_model. StartListing opens the model, installs its callbacks and
 * begins a console wait. When the listing ends, ListingDone either prints the files or starts the
 * download, and DownloadEnded reports the result. Both end in Finish, which posts the model's
 * destruction and the end of the wait to run after the current callback returns.
 */
#include "console/CConsoleFtpCommands.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CLog.h"
#include "base/Text.h"
#include "console/CConsoleWaitRule.h"
#include "console/ConsoleCommands.h"
#include "console/ConsoleHost.h"
#include "console/ConsoleLine.h"
#include "ftp/CFtpDownloadModel.h"
#include "ftp/CFtpServerEditor.h"
#include "ftp/CFtpServerFile.h"

namespace {

constexpr const char* kUsage =
    "Usage: ftp list | ftp add LABEL SITE USER PASSWORD [DIRECTORY] | ftp remove LABEL | "
    "ftp files LABEL | ftp download LABEL FILE [FOLDER]";

}  // namespace

// Only references are stored; the core, host and wait rule must outlive this object.
CConsoleFtpCommands::CConsoleFtpCommands(CTarvexCore& core, CConsoleHost& host,
                                         CConsoleWaitRule& waiting)
    : m_core(core), m_host(host), m_waiting(waiting) {}

CConsoleFtpCommands::~CConsoleFtpCommands() = default;

// The path is asked for on every command, so each command reads the current list file.
std::string CConsoleFtpCommands::ServerFile() const {
    return m_core.App().Folders().FtpServerListPath();
}

// Does nothing when no listing or download is in progress.
void CConsoleFtpCommands::CutShortAtExit() {
    if (m_model) m_model->CutShortAtExit();
}

// The rows are static, so each lambda reaches the instance through console.Ftp().
std::span<const CConsoleCommand> CConsoleFtpCommands::Rows() {
    // The rows of every form but add and remove answer with the usage of all.
    static constexpr CConsoleCommand kRows[] = {
        {.synopsis = "ftp list",
         .meaning = "list the FTP servers",
         .usage = kUsage,
         .subverb = "list",
         .minWords = 2,
         .maxWords = 2,
         .run =
             [](CConsoleCommands& console, const CConsoleLine&) {
                 console.Ftp().List();
                 return true;
             }},
        {.synopsis = "ftp add LABEL SITE USER PASSWORD [DIRECTORY]",
         .meaning = "add an FTP server, or update LABEL",
         .usage = "Usage: ftp add LABEL SITE USER PASSWORD [DIRECTORY]",
         .subverb = "add",
         .minWords = 6,
         .maxWords = 7,
         .run =
             [](CConsoleCommands& console, const CConsoleLine& line) {
                 console.Ftp().Add(line.Words());
                 return true;
             }},
        {.synopsis = "ftp remove LABEL",
         .meaning = "remove an FTP server",
         .usage = "Usage: ftp remove LABEL",
         .subverb = "remove",
         .minWords = 3,
         .maxWords = 3,
         .run =
             [](CConsoleCommands& console, const CConsoleLine& line) {
                 console.Ftp().Remove(line.Words());
                 return true;
             }},
        {.synopsis = "ftp files LABEL",
         .meaning = "list the box files on that server",
         .usage = kUsage,
         .subverb = "files",
         .minWords = 3,
         .maxWords = 3,
         .run =
             [](CConsoleCommands& console, const CConsoleLine& line) {
                 // An empty file name means list only: ListingDone prints the rows instead of
                 // downloading.
                 console.Ftp().StartListing(line.Words()[2], "", "");
                 return true;
             }},
        {.synopsis = "ftp download LABEL FILE [FOLDER]",
         .meaning = "download a box file",
         .usage = kUsage,
         .subverb = "download",
         .minWords = 4,
         .maxWords = 5,
         .run =
             [](CConsoleCommands& console, const CConsoleLine& line) {
                 const CWords& words = line.Words();
                 // An empty folder leaves the model's own download folder, since SetFolder is then
                 // not called.
                 console.Ftp().StartListing(words[2], words[3], words.size() == 5 ? words[4] : "");
                 return true;
             }},
    };
    return kRows;
}

void CConsoleFtpCommands::List() {
    CFtpServerList servers;
    std::string error;
    // The load's error text is not printed here; whatever servers were read are listed.
    CFtpServerFile::Load(ServerFile(), servers, error, &m_core.App().Log());
    // Never the password.
    for (const CFtpServer& server : servers)
        m_host.PrintLine("[Ftp] ", server.label + "\t" + server.site + "\t" + server.user + "\t" +
                                       server.directory);
}

void CConsoleFtpCommands::Add(const CWords& words) {
    CFtpServerEditor editor(ServerFile(), {}, &m_core.App().Log());
    // The label is trimmed for the lookup, so a stored label is found even if the typed one has
    // surrounding spaces. A match is updated in place; otherwise a new row is added.
    const int row = editor.FindRow(std::string(Trim(words[2])));
    if (row >= 0) {
        editor.Select(row);
        editor.Update();
    } else {
        editor.Add();
    }
    editor.SetField(CFtpServerEditor::kLabel, words[2]);
    editor.SetField(CFtpServerEditor::kSite, words[3]);
    editor.SetField(CFtpServerEditor::kUser, words[4]);
    editor.SetField(CFtpServerEditor::kPassword, words[5]);
    editor.SetField(CFtpServerEditor::kDirectory, words.size() == 7 ? words[6] : "");
    CFtpServerEditor::CRefusal refusal;
    // On refusal the function returns before Accept, and the message goes to the application host
    // rather than the console.
    if (!editor.Validate(refusal)) {
        m_core.App().Host().ShowMessage(refusal.message, CHost::EIcon::Exclamation);
        return;
    }
    editor.Accept();
}

void CConsoleFtpCommands::Remove(const CWords& words) {
    CFtpServerEditor editor(ServerFile(), {}, &m_core.App().Log());
    // The label is matched as typed, without the trimming Add applies.
    const int row = editor.FindRow(words[2]);
    if (row < 0) {
        m_host.Refuse("No FTP server labelled " + words[2]);
        return;
    }
    editor.Select(row);
    editor.Remove();
    editor.Accept();
}

void CConsoleFtpCommands::StartListing(const std::string& label, const std::string& file,
                                       const std::string& folder) {
    // A new model replaces any earlier one held here.
    m_model = std::make_unique<CFtpDownloadModel>(m_core.App().FtpDownloadEnvironment());
    m_model->Open();
    const int server = m_model->FindServer(label);
    if (server < 0) {
        // The model is dropped before Begin, so no wait was opened that would need ending.
        m_model.reset();
        m_host.Refuse("No FTP server labelled " + label);
        return;
    }
    // Fires on every change of rows. The handler acts only once the listing has finished, and it
    // takes its own copies of file and folder.
    m_model->onRowsChanged = [this, file, folder] {
        if (!m_model->IsListing()) ListingDone(file, folder);
    };
    m_model->onDownloadEnded = [this](CFtpDownloadModel::EOutcome outcome) {
        DownloadEnded(outcome == CFtpDownloadModel::EOutcome::Close);
    };
    // The wait opens before SelectServer so that it is already in place if a callback leads to
    // Finish.
    m_waiting.Begin("FTP");
    m_model->SelectServer(server);
}

void CConsoleFtpCommands::ListingDone(const std::string& file, const std::string& folder) {
    if (file.empty()) {
        for (const CFtpDownloadModel::CRow& row : m_model->Rows())
            m_host.PrintLine("[Files] ", row.text);
        Finish();
        return;
    }
    const int row = m_model->FindFileRow(file);
    if (row < 0) {
        // The label is read back from the model's selected server.
        m_host.Refuse("No file " + file + " listed on " +
                      m_model->Servers()[m_model->SelectedServer()].label);
        Finish();
        return;
    }
    if (!folder.empty()) m_model->SetFolder(folder);
    // Running waits for onDownloadEnded. Close has already finished and reports its result. Stay
    // ends without printing a result.
    switch (m_model->Download(row)) {
        case CFtpDownloadModel::EOutcome::Running:
            return;
        case CFtpDownloadModel::EOutcome::Close:
            DownloadEnded(true);
            return;
        case CFtpDownloadModel::EOutcome::Stay:
            Finish();
            return;
    }
}

void CConsoleFtpCommands::DownloadEnded(bool close) {
    // A result is printed only for a download that ended with Close and left result text.
    if (close && !m_model->Result().empty()) m_host.PrintLine("[Downloaded] ", m_model->Result());
    Finish();
}

void CConsoleFtpCommands::Finish() {
    // The model's own call is still on the stack: it goes once that returns.
    m_host.Post([this] {
        m_model.reset();
        m_waiting.End();
    });
}
