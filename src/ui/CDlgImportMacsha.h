#pragma once

#include "application/CImportSearchRunner.h"
#include "base/CProgressPace.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class CHost;
class CTarvexCore;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressDialog;
class QPushButton;
class QToolButton;

// "Import detections from Macsha box": a box's own file, the day and the
// times of interest, the search, the detector the detections belong to, and
// what to do with them (merge into the run, or save to a detection file).
// The search reads the file on the import's worker while a progress window
// shows how far it went; the window keeps answering meanwhile. The merge or
// save itself is the main window's, once this dialog closed with it.
class CDlgImportMacsha final : public QDialog, private CImportSearchView {
    Q_OBJECT
public:
    static constexpr const char* kSection = "ImportDetections";
    static constexpr int kLogMaxLines = 8000;
    static constexpr int kLogPurgeLines = 2000;

    enum class EOutcome { None, Merge, Save };

    // `fetchFromFtp` runs the download dialog and returns the local path of
    // the file it downloaded, or an empty text.
    CDlgImportMacsha(CTarvexCore& core, CHost& host, std::function<std::string()> fetchFromFtp,
                     QWidget* parent);
    ~CDlgImportMacsha() override;

    EOutcome Outcome() const { return m_outcome; }
    std::string Detector() const;
    int RaceDay() const;
    const std::string& OutputPath() const { return m_outputPath; }
    bool ReplaceOutput() const { return m_replaceOutput; }
    bool IsSearching() const { return m_searching; }

    // The menus of the "..." and preset buttons, built for the moment.
    std::unique_ptr<QMenu> SourceMenu();
    std::unique_ptr<QMenu> PresetsMenu(bool start);

public slots:
    void Search();
    void Merge();
    void Save();
    void done(int result) override;

private:
    // The five steps and the information panel, built by the constructor.
    QGroupBox* FileStep();
    QGroupBox* SpanStep();
    QGroupBox* SearchStep();
    QGroupBox* DetectorStep();
    QGroupBox* ActionStep(QToolButton*& browse);
    QGroupBox* Information(QPushButton*& clear, QPushButton*& cancel);
    void Lay(const std::vector<QWidget*>& steps, QWidget* information);

    void SearchLines(const std::vector<std::string>& lines) override;
    void SearchBegan(const std::string& title, const std::string& text) override;
    void SearchProgress(const std::string& text) override;
    void SearchEnded() override;

    void AppendLog(const std::vector<std::string>& lines);
    void CloseProgress();
    void AbandonSearch();
    void UpdateControls();
    void ShowOffset(int day);
    void ChooseFile();
    void FetchFromFtp();
    void BrowseOutput();

    CTarvexCore& m_core;
    CHost& m_host;
    std::function<std::string()> m_fetchFromFtp;
    QLineEdit* m_file;
    QDateEdit* m_day;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QComboBox* m_correction;
    QLabel* m_offset;
    QPushButton* m_searchButton;
    QCheckBox* m_verbose;
    QComboBox* m_detector;
    QPushButton* m_merge;
    QLineEdit* m_output;
    QPushButton* m_save;
    QLabel* m_count;
    QListWidget* m_log;
    QProgressDialog* m_progress = nullptr;
    // The progress label follows the search at most about once a second.
    CProgressPace m_pace;
    bool m_searching = false;
    bool m_searched = false;
    std::string m_parseDir;
    std::string m_saveDir;
    EOutcome m_outcome = EOutcome::None;
    std::string m_outputPath;
    bool m_replaceOutput = false;
};
