/*
 * Implements a host whose clock is a stored tick count, whose posted tasks wait in a queue and
 * whose timers are due times in a map. Nothing runs until the test calls RunPending or Advance.
 * Advance moves the clock from one due timer to the next, firing each and then running the posted
 * tasks, so timers and tasks take turns in time order. The recording view's removal helpers trim
 * rows from the front.
 */
#include "CScriptedHost.h"

#include "detections/CSummaryView.h"

#include <gtest/gtest.h>

#include <algorithm>

CScriptedHost::CScriptedHost()
    : m_now(std::chrono::system_clock::now().time_since_epoch().count()) {}

void CScriptedHost::Post(std::function<void()> task) {
    // The lock makes Post callable from other threads; the tasks themselves still run only in
    // RunPending.
    std::lock_guard lock(m_postMutex);
    m_posted.push_back(std::move(task));
}

void CScriptedHost::StartTimer(ETimer id, int periodMs) {
    // Starting a running timer again replaces it, and its first tick comes one period from the
    // scripted now.
    m_timers[id] = CTimer{periodMs, Now() + std::chrono::milliseconds(periodMs)};
}

void CScriptedHost::StopTimer(ETimer id) { m_timers.erase(id); }

void CScriptedHost::ShowMessage(const std::string& text, EIcon icon) {
    messages.push_back({text, icon});
}

bool CScriptedHost::AskQuestion(const std::string& text) {
    questions.push_back(text);
    if (answers.empty()) {
        // The unexpected question fails the test, but false is still returned so the code under
        // test carries on.
        ADD_FAILURE() << "Unexpected question: " << text;
        return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::chrono::system_clock::time_point CScriptedHost::Now() {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(m_now.load()));
}

void CScriptedHost::SetNow(std::chrono::system_clock::time_point now) {
    m_now.store(now.time_since_epoch().count());
    // A jump of the clock makes overdue timers tick once, as a late timer does.
    for (auto& [id, timer] : m_timers)
        if (timer.due < now) timer.due = now;
}

void CScriptedHost::RunPending() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_postMutex);
            if (m_posted.empty()) return;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        task();
    }
}

void CScriptedHost::Advance(int ms) {
    // Tasks already posted run first, at the current time.
    RunPending();
    const auto end = Now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](auto& a, auto& b) { return a.second.due < b.second.due; });
        if (next == m_timers.end() || next->second.due > end) break;
        const ETimer id = next->first;
        // With a 500 ms period due 500 ms from now, Advance(1200) fires at +500 and +1000, stops
        // because +1500 is past the end, and leaves the clock at +1200.
        SetNow(next->second.due);
        // The next due time is set before FireTimer, so a handler that restarts or stops its own
        // timer keeps the final say.
        next->second.due += std::chrono::milliseconds(next->second.periodMs);
        FireTimer(id);
        RunPending();
    }
    SetNow(end);
}

namespace {
template <class TRows>
void EraseFirst(TRows& rows, int count) {
    // The count is clamped to 0..size, so a negative or too large count removes nothing or
    // everything.
    const auto n = std::min<size_t>(std::max(count, 0), rows.size());
    rows.erase(rows.begin(), rows.begin() + n);
}
}  // namespace

void CRecordingView::RemoveFirstDetectionRows(int count) { EraseFirst(detectionRows, count); }
void CRecordingView::RemoveFirstSummaryRows(int count) { EraseFirst(summaryRows, count); }

void CRecordingView::AppendSummaryRow(const CSummaryItem& item) {
    summaryRows.push_back(SummaryRowText(item));
}

void CRecordingView::RemoveFirstLogLines(int count) { EraseFirst(logLines, count); }
