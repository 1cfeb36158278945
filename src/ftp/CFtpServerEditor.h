#pragma once

#include "ftp/CFtpServer.h"

#include <array>
#include <string>
#include <vector>

class CLog;

// The rules of the server dialog, free of any toolkit: the rows (one server
// each, with its check box in choosing mode), the selection, editing mode and
// the checks of "Validate update". The window and the console both show and
// forward through it.
class CFtpServerEditor final {
public:
    // The edit fields, in the order of CFtpServer.
    enum EField { kLabel, kSite, kUser, kPassword, kDirectory, kFieldCount };
    using CFields = std::array<std::string, kFieldCount>;

    struct CRow {
        CFtpServer server;
        bool checked = false;
    };

    // What "Validate update" found wrong: the message to show and the field
    // to put the cursor in.
    struct CRefusal {
        std::string message;
        EField field = kLabel;
    };

    // Loads `serverFile` (a missing file gives no row; its lines that give no
    // server are told in `log`, when given) and checks, for each label of
    // `chosenLabels`, the first row with that label.
    CFtpServerEditor(std::string serverFile, const std::vector<std::string>& chosenLabels = {},
                     CLog* log = nullptr);

    const std::vector<CRow>& Rows() const { return m_rows; }
    int Selected() const { return m_selected; }
    bool IsEditing() const { return m_editing; }
    // The fields the dialog shows: the selected server's, or the ones being
    // typed in editing mode.
    const CFields& Fields() const { return m_fields; }

    // -1 for no selection; shows that server's fields (ends no editing).
    void Select(int row);
    void SetChecked(int row, bool checked);
    // The first row whose label is `label`; -1 when none.
    int FindRow(const std::string& label) const;

    // "Add": empty fields, no selection, editing mode.
    void Add();
    // "Update" (or a double click): editing mode for the selected row; false
    // when no row is selected.
    bool Update();
    void SetField(EField field, const std::string& text) { m_fields[field] = text; }
    // "Validate update": checks the trimmed fields in the order label, user,
    // password, site, directory; on success replaces the selected row (its
    // check kept) by a new last row, selects it and leaves editing mode.
    bool Validate(CRefusal& refusal);
    // "Cancel update": leaves editing mode and shows the selection again.
    void CancelUpdate();
    // "Remove": the selected row goes.
    void Remove();

    // OK: the labels of the checked rows in list order; the servers are saved
    // in list order. `saved` tells whether the file could be written.
    std::vector<std::string> Accept(bool* saved = nullptr) const;

private:
    void ShowSelection();

    const std::string m_serverFile;
    std::vector<CRow> m_rows;
    int m_selected = -1;
    bool m_editing = false;
    CFields m_fields;
};
