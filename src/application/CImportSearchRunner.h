#pragma once

#include "base/CBackgroundWorker.h"
#include "import/CImportSearch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a search running off the window thread tells the host that started
// it (the import dialog, the console), on the window thread and in the order
// the search said it.
class CImportSearchView {
public:
    virtual ~CImportSearchView() = default;

    // Lines for the dialog's log, as many as came since the last call.
    virtual void SearchLines(const std::vector<std::string>& lines) = 0;
    // The progress window opens with its title and first text.
    virtual void SearchBegan(const std::string& title, const std::string& text) = 0;
    // The progress window's latest text; texts that came while the window
    // thread was busy are skipped.
    virtual void SearchProgress(const std::string& text) = 0;
    // The search ended, read to its end or stopped; its result was handed
    // over just before.
    virtual void SearchEnded() = 0;
};

// Runs box-file searches as tasks of a background worker: the reading,
// translation and purge happen off the window thread; the log lines, the
// progress texts and the result come back through the host's queue.
//
// Threads: everything here is called on the window thread. A search stops at
// its next progress step (every hundred lines) once cancelled; Stop waits for
// it at most CBackgroundWorker::kStopBound and drops what it would still say.
class CImportSearchRunner final {
public:
    using TDone = std::function<void(CImportResult result)>;

    explicit CImportSearchRunner(CHost& host);

    // Starts the search of `options`; `view` hears of it, and `done` receives
    // its result right before view.SearchEnded(). False, doing nothing, while
    // a search runs.
    bool Start(const CImportOptions& options, CImportSearchView& view, TDone done);
    // The progress window's Stop: the reading ends at its next step and what
    // was read so far is the result, delivered as usual.
    void Cancel();
    // The view goes: the search is cancelled and nothing more of it, result
    // included, reaches the view.
    void Abandon();
    // At exit: cancels the search and waits for it, within the bound.
    void Stop();
    bool IsRunning() const { return m_run != nullptr; }

private:
    struct CRun;
    class CWorkerSink;

    static void Drain(CRun& run);
    void Finish(const std::shared_ptr<CRun>& run, CImportResult& result);

    // The search running; null when none runs.
    std::shared_ptr<CRun> m_run;
    // Last: it stops, and its posts are dropped, before the rest goes.
    CBackgroundWorker m_worker;
};
