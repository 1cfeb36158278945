#pragma once

#include "ftp/CFtpClient.h"
#include "ftp/CFtpServer.h"

#include <optional>
#include <string>
#include <vector>

// What the box-file download dialog shows and decides, knowing nothing of the
// program around it: the servers and the one selected, the rows of a server's
// listing, which buttons apply, and whether a download may start. The
// application's CFtpDownloadModel feeds it what the settings, the server file
// and the transfers give, and says its verdicts to the operator.
class CFtpDownloadList final {
public:
    // One row of the file list: a file, or a status text alone.
    struct CRow {
        std::string text;
        std::optional<CFtpFileDesc> file;
    };

    struct CControls {
        bool download = false;
        bool refresh = false;
        bool removeFiles = false;
        bool onlyDetectionFiles = false;
    };

    // Why a download does not start, or that it may.
    enum class EVerdict {
        Start,        // the selected row is a file to download
        NoFolder,     // no local folder given
        NoServer,     // nothing selected: nothing happens
        NoFile,       // no file row selected: the dialog closes
        EmptyFile,    // the file has no byte
        UnsafeName,   // the name would place the file outside the folder
        ControlName,  // the name holds control characters
    };

    // The servers of the server file; `stored` is the selection kept from
    // last time, brought within the list (none when the list is empty).
    void SetServers(CFtpServerList servers, int stored);
    const CFtpServerList& Servers() const { return m_servers; }
    int SelectedServer() const { return m_selected; }
    // -1, or an index out of the list, selects none.
    void SelectServer(int index);
    // The first server labelled `label`; -1 when none.
    int FindServer(const std::string& label) const;

    // A status text as the only row ("Looking for available files...").
    void ShowStatus(const std::string& text);
    // A listing's files, the ones that are not box files (".csv") left out
    // when `onlyDetectionFiles`.
    void ShowFiles(const std::vector<CFtpFileDesc>& files, bool onlyDetectionFiles);
    const std::vector<CRow>& Rows() const { return m_rows; }
    // The row of file `name`; -1 when the list does not show it.
    int FindFileRow(const std::string& name) const;
    // The file of row `row`; nothing for a status row or a row out of the list.
    std::optional<CFtpFileDesc> FileAt(int row) const;
    CControls Controls(int selectedRow, bool downloading) const;

    // The folder button's choice without its trailing slashes; empty when
    // nothing was chosen.
    static std::string ChosenFolder(const std::string& folder);
    // "Download" with `selectedRow` selected (-1: none) into the trimmed
    // `folder`, once it exists or was created.
    EVerdict CheckDownload(const std::string& folder, int selectedRow) const;

private:
    CFtpServerList m_servers;
    int m_selected = -1;
    std::vector<CRow> m_rows;
};
