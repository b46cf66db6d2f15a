#include "platform/thread_queue.h"

#include <gtest/gtest.h>
#include <thread>

#include "platform/worker_thread.h"

namespace xdsl {
namespace {

TEST(ThreadQueue, MessagesFromAnotherThreadArriveInOrder) {
    CThreadQueue queue;
    constexpr int kCount = 100000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            queue.Post({WM_USER, static_cast<uintptr_t>(i), 0});
        }
    });
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(queue.Get().wParam, static_cast<uintptr_t>(i));
    }
    producer.join();
}

TEST(ThreadQueue, PeekLeavesTheMessageAndGetForTimesOutWhenEmpty) {
    CThreadQueue queue;
    EXPECT_FALSE(queue.Peek());
    EXPECT_FALSE(queue.GetFor(std::chrono::milliseconds(1)));
    queue.Post({1, 0, 0});
    queue.Post({2, 0, 0});
    ASSERT_TRUE(queue.Peek());
    EXPECT_EQ(queue.Peek()->message, 1u);
    EXPECT_EQ(queue.Get().message, 1u);
    EXPECT_EQ(queue.GetFor(std::chrono::milliseconds(1))->message, 2u);
}

TEST(WorkerThread, PostReachesARunningThreadAndFailsAfterItEnded) {
    auto worker = CWorkerThread::Start([](CWorkerThread& self) { return static_cast<int>(self.Queue().Get().wParam); });
    ASSERT_TRUE(worker);
    EXPECT_TRUE(PostThreadMessage(worker->Id(), WM_USER, 42, 0));
    EXPECT_TRUE(worker->Join(std::chrono::seconds(5)));
    EXPECT_EQ(worker->ExitCode(), 42);
    EXPECT_FALSE(PostThreadMessage(worker->Id(), WM_USER, 1, 0));
    EXPECT_FALSE(PostThreadMessage(0, WM_USER, 1, 0));
}

TEST(WorkerThread, RequestStopCutsASleepShort) {
    auto worker =
        CWorkerThread::Start([](CWorkerThread& self) { return self.SleepFor(std::chrono::hours(1)) ? 1 : 0; });
    ASSERT_TRUE(worker);
    worker->RequestStop();
    EXPECT_TRUE(worker->Join(std::chrono::seconds(5)));
    EXPECT_EQ(worker->ExitCode(), 0);
}

}  // namespace
}  // namespace xdsl
