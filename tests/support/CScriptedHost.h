#pragma once

#include "base/CHost.h"
#include "base/CMainView.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A host whose clock, keys and answers the test decides. Posted tasks and
// timers run only when the test says so, on the test's thread.
class CScriptedHost final : public CHost {
public:
    struct CShownMessage {
        std::string text;
        EIcon icon;
    };

    CScriptedHost();

    void Post(std::function<void()> task) override;
    void StartTimer(ETimer id, int periodMs) override;
    void StopTimer(ETimer id) override;
    void ShowMessage(const std::string& text, EIcon icon) override;
    bool AskQuestion(const std::string& text) override;
    void PlaySound(ESound sound) override { sounds.push_back(sound); }
    bool CreateVoice() override {
        ++voiceCreations;
        return voiceAvailable;
    }
    void Speak(const std::string& text) override { spoken.push_back(text); }
    bool IsCtrlHeld() override { return ctrlHeld; }
    bool IsScrollLockOn() override { return scrollLockOn; }
    std::chrono::system_clock::time_point Now() override;

    // Runs the posted tasks, including those they post, until none is left.
    void RunPending();
    // Moves the clock by `ms`, firing every timer that falls due on the way
    // (in time order) and running the posted tasks after each.
    void Advance(int ms);
    // Sets the clock; timers that fall overdue tick once at the next Advance().
    void SetNow(std::chrono::system_clock::time_point now);
    bool IsTimerRunning(ETimer id) const { return m_timers.count(id) != 0; }

    // Answers for the next questions, used in order; a question with no
    // answer left fails the test.
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<CShownMessage> messages;
    std::vector<ESound> sounds;
    std::vector<std::string> spoken;
    bool ctrlHeld = false;
    bool scrollLockOn = false;
    // Whether CreateVoice() finds a voice, and how often it was asked.
    bool voiceAvailable = true;
    int voiceCreations = 0;

private:
    struct CTimer {
        int periodMs;
        std::chrono::system_clock::time_point due;
    };

    std::atomic<std::chrono::system_clock::rep> m_now;
    std::mutex m_postMutex;
    std::deque<std::function<void()>> m_posted;
    std::map<ETimer, CTimer> m_timers;
};

// A main view that records what the core shows.
class CRecordingView final : public CMainView {
public:
    void AppendLogLine(const std::string& line) override { logLines.push_back(line); }
    void RemoveFirstLogLines(int count) override;
    void ClearLogLines() override { logLines.clear(); }
    void SelectLogLevel(int choiceIndex) override { logLevelChoice = choiceIndex; }
    void ShowDayIndicator(const std::string& text) override { dayIndicators.push_back(text); }
    void ShowCount(const std::string& label) override { counts.push_back(label); }
    void ShowVersion(const std::string& text) override { version = text; }
    void AppendDetectionRow(const std::string& text) override { detectionRows.push_back(text); }
    void RemoveFirstDetectionRows(int count) override;
    void ClearDetectionRows() override { detectionRows.clear(); }
    void ScrollDetectionRows(int topIndex) override { detectionTop = topIndex; }
    void RefreshDetectionRows() override { ++detectionRefreshes; }
    void ShowDetectionOptions(bool logDetections, bool scroll) override {
        detectionOptions = {logDetections, scroll};
    }
    void AppendSummaryRow(const CSummaryItem& item) override;
    void RemoveFirstSummaryRows(int count) override;
    void ClearSummaryRows() override { summaryRows.clear(); }
    void ShowBoxState(int number, const std::string& label, EBoxState state) override {
        boxStates.push_back("[Box " + std::to_string(number) + "] " + label + " " +
                            BoxStateText(state));
    }
    void ShowAcquiring(bool on) override { acquiring.push_back(on); }
    void ShowRunner(const std::string& name, const std::string& time,
                    const std::string& ranks) override {
        runners.push_back(name + "\t" + time + "\t" + ranks);
    }
    void ShowLinkLook(ELinkLook look) override { linkLooks.push_back(look); }
    void ShowLinkNotice(const std::string& title, const std::string& text) override {
        linkNotices.push_back(title + ": " + text);
    }
    void BringToFront() override { ++broughtToFront; }

    std::deque<std::string> logLines;
    int logLevelChoice = -2;
    std::vector<std::string> dayIndicators;
    std::vector<std::string> counts;
    std::string version;
    std::deque<std::string> detectionRows;
    int detectionTop = -1;
    int detectionRefreshes = 0;
    std::pair<bool, bool> detectionOptions{false, false};
    // Each summary row as its fields joined by tabs.
    std::deque<std::string> summaryRows;
    std::vector<std::string> boxStates;
    std::vector<bool> acquiring;
    // Each runner panel as "name<TAB>time<TAB>ranks".
    std::vector<std::string> runners;
    std::vector<ELinkLook> linkLooks;
    std::vector<std::string> linkNotices;
    int broughtToFront = 0;
};
