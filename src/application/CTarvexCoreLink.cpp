// The main window's side of the direct link to the race software: the link
// button, the link's state changes, its timers and the answers.
#include "application/CTarvexCore.h"

#include "application/CTarvexApp.h"
#include "base/CHost.h"
#include "base/CMainView.h"

// m_linkWanted records the operator's wish. OnLinkState reads it to tell a lost link from a
// requested stop.
void CTarvexCore::SetLinkWanted(bool wanted) {
    m_linkWanted = wanted;
    const CSettings& settings = m_app.Settings();
    if (wanted)
        m_link.Start(settings.Host, settings.Port, settings.ReconnectSeconds);
    else
        m_link.Stop();
}

// The view is redrawn only when the look actually changes.
void CTarvexCore::ShowLinkLook(CMainView::ELinkLook look) {
    if (look == m_linkLook) return;
    m_linkLook = look;
    m_view.ShowLinkLook(look);
}

void CTarvexCore::OnLinkState(CDirectLink::EState state) {
    CLog& log = m_app.Log();
    switch (state) {
        case CDirectLink::EState::AttemptBegins:
            ShowLinkLook(CMainView::ELinkLook::Connecting);
            return;
        case CDirectLink::EState::Connected:
            log.Log(80, "+ Connection to Pelorus-Pro successful");
            ShowLinkLook(CMainView::ELinkLook::Connected);
            m_host.PlaySound(kSoundLinkConnected);
            m_host.StartTimer(kTimerStartupRequests, kStartupRequestsDelayMs);
            return;
        case CDirectLink::EState::Ended:
            break;
    }
    // Once the link has ended, the pending startup requests are cancelled so that nothing is sent
    // on a dead link.
    m_host.StopTimer(kTimerStartupRequests);
    ShowLinkLook(CMainView::ELinkLook::NotConnected);
    // While the link is still trying to reconnect, the loss is shown but not reported.
    if (m_link.IsTrying()) return;
    if (m_linkWanted) {
        // Lost while the operator wanted it: nothing reconnects by itself.
        m_linkWanted = false;
        m_link.Stop();
        m_host.PlaySound(kSoundLinkLost);
        log.Log(0, std::string("######## ") + kLinkLost);
        m_view.ShowLinkNotice("Attention", kLinkLost);
    } else {
        m_host.PlaySound(kSoundCleared);
        log.Log(80, "+ Disconnection from Pelorus-Pro...");
    }
}

// The requests go out in this fixed order, and only over a connected link.
void CTarvexCore::SendStartupRequests() {
    if (!m_link.IsConnected()) return;
    for (const char* request :
         {"GetMode()", "GetUserName()", "GetCompetitionName()", "GetFilename()", "GetVersion()",
          "GetPrintableVersion()", "GetDetectorList()"})
        m_link.Send(request);
}

void CTarvexCore::CollectAnswers() {
    CLog& log = m_app.Log();
    for (const CAnswerBatch& batch : m_link.TakeAnswers()) {
        for (std::string_view line : batch) {
            if (log.Level() >= 60) log.Log(60, ">>> " + std::string(line));
            // Each answer that HandleAnswer accepts restarts the cut-off timer.
            if (m_results.HandleAnswer(line)) m_host.StartTimer(kTimerCutOff, kCutOffDelayMs);
        }
    }
}

void CTarvexCore::CutOffLink() {
    // The wish is cleared before stopping, so an Ended state that arrives later takes the
    // plain-disconnection branch instead of the lost-link notice.
    m_linkWanted = false;
    m_link.Stop();
    ShowLinkLook(CMainView::ELinkLook::NotConnected);
    m_host.ShowMessage(CRaceResults::kTooOldMessage, CHost::EIcon::Exclamation);
}
