#include "application/CImportSearchRunner.h"

#include <atomic>
#include <mutex>
#include <utility>

// What one search shares between the worker, which says things, and the
// window thread, which shows them.
struct CImportSearchRunner::CRun {
    // One thing the search said, kept in order: a log line, or the opening
    // of the progress window.
    struct CEvent {
        bool begin = false;
        std::string title;
        std::string text;
    };

    // Window thread only; null once the view went.
    CImportSearchView* view = nullptr;
    TDone done;
    // The operator's Stop, which ends this search only: a search queued
    // behind one abandoned still runs.
    std::atomic<bool> stopped{false};

    std::mutex mutex;
    std::vector<CEvent> events;
    // A drain of `events` waits for the window thread: the next events join
    // it instead of posting their own, so a verbose search of a million
    // lines costs a few hundred window tasks, not a million.
    bool drainPosted = false;
    std::string progress;
};

// The search's side of a run, on the worker thread.
class CImportSearchRunner::CWorkerSink final : public CImportSink {
public:
    CWorkerSink(std::shared_ptr<CRun> run, const CTaskContext& context)
        : m_run(std::move(run)), m_context(context) {}

    void Log(const std::string& line) override { Queue({false, {}, line}); }
    void Begin(const std::string& title, const std::string& text) override {
        Queue({true, title, text});
    }
    bool Step(const std::string& text) override {
        {
            const std::lock_guard lock(m_run->mutex);
            m_run->progress = text;
        }
        m_context.ReportProgress(++m_steps, 0);
        return !m_context.IsCancelled() && !m_run->stopped.load();
    }
    // The window closes when the result arrives.
    void End() override {}

private:
    void Queue(CRun::CEvent event) {
        {
            const std::lock_guard lock(m_run->mutex);
            m_run->events.push_back(std::move(event));
            if (m_run->drainPosted) return;
            m_run->drainPosted = true;
        }
        m_context.PostResult([run = m_run] { Drain(*run); });
    }

    const std::shared_ptr<CRun> m_run;
    const CTaskContext& m_context;
    int64_t m_steps = 0;
};

CImportSearchRunner::CImportSearchRunner(CHost& host) : m_worker(host, "import search") {}

bool CImportSearchRunner::Start(const CImportOptions& options, CImportSearchView& view,
                                TDone done) {
    if (m_run) return false;
    auto run = std::make_shared<CRun>();
    run->view = &view;
    run->done = std::move(done);
    m_run = run;
    m_worker.Run(
        [this, run, options](const CTaskContext& context) {
            CWorkerSink sink(run, context);
            auto result = std::make_shared<CImportResult>(CImportSearch::Run(options, sink));
            // After every drain and progress posted: the view has all the
            // lines before it learns of the end.
            context.PostResult([this, run, result] { Finish(run, *result); });
        },
        [run](int64_t, int64_t) {
            // The lines said before this step come first.
            Drain(*run);
            std::string text;
            {
                const std::lock_guard lock(run->mutex);
                text.swap(run->progress);
            }
            if (run->view && !text.empty()) run->view->SearchProgress(text);
        });
    return true;
}

void CImportSearchRunner::Drain(CRun& run) {
    std::vector<CRun::CEvent> events;
    {
        const std::lock_guard lock(run.mutex);
        events.swap(run.events);
        run.drainPosted = false;
    }
    std::vector<std::string> lines;
    for (CRun::CEvent& event : events) {
        if (!run.view) return;
        if (!event.begin) {
            lines.push_back(std::move(event.text));
            continue;
        }
        if (!lines.empty()) run.view->SearchLines(lines);
        lines.clear();
        if (run.view) run.view->SearchBegan(event.title, event.text);
    }
    if (run.view && !lines.empty()) run.view->SearchLines(lines);
}

void CImportSearchRunner::Finish(const std::shared_ptr<CRun>& run, CImportResult& result) {
    Drain(*run);
    if (run != m_run) return;
    m_run.reset();
    CImportSearchView* view = run->view;
    const TDone done = std::move(run->done);
    run->view = nullptr;
    if (done) done(std::move(result));
    if (view) view->SearchEnded();
}

void CImportSearchRunner::Cancel() {
    if (m_run) m_run->stopped = true;
}

void CImportSearchRunner::Abandon() {
    m_worker.CancelAll();
    if (!m_run) return;
    m_run->view = nullptr;
    m_run->done = nullptr;
    m_run.reset();
}

void CImportSearchRunner::Stop() {
    Abandon();
    m_worker.Stop();
}
