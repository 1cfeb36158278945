/*
 * Holds the dialog's rows, loaded from the server file, and turns its buttons into changes to
 * rows, selection, editing mode and shown fields. Outside editing mode, ShowSelection keeps
 * m_fields equal to the selected row. In editing mode m_fields holds what is typed, and Select and
 * Remove leave it alone. Add and Update enter editing mode, Validate and CancelUpdate leave it,
 * and only Accept writes the file.
 */
#include "ftp/CFtpServerEditor.h"

#include "base/Text.h"
#include "ftp/CFtpServerFile.h"
#include "ftp/CFtpSite.h"

CFtpServerEditor::CFtpServerEditor(std::string serverFile,
                                   const std::vector<std::string>& chosenLabels, CLog* log)
    : m_serverFile(std::move(serverFile)) {
    CFtpServerList servers;
    std::string error;
    // The return value and error text are not used: a file that cannot be read gives no rows.
    CFtpServerFile::Load(m_serverFile, servers, error, log);
    for (CFtpServer& server : servers) m_rows.push_back(CRow{std::move(server), false});
    // With duplicate labels only the first row gets checked; a label without a row is passed over.
    for (const std::string& label : chosenLabels)
        if (const int row = FindRow(label); row >= 0) m_rows[row].checked = true;
}

int CFtpServerEditor::FindRow(const std::string& label) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].server.label == label) return static_cast<int>(i);
    return -1;
}

void CFtpServerEditor::ShowSelection() {
    if (m_selected < 0) {
        m_fields = {};
        return;
    }
    const CFtpServer& server = m_rows[m_selected].server;
    m_fields = {server.label, server.site, server.user, server.password, server.directory};
}

void CFtpServerEditor::Select(int row) {
    // An out-of-range row, such as 5 with 3 rows, means no selection.
    m_selected = row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
    if (!m_editing) ShowSelection();
}

void CFtpServerEditor::SetChecked(int row, bool checked) {
    if (row >= 0 && row < static_cast<int>(m_rows.size())) m_rows[row].checked = checked;
}

void CFtpServerEditor::Add() {
    m_selected = -1;
    m_fields = {};
    m_editing = true;
}

bool CFtpServerEditor::Update() {
    if (m_selected < 0) return false;
    ShowSelection();
    m_editing = true;
    return true;
}

bool CFtpServerEditor::Validate(CRefusal& refusal) {
    CFields trimmed;
    // The trimmed values are both checked and stored, so " x " is saved as "x".
    for (int i = 0; i < kFieldCount; ++i) trimmed[i] = Trim(m_fields[i]);
    // When several fields are wrong, this order decides which one is reported: with label and site
    // both empty, the cursor goes to the label.
    static const std::array<std::pair<EField, const char*>, 5> kOrder = {{
        {kLabel, "Label"},
        {kUser, "User"},
        {kPassword, "Password"},
        {kSite, "Server"},
        {kDirectory, "Directory"},
    }};
    for (const auto& [field, name] : kOrder) {
        // Only the directory may be empty, but it must still be storable.
        if (field != kDirectory && trimmed[field].empty()) {
            refusal = {std::string(name) + " is empty!", field};
            return false;
        }
        // The server file has no escaping: such a field would cut its line
        // and lose this server and every one after it.
        if (!CFtpServerFile::IsStorable(trimmed[field])) {
            refusal = {
                std::string(name) + " cannot hold a tab, a semicolon or a control character!",
                field};
            return false;
        }
    }
    // The site is parsed only to check it; the trimmed text is what gets stored.
    CFtpSite site;
    if (!CFtpSite::Parse(trimmed[kSite], site)) {
        refusal = {
            "Server must be a host name or an address, with ftps:// before it for TLS "
            "and :PORT after it for another port!",
            kSite};
        return false;
    }
    bool checked = false;
    if (m_selected >= 0) {
        checked = m_rows[m_selected].checked;
        // The edited row moves to the end: editing row 0 of 3 leaves it at index 2, selected. An
        // added row starts unchecked.
        m_rows.erase(m_rows.begin() + m_selected);
    }
    m_rows.push_back(CRow{CFtpServer{trimmed[kLabel], trimmed[kSite], trimmed[kUser],
                                     trimmed[kPassword], trimmed[kDirectory]},
                          checked});
    m_selected = static_cast<int>(m_rows.size()) - 1;
    m_editing = false;
    ShowSelection();
    return true;
}

void CFtpServerEditor::CancelUpdate() {
    m_editing = false;
    ShowSelection();
}

void CFtpServerEditor::Remove() {
    if (m_selected < 0) return;
    m_rows.erase(m_rows.begin() + m_selected);
    // During editing, the typed fields stay while the selection goes.
    m_selected = -1;
    if (!m_editing) ShowSelection();
}

std::vector<std::string> CFtpServerEditor::Accept(bool* saved) const {
    std::vector<std::string> chosen;
    CFtpServerList servers;
    for (const CRow& row : m_rows) {
        if (row.checked) chosen.push_back(row.server.label);
        servers.push_back(row.server);
    }
    std::string error;
    // Only success is reported, and the error text is not used; the chosen labels are returned
    // even when the save fails.
    const bool written = CFtpServerFile::Save(servers, m_serverFile, error) == 0;
    if (saved) *saved = written;
    return chosen;
}
