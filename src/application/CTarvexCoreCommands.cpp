// The main window's acquisition and detection commands.
#include "application/CTarvexCore.h"

#include "application/CTarvexApp.h"
#include "base/CFolders.h"
#include "base/CHost.h"
#include "base/CMainView.h"
#include "base/COwnFiles.h"
#include "base/Text.h"

// Refuses to start only when no box is declared and the application reported a configuration
// problem; the problem is then both logged and shown. With at least one box declared, the toggle
// goes ahead whatever the problem text holds. Afterwards the view's toggle, the box states and the
// count are all refreshed from the boxes' real state.
void CTarvexCore::ToggleAcquisition() {
    // The boxes are declared in the file that could not be read: saying that
    // none is declared would send the operator looking in the wrong place.
    if (m_boxes.DeclaredCount() == 0 && !m_app.ConfigurationProblem().empty()) {
        m_app.Log().Log(0, "######## " + m_app.ConfigurationProblem());
        m_host.ShowMessage(m_app.ConfigurationProblem(), CHost::EIcon::Exclamation);
        return;
    }
    if (m_hasVoice) m_host.Speak("Let us go");
    m_boxes.ToggleAcquisition();
    m_view.ShowAcquiring(IsAcquiring());
    RefreshBoxStates();
    RefreshCount();
}

// On No, the toggle is redrawn from IsAcquiring, so the view matches the boxes again. On Yes,
// ToggleAcquisition flips the state: it stops acquisition only if acquisition was running when
// this was called.
bool CTarvexCore::ReleaseAcquisition() {
    if (!m_host.AskQuestion(kDisconnectQuestion)) {
        m_view.ShowAcquiring(IsAcquiring());
        return false;
    }
    ToggleAcquisition();
    return true;
}

// True as soon as one declared box is active, so a partly failed start still counts as acquiring.
bool CTarvexCore::IsAcquiring() const { return m_boxes.AnyDeclaredActive(); }

void CTarvexCore::ConnectBox(int index) {
    m_boxes.ConnectBox(index);
    RefreshBoxStates();
}

// The operator is asked only when the box's transport is connected; an unconnected box is released
// without a question. The method returns false only when the operator declines.
bool CTarvexCore::DisconnectBox(int index) {
    if (m_boxes.Box(index).Transport().IsConnected() && !m_host.AskQuestion(kDisconnectBoxQuestion))
        return false;
    m_boxes.DisconnectBox(index);
    RefreshBoxStates();
    m_view.ShowAcquiring(IsAcquiring());
    return true;
}

bool CTarvexCore::IsBoxDeclared(int index) const {
    return m_boxes.Box(index).Transport().IsDeclared();
}

bool CTarvexCore::IsBoxActive(int index) const { return m_boxes.Box(index).Transport().IsActive(); }

// "SETTIME" is sent with the host's current time appended after a semicolon, formatted by
// FormatBoxClock. Any other command is passed on unchanged, and the result is whatever
// SendMenuCommand reports.
bool CTarvexCore::SendBoxCommand(int index, const std::string& command) {
    if (command == "SETTIME")
        return m_boxes.SendMenuCommand(index, "SETTIME;" + FormatBoxClock(m_host.Now()));
    return m_boxes.SendMenuCommand(index, command);
}

void CTarvexCore::SynchronizeBoxes() {
    if (!m_host.AskQuestion(kSynchronizeQuestion)) return;
    m_boxes.SynchronizeBoxes();
}

void CTarvexCore::RequestBoxTimes() { m_boxes.RequestBoxTimes(); }

// Opens the file at m_incomingPath, which ForgetDetections replaces with a fresh name after a
// reset.
void CTarvexCore::AcquisitionStarting() { m_detections.OpenIncomingFile(m_incomingPath); }

// The incoming file stays open while the boxes are stopped: a time inserted
// by hand meanwhile must be on disk as well.
void CTarvexCore::AcquisitionStopped() { RequestRefresh(); }

// "Connect to boxes" has tried every box: the toggle shows whether any runs.
void CTarvexCore::AcquisitionStartSettled(int) {
    m_view.ShowAcquiring(IsAcquiring());
    RequestRefresh();
}

// The box index is ignored: every box's state is redrawn.
void CTarvexCore::BoxStateChanged(int) {
    RefreshBoxStates();
    RequestRefresh();
}

// With no detections nothing is written and nothing is shown.
void CTarvexCore::ExportDetections() {
    if (m_detections.Count() == 0) return;
    const std::string& path = m_app.Settings().GMacshaExportFile;
    // The default lies in the documents folder, which a fresh account may
    // not have yet.
    if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0)
        CreateFolderPath(path.substr(0, slash));
    // A non-empty refusal from COwnFiles stops the export before anything is written.
    if (const std::optional<std::string> refusal = COwnFiles::Refusal(path)) {
        m_app.Log().Log(0, "######## " + *refusal);
        m_host.ShowMessage(*refusal, CHost::EIcon::Exclamation);
        return;
    }
    if (m_detections.WriteDetectionFile(path)) {
        m_app.Log().LogF(0, "+ Detections exported in file [%s]", path.c_str());
        m_host.PlaySound(ESound::Cleared);
    } else {
        const std::string text = "Error creating file " + path;
        m_app.Log().Log(0, "######## " + text);
        m_host.ShowMessage(text, CHost::EIcon::Exclamation);
    }
}

// With an empty list only the announcement memory is reset: no question is asked and the incoming
// file is kept.
void CTarvexCore::ForgetDetections() {
    // The count is taken before clearing so that the log line can report how many detections went.
    const int count = m_detections.Count();
    if (count <= 0) {
        ForgetLastAnnounced();
        return;
    }
    if (!m_host.AskQuestion(kResetQuestion)) return;
    CLog& log = m_app.Log();
    m_feed.FlushRows();
    m_detectionsView.Clear();
    m_detections.Clear();
    ForgetLastAnnounced();
    m_boxes.ClearLastDetections();
    RefreshCount();
    log.LogF(0, "+ Detection list reset done. (%d detection%s)", count, Plural(count));
    m_host.PlaySound(ESound::Cleared);

    // After a reset, a new incoming file named from the log folder and the current time takes
    // over. Later detections go there, while the earlier file keeps the ones that were cleared.
    m_detections.CloseIncomingFile();
    m_incomingPath = CTarvexApp::IncomingFileName(m_app.Folders().LogFolder(), m_host.Now());
    m_detections.OpenIncomingFile(m_incomingPath);
    log.Log(0, "");
    log.LogF(0, "+++ Incoming detections saved in %s", m_incomingPath.c_str());
}

void CTarvexCore::SetLogDetections(bool on) {
    m_app.Settings().BLogDetections = on;
    m_app.Settings().Save(&CSettings::BLogDetections);
    m_view.ShowDetectionOptions(on, m_app.Settings().BScrollDetections);
}

// Only when scrolling is turned on does the view jump to its last row.
void CTarvexCore::SetScrollDetections(bool on) {
    m_app.Settings().BScrollDetections = on;
    m_app.Settings().Save(&CSettings::BScrollDetections);
    m_view.ShowDetectionOptions(m_app.Settings().BLogDetections, on);
    if (on) m_detectionsView.ScrollToEnd();
}

// Only the display is emptied: the stored detections, the count and the incoming file are
// untouched.
void CTarvexCore::ClearDetectionsWindow() {
    m_feed.FlushRows();
    m_detectionsView.Clear();
    ForgetLastAnnounced();
    m_host.PlaySound(ESound::Cleared);
}

void CTarvexCore::ClearSummaryWindow() {
    m_summaryView.Clear();
    ForgetLastAnnounced();
    m_host.PlaySound(ESound::Cleared);
}

// Returns false, without asking, when the rows cannot be classified or are all already in the
// wanted state; for example, removing rows that are all removed already. It also returns false
// when the operator says No. Records are only marked inactive or active, never erased.
bool CTarvexCore::RemoveOrRestoreDetections(const std::vector<int>& rows, bool remove) {
    CDetectionsView::ESelection selection;
    if (!m_detectionsView.Classify(rows, selection)) return false;
    if (remove && selection == CDetectionsView::ESelection::AllRemoved) return false;
    if (!remove && selection == CDetectionsView::ESelection::AllActive) return false;
    // The question's answer may take a while, and the window goes on showing
    // new rows meanwhile: a purge of the oldest rows would shift the indices.
    // The records chosen are found again by identifier once the operator said
    // Yes.
    std::vector<uint32_t> identifiers;
    identifiers.reserve(rows.size());
    for (int row : rows) identifiers.push_back(m_detectionsView.Row(row).record->identifier);
    if (!m_host.AskQuestion(m_detectionsView.Question(rows, remove))) return false;
    // A record that can no longer be found by its identifier is skipped.
    for (uint32_t identifier : identifiers)
        if (const CKepResult* record = m_detections.Find(identifier))
            m_detections.SetActive(*record, !remove);
    m_view.RefreshDetectionRows();
    RefreshCount();
    return true;
}

// Lists the declared slots in slot order, skipping undeclared ones, so a detector's position in
// the list need not be its slot index.
std::vector<std::string> CTarvexCore::DetectorList() const {
    std::vector<std::string> detectors;
    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        const CComBox& transport = m_boxes.Box(i).Transport();
        if (transport.IsDeclared()) detectors.push_back(transport.DetectorId());
    }
    return detectors;
}

int CTarvexCore::DefaultCorrection() const {
    return CManualInsertion::DefaultCorrection(m_app.DayStamps(), m_host.Now());
}

bool CTarvexCore::CanInsertDetection() {
    if (CManualInsertion::CanOpen(m_app.Settings(), m_chipTable)) return true;
    m_host.ShowMessage(CManualInsertion::kNoTableMessage, CHost::EIcon::Exclamation);
    return false;
}

// Check fills in `detection` and `message`. The optional `failure` receives the message on refusal
// and is emptied on success.
bool CTarvexCore::InsertDetection(const CManualInput& input, std::string* failure) {
    const CSettings& settings = m_app.Settings();
    CManualDetection detection;
    std::string message;
    if (!m_manual.Check(input, DetectorList(), settings, m_chipTable, m_host.Now(), detection,
                        message)) {
        if (failure) *failure = message;
        m_host.ShowMessage(message, CHost::EIcon::Exclamation);
        return false;
    }
    if (failure) failure->clear();
    // A time typed by hand is on disk before anything else, boxes connected
    // or not: the incoming file is the one copy that survives a crash.
    m_detections.OpenIncomingFile(m_incomingPath);
    // The view's rows point at their record (Row().record), so the row is built from the copy kept
    // in m_detections. The local `record` ends with this method and cannot serve for that.
    const CKepResult record = m_processor.RecordDetection(
        detection.chip, detection.detectorId, detection.absoluteTime, detection.raceTime);
    RefreshCount();
    if (settings.GMacshaBeepDetections) m_host.PlaySound(ESound::Detection);
    // The row is shown only when logging detections is on; the record and the count are updated
    // either way.
    if (settings.BLogDetections) {
        m_feed.FlushRows();
        if (const CKepResult* stored = m_detections.Find(record.identifier))
            m_detectionsView.AddRow(
                *stored, CDetectionsView::RowText(
                             detection.raceTime,
                             CManualInsertion::DisplayLine(detection, settings, m_chipTable)));
    }
    m_app.Log().LogF(0, "+++ Added manual detecttion for box %s at %s for runner %d",
                     detection.detectorId.c_str(), detection.raceTime.FormatHundredths().c_str(),
                     detection.bib);
    return true;
}
