#include "console/CConsoleFtpCommands.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CLog.h"
#include "console/ConsoleHost.h"
#include "ftp/CFtpDownloadModel.h"
#include "ftp/CFtpServerEditor.h"
#include "ftp/CFtpServerFile.h"

namespace {

constexpr const char* kUsage =
    "Usage: ftp list | ftp add LABEL SITE USER PASSWORD [DIRECTORY] | ftp remove LABEL | "
    "ftp files LABEL | ftp download LABEL FILE [FOLDER]";

}  // namespace

CConsoleFtpCommands::CConsoleFtpCommands(CTarvexCore& core, CConsoleHost& host,
                                         std::function<void(const std::string&)> execute)
    : m_core(core), m_host(host), m_execute(std::move(execute)) {}

CConsoleFtpCommands::~CConsoleFtpCommands() = default;

std::vector<std::string> CConsoleFtpCommands::SplitQuotedWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            const size_t end = close == std::string::npos ? line.size() : close;
            word = line.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string CConsoleFtpCommands::ServerFile() const {
    return m_core.App().Folders().FtpServerListPath();
}

void CConsoleFtpCommands::Refuse(const std::string& text) { m_host.PrintLine("[Error] ", text); }

bool CConsoleFtpCommands::Defer(const std::string& line) {
    if (!m_model && (m_waiting.empty() || m_resuming)) return false;
    m_waiting.push_back(line);
    return true;
}

void CConsoleFtpCommands::CutShortAtExit() {
    if (m_model) m_model->CutShortAtExit();
    if (!m_waiting.empty())
        m_core.App().Log().Log(0, "## " + std::to_string(m_waiting.size()) +
                                      " command(s) waiting for FTP dropped at exit");
    m_waiting.clear();
}

void CConsoleFtpCommands::Execute(const std::string& line) {
    const std::vector<std::string> words = SplitQuotedWords(line);
    const std::string what = words.size() >= 2 ? words[1] : "";
    if (what == "list" && words.size() == 2) {
        List();
    } else if (what == "add") {
        Add(words);
    } else if (what == "remove") {
        Remove(words);
    } else if (what == "files" && words.size() == 3) {
        StartListing(words[2], "", "");
    } else if (what == "download" && (words.size() == 4 || words.size() == 5)) {
        StartListing(words[2], words[3], words.size() == 5 ? words[4] : "");
    } else {
        Refuse(kUsage);
    }
}

void CConsoleFtpCommands::List() {
    CFtpServerList servers;
    std::string error;
    CFtpServerFile::Load(ServerFile(), servers, error, &m_core.App().Log());
    // Never the password.
    for (const CFtpServer& server : servers)
        m_host.PrintLine("[Ftp] ", server.label + "\t" + server.site + "\t" + server.user + "\t" +
                                       server.directory);
}

void CConsoleFtpCommands::Add(const std::vector<std::string>& words) {
    if (words.size() < 6 || words.size() > 7) {
        Refuse("Usage: ftp add LABEL SITE USER PASSWORD [DIRECTORY]");
        return;
    }
    CFtpServerEditor editor(ServerFile(), {}, &m_core.App().Log());
    const int row = editor.FindRow(TrimBlanks(words[2]));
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
    if (!editor.Validate(refusal)) {
        m_core.App().Host().ShowMessage(refusal.message, CHost::EIcon::Exclamation);
        return;
    }
    editor.Accept();
}

void CConsoleFtpCommands::Remove(const std::vector<std::string>& words) {
    if (words.size() != 3) {
        Refuse("Usage: ftp remove LABEL");
        return;
    }
    CFtpServerEditor editor(ServerFile(), {}, &m_core.App().Log());
    const int row = editor.FindRow(words[2]);
    if (row < 0) {
        Refuse("No FTP server labelled " + words[2]);
        return;
    }
    editor.Select(row);
    editor.Remove();
    editor.Accept();
}

void CConsoleFtpCommands::StartListing(const std::string& label, const std::string& file,
                                       const std::string& folder) {
    m_model = std::make_unique<CFtpDownloadModel>(m_core.App().FtpDownloadEnvironment());
    m_model->Open();
    const int server = m_model->FindServer(label);
    if (server < 0) {
        m_model.reset();
        Refuse("No FTP server labelled " + label);
        return;
    }
    m_model->onRowsChanged = [this, file, folder] {
        if (!m_model->IsListing()) ListingDone(file, folder);
    };
    m_model->onDownloadEnded = [this](CFtpDownloadModel::EOutcome outcome) {
        DownloadEnded(outcome == CFtpDownloadModel::EOutcome::Close);
    };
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
        Refuse("No file " + file + " listed on " +
               m_model->Servers()[m_model->SelectedServer()].label);
        Finish();
        return;
    }
    if (!folder.empty()) m_model->SetFolder(folder);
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
    if (close && !m_model->Result().empty()) m_host.PrintLine("[Downloaded] ", m_model->Result());
    Finish();
}

void CConsoleFtpCommands::Finish() {
    // The model's own call is still on the stack: it goes once that returns.
    m_host.Post([this] {
        m_model.reset();
        Resume();
    });
}

// One waiting line per posted task, so that a `quit` among them ends the
// host's loop before the lines after it.
void CConsoleFtpCommands::Resume() {
    if (m_model || m_waiting.empty()) return;
    const std::string line = m_waiting.front();
    m_waiting.pop_front();
    m_resuming = true;
    m_execute(line);
    m_resuming = false;
    if (!m_model && !m_waiting.empty()) m_host.Post([this] { Resume(); });
}
