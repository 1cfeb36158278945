/*
 * Drives the acquisition window's life. The constructor wires the members to one another and hooks
 * the host's timer and the link's state to the core. Initialize loads the window settings, opens
 * the incoming detection file, loads the chip table and starts the timers. OnTimerTick dispatches
 * every periodic and one-shot timer. Exit stops the parts in an order that keeps readers ahead of
 * what they read. The last text shown for the day, the count and each box is cached, so the view
 * is touched only when it changes.
 */
#include "application/CTarvexCore.h"

#include "application/CExportSettings.h"
#include "application/CTarvexApp.h"
#include "base/CHost.h"
#include "base/CMainView.h"
#include "detections/CountLabel.h"
#include "detections/IncomingFileCheck.h"

#include <sys/stat.h>

#include <chrono>

// Members are built in their header order, so each one given here by reference exists before the
// member that takes it.
CTarvexCore::CTarvexCore(CTarvexApp& app, CMainView& view)
    : m_app(app),
      m_host(app.Host()),
      m_view(view),
      m_logWindow(app.Log(), view),
      m_detections(app.Log()),
      m_uploads(app),
      m_export(app.Host(), app.Log(), m_detections,
               CExportSettings::DefaultExportFolder(app.Folders().ProgramFolder(),
                                                    app.Folders().DocumentsFolder())),
      m_detectionsView(view, app.Log(), app.Settings()),
      m_summaryView(view, app.Log()),
      m_results(app.Host(), app.Log(), view, m_summaryView),
      m_link(app.Host(), app.Log()),
      m_import(app, m_chipTable, m_detections, [this] { RefreshCount(); }),
      m_feed(app.Host(), m_detections, m_detectionsView, [this] { RefreshCount(); }),
      m_processor(m_detections, m_chipTable, app.DayStamps(), app.Settings(), app.Log(), m_feed,
                  m_link),
      m_protocol(app.Log(), app.Settings(), m_processor),
      m_boxes(app.Host(), app.Log(), app.Settings(), m_protocol, m_processor, *this),
      m_statusSource(*this),
      m_statusPage(m_statusSource, app.Log()),
      m_service(app.ServiceNotifier()),
      m_incomingPath(app.IncomingDetectionFilePath()) {
    // The destructor clears this handler, so the host cannot call into a destroyed core.
    m_host.SetTimerHandler([this](ETimer id) { OnTimerTick(id); });
    m_link.SetStateHandler([this](CDirectLink::EState state) { OnLinkState(state); });
    m_export.SetUploads(&m_uploads);
}

CTarvexCore::~CTarvexCore() {
    // The boxes stop before the link, because box threads send through it. The log is detached
    // before m_logWindow is destroyed.
    m_boxes.StopAllBoxes();
    m_link.Stop();
    m_app.Log().AttachWindow(nullptr);
    m_host.SetTimerHandler(nullptr);
}

void CTarvexCore::Initialize() {
    CLog& log = m_app.Log();
    CSettings& settings = m_app.Settings();
    log.AttachWindow(&m_logWindow);
    // The voice is used only when Scroll Lock is on and its creation succeeds; with the lock off,
    // CreateVoice is not called.
    m_hasVoice = m_host.IsScrollLockOn() && m_host.CreateVoice();
    m_results.SetVoice(m_hasVoice);

    settings.LoadWindowSettings();
    log.SetLevel(settings.LogWinLevel);
    m_view.ShowDetectionOptions(settings.BLogDetections, settings.BScrollDetections);
    m_boxes.ChooseTransports();
    // These fill the caches, so later refreshes change only what differs.
    RefreshBoxStates();
    RefreshCount();

    log.LogFileText("\n");
    log.LogFileF("------------------------ Starting Tarvex version %s", CTarvexApp::kVersionText);
    for (const std::string& note : m_app.LinkedFileNotes()) log.Log(0, note);
    if (!m_app.ConfigurationProblem().empty()) {
        log.Log(0, "######## " + m_app.ConfigurationProblem());
        m_host.ShowMessage(m_app.ConfigurationProblem(), CHost::EIcon::Exclamation);
    }
    log.LogF(0, "+++ Incoming detections saved in %s", m_incomingPath.c_str());
    NoteCutPreviousIncomingFile(m_app.Folders().LogFolder(), m_incomingPath, log);
    m_detections.SetDurable(m_app.Settings().GDurableIncoming);
    m_detections.OpenIncomingFile(m_incomingPath);
    m_view.ShowVersion(CTarvexApp::kVersionText);

    std::string result;
    // The result text is logged whether or not the table loaded.
    m_chipTable.LoadChipTable(m_app.Folders().SharedDataFolder(), m_app.Folders().ProgramFolder(),
                              "MacshaTable.dtb", result);
    log.Log(0, result);

    m_view.SelectLogLevel(LogLevelChoiceIndex(settings.LogWinLevel));
    ShowDayIndicator();

    m_host.StartTimer(ETimer::DayCheck, kDayCheckPeriodMs);
    m_host.StartTimer(ETimer::Tick, CDetectionFeed::kTickPeriodMs);
    RefreshCount();
    m_host.StartTimer(ETimer::Ping, kPingPeriodMs);
    m_export.StartTimer();
    m_statusPage.Start(m_app.Options().statusPort);
    // The publish timer runs only when Start actually served the page.
    if (!m_statusPage.Address().empty())
        m_host.StartTimer(ETimer::StatusPage, CStatusPage::kPublishPeriodMs);
}

void CTarvexCore::AnnounceReady() {
    m_service.Ready(ServiceStatus(), CServiceStatus::Clock::now());
}

std::string CTarvexCore::ServiceStatus() const {
    // Entry i holds the state of box i + 1.
    std::array<CMainView::EBoxState, kBoxSlots> states;
    for (int i = 0; i < kBoxSlots; ++i) states[i] = m_boxes.State(i);
    return ServiceStatusText(CountLabel(), states);
}

void CTarvexCore::OnTimerTick(ETimer id) {
    // The one-shot timers (StartupRequests, CutOff, Refresh) stop themselves first, so each
    // StartTimer leads to a single delayed call.
    switch (id) {
        case ETimer::DayCheck:
            CheckDay();
            // Lines kept back by a full disk go out once it takes them again,
            // even when no passage comes to push them.
            m_detections.RetryWaitingLines();
            KeepIncomingFile();
            m_processor.InvalidLines().Flush();
            // A second start, which ends, asked for this window; half a
            // second is soon enough for a person.
            if (m_app.TakeBringForwardRequest()) m_view.BringToFront();
            break;
        case ETimer::Tick:
            m_app.Log().DeliverPending();
            m_feed.Tick();
            CollectAnswers();
            // The status string is built only when a service manager listens.
            if (m_service.IsListening())
                m_service.Tick(ServiceStatus(), CServiceStatus::Clock::now());
            break;
        case ETimer::ExportBackground:
            m_export.OnTimer();
            break;
        case ETimer::StatusPage:
            m_statusPage.Publish();
            break;
        case ETimer::Ping:
            m_link.Send("Ping()");
            break;
        case ETimer::StartupRequests:
            m_host.StopTimer(ETimer::StartupRequests);
            SendStartupRequests();
            break;
        case ETimer::CutOff:
            m_host.StopTimer(ETimer::CutOff);
            CutOffLink();
            break;
        case ETimer::Refresh:
            // Several RequestRefresh calls before this tick give a single refresh.
            m_host.StopTimer(ETimer::Refresh);
            RefreshCount();
            RefreshBoxStates();
            break;
    }
}

void CTarvexCore::CheckDay() {
    CSettings& settings = m_app.Settings();
    const int previous = settings.GDaysToAdd;
    const int today = m_app.DayStamps().DayIndex(m_host.Now());
    settings.GDaysToAdd = today;
    // The configuration is written only when the day index changes, for example from 2 to 3, not
    // on every 500 ms check.
    if (today != previous) settings.Save(&CSettings::GDaysToAdd);
    ShowDayIndicator();
}

void CTarvexCore::KeepIncomingFile() {
    const std::optional<std::string> lost = m_detections.IncomingFileLost();
    // Nothing is done unless the list reports its file lost.
    if (!lost) return;
    CLog& log = m_app.Log();
    const std::string folder = m_app.Folders().LogFolder();
    // A copy is kept, because m_incomingPath is replaced on success.
    const std::string lostName = m_incomingPath;
    // A new name as a reset makes one; when that second's name is the lost
    // file's or is taken, the next free one.
    const auto now = m_host.Now();
    std::string fresh;
    // Names for now, now + 1 s and so on up to now + 59 s are tried. The loop stops at the first
    // name that differs from the lost file's and where lstat finds nothing, not even a dangling
    // link.
    for (int second = 0; second < 60; ++second) {
        fresh = CTarvexApp::IncomingFileName(folder, now + std::chrono::seconds(second));
        struct stat existing {};
        if (fresh != lostName && ::lstat(fresh.c_str(), &existing) != 0) break;
    }
    std::string error;
    if (!m_detections.ContinueIncomingFileIn(fresh, error)) {
        // The failure is logged once per lost file, and retried at every DayCheck tick.
        if (m_incomingLossReported != lostName)
            log.Log(0, "######## ## Detection file " + lostName + " was " + *lost +
                           " and no new one can be made (" + fresh + ": " + error +
                           "); tried again until one can be");
        m_incomingLossReported = lostName;
        return;
    }
    // Clearing this lets a later loss of the fresh file be reported as well.
    m_incomingLossReported.clear();
    m_incomingPath = fresh;
    log.Log(0, "######## ## Detection file " + lostName + " was " + *lost +
                   " while Tarvex wrote to it: its lines and every later detection go on in " +
                   fresh);
    log.LogF(0, "+++ Incoming detections saved in %s", m_incomingPath.c_str());
}

void CTarvexCore::ShowDayIndicator() {
    const std::string text = DayIndicatorText(m_app.Settings().GDaysToAdd);
    if (text == m_dayIndicatorShown) return;
    m_dayIndicatorShown = text;
    m_view.ShowDayIndicator(text);
}

std::string CTarvexCore::CountLabel() const { return CountLabelText(m_detections.Count()); }

void CTarvexCore::RefreshCount() {
    const std::string label = CountLabel();
    if (label == m_countShown) return;
    m_countShown = label;
    m_view.ShowCount(label);
}

std::string CTarvexCore::BoxStatusLine(int index) const {
    return m_boxes.Box(index).Transport().GetLabel() + " " +
           CMainView::BoxStateText(m_boxes.State(index));
}

void CTarvexCore::RefreshBoxStates() {
    // There are two passes, one for the state lines and one for the clock lines, each compared
    // with its own per-slot cache. The view numbers slots from 1.
    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        const std::string line = BoxStatusLine(i);
        if (line == m_boxStatesShown[i]) continue;
        m_boxStatesShown[i] = line;
        m_view.ShowBoxState(i + 1, m_boxes.Box(i).Transport().GetLabel(), m_boxes.State(i));
    }
    for (int i = 0; i < CBoxSlots::kSlots; ++i) {
        const CIpicoBox::CClockState clock = m_boxes.Box(i).ClockState();
        std::string text;
        // With no offset the text is empty, which clears the view's clock line once.
        if (clock.offset) {
            text = "Clock offset " + FormatClockOffset(*clock.offset) + " at " + clock.checked;
            if (clock.beyondLimit)
                text += " exceeds " + std::to_string(m_app.Settings().GClockWarnMs.load()) + " ms";
        }
        if (text == m_boxClocksShown[i]) continue;
        m_boxClocksShown[i] = text;
        m_view.ShowBoxClock(i + 1, text);
    }
}

void CTarvexCore::RequestRefresh() { m_host.StartTimer(ETimer::Refresh, kRefreshDelayMs); }

bool CTarvexCore::Exit(bool ctrlHeld) {
    // A held Ctrl skips the sound and the question. A No returns false and stops nothing.
    if (!ctrlHeld) {
        if (m_app.Settings().GMacshaBeepWhenQuit) m_host.PlaySound(ESound::Exit);
        if (!m_host.AskQuestion(kExitQuestion)) return false;
    }
    // This comes first, so later ticks send no watchdog or status.
    m_service.Stopping();
    // Cuts short an upload that is running; those still waiting are dropped.
    m_app.FtpJobs().Stop();
    m_host.StopTimer(ETimer::DayCheck);
    m_host.StopTimer(ETimer::Refresh);
    m_host.StopTimer(ETimer::Ping);
    m_export.Stop();
    // Before the chip table and the list go: a search reads the one, a merge
    // fills the other.
    m_import.Stop();
    m_host.StopTimer(ETimer::StatusPage);
    m_statusPage.Stop();
    // The boxes stop before the Tick timer, and the last refresh shows their stopped states.
    m_boxes.StopAllBoxes();
    m_host.StopTimer(ETimer::Tick);
    RefreshBoxStates();
    // The view is cleared before the list it shows, and the list is cleared before its incoming
    // file closes.
    m_chipTable.FreeChipTable();
    m_detectionsView.Clear();
    m_detections.Clear();
    m_detections.CloseIncomingFile();
    m_app.Log().Log(0, "+ Sortie du module d'acquisition...");
    m_app.Log().LogFileF("------------------------ Sortie Tarvex");
    return true;
}

void CTarvexCore::SelectLogLevel(int choiceIndex) {
    // An out-of-range choice changes nothing. A valid one is applied to the log, then saved.
    if (choiceIndex < 0 || choiceIndex >= kLogLevelChoiceCount) return;
    const int level = kLogLevelChoices[choiceIndex].level;
    m_app.Settings().LogWinLevel = level;
    m_app.Log().SetLevel(level);
    m_app.Log().LogF(0, "+ Log level set to %d", level);
    m_app.Settings().Save(&CSettings::LogWinLevel);
}

void CTarvexCore::ClearLog() {
    m_logWindow.Clear();
    // Clearing the log also forgets the last announced result.
    ForgetLastAnnounced();
    m_host.PlaySound(ESound::Cleared);
}

bool CTarvexCore::ReloadChipTable() {
    std::string result;
    const bool loaded =
        m_chipTable.LoadChipTable(m_app.Folders().SharedDataFolder(),
                                  m_app.Folders().ProgramFolder(), "IpicoTable.dtb", result);
    m_app.Log().Log(0, result);
    // The icon tells success (Information) from failure (Exclamation).
    m_host.ShowMessage(result, loaded ? CHost::EIcon::Information : CHost::EIcon::Exclamation);
    return loaded;
}
