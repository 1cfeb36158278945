#pragma once

#include "ftp/CFtpServerEditor.h"

#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// "FTP Servers": the servers of the server file, added, changed and removed
// here, and in choosing mode checked to say where exports go. The rules are
// CFtpServerEditor's; this shows them and forwards the operator's actions.
class CDlgFtpServers final : public QDialog {
    Q_OBJECT
public:
    enum class EMode { Editing, Choosing };

    // `chosenLabels`: checked at opening (choosing mode).
    CDlgFtpServers(const std::string& serverFile, EMode mode,
                   const std::vector<std::string>& chosenLabels = {}, QWidget* parent = nullptr);
    ~CDlgFtpServers() override;

    // After OK: the labels of the checked rows, in list order.
    const std::vector<std::string>& ChosenLabels() const { return m_chosen; }

public slots:
    void accept() override;

private:
    void Rebuild();
    void ShowFields();
    void Validate();

    const EMode m_mode;
    CFtpServerEditor m_editor;
    std::vector<std::string> m_chosen;
    QTreeWidget* m_list;
    std::array<QLineEdit*, CFtpServerEditor::kFieldCount> m_fields{};
    QPushButton* m_update;
    QPushButton* m_validate;
    QPushButton* m_cancelUpdate;
    QPushButton* m_remove;
    bool m_rebuilding = false;
};
