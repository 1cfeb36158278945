#include "base/CBackgroundWorker.h"

#include "support/CScriptedHost.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A switch a task waits on, so that a test decides when it goes on.
class CLatch {
public:
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    // False when `timeout` passed first, or `cancelled` said so.
    bool Wait(const CTaskContext* context = nullptr, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_open) {
            if (context && context->IsCancelled()) return false;
            if (m_opened.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                                 1ms)) == std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline)
                return false;
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

class BackgroundWorkerThreadedTest : public ::testing::Test {
protected:
    bool Eventually(const std::function<bool()>& done) {
        return WaitUntil(done, 10s, [this] { host.RunPending(); });
    }

    CScriptedHost host;
};

}  // namespace

// Tasks run one after the other in the order queued, and each result reaches
// the window thread in that order.
TEST_F(BackgroundWorkerThreadedTest, TasksRunInOrderAndPostTheirResults) {
    CBackgroundWorker worker(host, "test");
    std::vector<int> results;
    for (int i = 0; i < 20; ++i)
        worker.Run([&results, i](const CTaskContext& context) {
            context.PostResult([&results, i] { results.push_back(i); });
        });
    ASSERT_TRUE(Eventually([&] { return results.size() == 20 && !worker.IsBusy(); }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(results[i], i);
}

// The situations that every user of the worker meets, one row each. The task
// waits for a latch (or for its cancellation, when it heeds it), then posts
// a result.
TEST_F(BackgroundWorkerThreadedTest, CancelOwnerGoneAndBoundedStop) {
    enum class EAct { Cancel, OpenThenDestroyWorker, StopAtBound };
    struct CCase {
        const char* name;
        EAct act;
        bool heedsCancel;
        bool expectResult;
    };
    const CCase cases[] = {
        // Cancel reaches a running task, which ends early and still reports.
        {"cancel mid-run", EAct::Cancel, true, true},
        // The owner (here, the worker itself) goes before the result is
        // taken: the posted result is dropped, never run on a dead owner.
        {"owner gone before the result", EAct::OpenThenDestroyWorker, true, false},
        // A task that ignores cancellation: Stop returns false at its bound,
        // and what the task posts when it ends at last is dropped.
        {"stop with a task that never ends", EAct::StopAtBound, false, false},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.name);
        CLatch started;
        auto release = std::make_shared<CLatch>();
        auto resultSeen = std::make_shared<std::atomic<bool>>(false);
        auto taskEnded = std::make_shared<std::atomic<bool>>(false);
        std::optional<CBackgroundWorker> worker;
        worker.emplace(host, "test");
        worker->Run([&started, release, resultSeen, taskEnded,
                     heeds = test.heedsCancel](const CTaskContext& context) {
            started.Open();
            release->Wait(heeds ? &context : nullptr);
            context.PostResult([resultSeen] { *resultSeen = true; });
            *taskEnded = true;
        });
        ASSERT_TRUE(started.Wait());
        switch (test.act) {
            case EAct::Cancel:
                worker->CancelAll();
                ASSERT_TRUE(WaitUntil([&] { return taskEnded->load(); }));
                break;
            case EAct::OpenThenDestroyWorker:
                release->Open();
                ASSERT_TRUE(WaitUntil([&] { return taskEnded->load(); }));
                worker.reset();
                break;
            case EAct::StopAtBound: {
                const auto before = std::chrono::steady_clock::now();
                EXPECT_FALSE(worker->Stop(100ms));
                EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
                release->Open();
                ASSERT_TRUE(WaitUntil([&] { return taskEnded->load(); }));
                break;
            }
        }
        host.RunPending();
        EXPECT_EQ(resultSeen->load(), test.expectResult);
    }
}

// Tasks queued behind a cancelled one are dropped; a task queued afterwards runs.
TEST_F(BackgroundWorkerThreadedTest, CancelDropsTheWaitingTasks) {
    CBackgroundWorker worker(host, "test");
    CLatch started;
    std::atomic<int> ran{0};
    worker.Run([&](const CTaskContext& context) {
        started.Open();
        CLatch never;
        never.Wait(&context);
    });
    for (int i = 0; i < 5; ++i) worker.Run([&](const CTaskContext&) { ++ran; });
    ASSERT_TRUE(started.Wait());
    worker.CancelAll();
    worker.Run([&](const CTaskContext&) { ran += 100; });
    ASSERT_TRUE(Eventually([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(ran.load(), 100);
}

// However many reports a task makes, the window thread runs at most one
// handler per drain, with the latest figures.
TEST_F(BackgroundWorkerThreadedTest, ProgressCoalescesToTheLatest) {
    CBackgroundWorker worker(host, "test");
    std::vector<std::pair<int64_t, int64_t>> seen;
    std::atomic<bool> done{false};
    worker.Run(
        [&](const CTaskContext& context) {
            for (int64_t i = 1; i <= 100000; ++i) context.ReportProgress(i, 100000);
            done = true;
        },
        [&](int64_t value, int64_t total) { seen.emplace_back(value, total); });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    host.RunPending();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(int64_t{100000}, int64_t{100000}));
}

// The owner goes while its task posts without pause: ending the posts races
// with none of them, and none runs afterwards.
TEST_F(BackgroundWorkerThreadedTest, DestroyedWhileItsTaskPostsRunsNoneOfThem) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    CLatch posting;
    {
        CBackgroundWorker worker(host, "test");
        worker.Run(
            [seen, &posting](const CTaskContext& context) {
                while (!context.IsCancelled()) {
                    context.PostResult([seen] { ++*seen; });
                    context.ReportProgress(1, 2);
                    posting.Open();
                }
            },
            [seen](int64_t, int64_t) { ++*seen; });
        ASSERT_TRUE(posting.Wait());
    }
    host.RunPending();
    EXPECT_EQ(seen->load(), 0);
}
