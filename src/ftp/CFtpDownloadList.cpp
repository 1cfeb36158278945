/*
 * Keeps the download dialog's state as plain data: a server list with a clamped selection index,
 * and the rows of the file list, each row either a status text or a file. Controls and
 * CheckDownload read that state together with the row the caller has selected, so the caller owns
 * row selection and the downloading flag. CheckDownload tests in a fixed order, so the first
 * failing test decides the verdict.
 */
#include "ftp/CFtpDownloadList.h"

#include "ftp/CFtpTransfer.h"

#include <algorithm>

namespace {

// Only the last three characters count, case-sensitive: "a.csv" and "csv" pass, "a.CSV" does not.
bool EndsWithCsv(const std::string& name) {
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "csv") == 0;
}

}  // namespace

void CFtpDownloadList::SetServers(CFtpServerList servers, int stored) {
    m_servers = std::move(servers);
    m_selected = -1;
    if (m_servers.empty()) return;
    const int last = static_cast<int>(m_servers.size()) - 1;
    // A stored 7 with three servers gives 2, and any negative stored value gives 0 rather than
    // none.
    m_selected = stored < 0 ? 0 : std::min(stored, last);
}

void CFtpDownloadList::SelectServer(int index) {
    m_selected = index >= 0 && index < static_cast<int>(m_servers.size()) ? index : -1;
}

int CFtpDownloadList::FindServer(const std::string& label) const {
    for (size_t i = 0; i < m_servers.size(); ++i)
        if (m_servers[i].label == label) return static_cast<int>(i);
    return -1;
}

void CFtpDownloadList::ShowStatus(const std::string& text) { m_rows = {CRow{text, std::nullopt}}; }

void CFtpDownloadList::ShowFiles(const std::vector<CFtpFileDesc>& files, bool onlyDetectionFiles) {
    m_rows.clear();
    for (const CFtpFileDesc& file : files) {
        if (onlyDetectionFiles && !EndsWithCsv(file.name)) continue;
        m_rows.push_back(
            CRow{"File [" + file.name + "] : " + std::to_string(file.size) + " bytes", file});
    }
}

int CFtpDownloadList::FindFileRow(const std::string& name) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].file && m_rows[i].file->name == name) return static_cast<int>(i);
    return -1;
}

std::optional<CFtpFileDesc> CFtpDownloadList::FileAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return std::nullopt;
    return m_rows[row].file;
}

CFtpDownloadList::CControls CFtpDownloadList::Controls(int selectedRow, bool downloading) const {
    CControls controls;
    if (m_servers.empty()) return controls;
    const bool showsFiles = !m_rows.empty() && m_rows.front().file.has_value();
    // A lone row without a file is a status text, so removeFiles is off; an empty list keeps it
    // on.
    const bool statusOnly = m_rows.size() == 1 && !m_rows.front().file;
    controls.download = FileAt(selectedRow).has_value() && !downloading;
    controls.refresh = !m_rows.empty() && !downloading;
    controls.removeFiles = !statusOnly;
    // The filter toggle is on for an empty list or a listing whose first row is a file, and off
    // while a status text shows.
    controls.onlyDetectionFiles = m_rows.empty() || showsFiles;
    return controls;
}

std::string CFtpDownloadList::ChosenFolder(const std::string& folder) {
    std::string chosen = folder;
    while (chosen.size() > 1 && (chosen.back() == '/' || chosen.back() == '\\')) chosen.pop_back();
    return chosen;
}

CFtpDownloadList::EVerdict CFtpDownloadList::CheckDownload(const std::string& folder,
                                                           int selectedRow) const {
    if (folder.empty()) return EVerdict::NoFolder;
    if (m_selected < 0) return EVerdict::NoServer;
    const std::optional<CFtpFileDesc> file = FileAt(selectedRow);
    if (!file) return EVerdict::NoFile;
    if (file->size == 0) return EVerdict::EmptyFile;
    // Checked last, after the size, so an empty file with a bad name reports EmptyFile.
    switch (CFtpTransfer::ClassifyRemoteName(file->name)) {
        case CFtpTransfer::ERemoteName::Plain:
            break;
        case CFtpTransfer::ERemoteName::ControlCharacters:
            return EVerdict::ControlName;
        case CFtpTransfer::ERemoteName::LeavesFolder:
            return EVerdict::UnsafeName;
    }
    return EVerdict::Start;
}
