/*
 * The tests drive a message queue owned by one thread from other threads, and then a worker thread
 * that carries such a queue. Posting appends and the owner takes from the front, so a result can
 * be checked against posting order. Room signalling lets a producer wait on a file descriptor
 * until the backlog falls below a mark. The worker tests reach the queue through the thread id and
 * read results from the exit code after joining.
 */
#include "platform/thread_queue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <vector>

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
    // This loop may overtake the producer, so it relies on Get waiting for a message. The index in
    // wParam exposes a lost, repeated or reordered message at the first mismatch.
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

TEST(ThreadQueue, BytePostsAreOneMessageEachInOrderWithTheOtherPosts) {
    CThreadQueue queue;
    const uint8_t bytes[] = {0x00, 0x3E, 0xFF};
    queue.Post({1, 10, 0});
    // Each byte becomes the wParam of its own message and 9 is repeated as the lParam, so 0x3E
    // arrives as {WM_USER + 7, 0x3E, 9}.
    ASSERT_TRUE(queue.PostBytes(WM_USER + 7, bytes, 9));
    queue.Post({2, 20, 0});
    ASSERT_TRUE(queue.PostBytes(WM_USER + 7, std::span<const uint8_t>(bytes, 1), 9));
    // 1 + 3 + 1 + 1 messages: a byte post counts once per byte, not once per call.
    EXPECT_EQ(queue.Waiting(), 6u);

    struct Expected {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    const Expected expected[] = {{1, 10, 0}, {WM_USER + 7, 0x00, 9}, {WM_USER + 7, 0x3E, 9}, {WM_USER + 7, 0xFF, 9},
                                 {2, 20, 0}, {WM_USER + 7, 0x00, 9}};
    for (const Expected& e : expected) {
        auto peeked = queue.Peek();
        ASSERT_TRUE(peeked);
        Message msg = queue.Get();
        EXPECT_EQ(peeked->wParam, msg.wParam);
        EXPECT_EQ(msg.message, e.message);
        EXPECT_EQ(msg.wParam, e.wParam);
        EXPECT_EQ(msg.lParam, e.lParam);
    }
    EXPECT_FALSE(queue.GetFor(std::chrono::milliseconds(1)));
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(ThreadQueue, RoomSignalFiresOnceTheOwnerHasTakenEnough) {
    CThreadQueue queue;
    std::vector<uint8_t> burst(100, 'a');
    ASSERT_TRUE(queue.PostBytes(WM_USER, burst, 0));
    EXPECT_FALSE(queue.ArmRoomSignal(100)) << "no more than the mark waits: room already";
    ASSERT_TRUE(queue.ArmRoomSignal(50));
    pollfd room{queue.RoomFd(), POLLIN, 0};
    // A batch counts whole until the owner takes the next one.
    for (int i = 0; i < 100; ++i) {
        queue.Get();
    }
    // A zero timeout makes poll report the present state without waiting.
    EXPECT_EQ(poll(&room, 1, 0), 0);
    ASSERT_TRUE(queue.PostBytes(WM_USER, std::span<const uint8_t>(burst.data(), 10), 0));
    queue.Get();  // takes the 10 as the new batch: 10 wait, fewer than 50
    EXPECT_EQ(poll(&room, 1, 0), 1);

    // Closing refuses posts and releases a producer waiting for room.
    ASSERT_TRUE(queue.PostBytes(WM_USER, burst, 0));
    // The 100 new bytes alone exceed the mark of 5, so the signal can be armed.
    ASSERT_TRUE(queue.ArmRoomSignal(5));
    queue.Close();
    EXPECT_EQ(poll(&room, 1, 0), 1);
    EXPECT_FALSE(queue.PostBytes(WM_USER, burst, 0));
    EXPECT_FALSE(queue.Post({1, 0, 0}));
}

TEST(WorkerThread, PostReachesARunningThreadAndFailsAfterItEnded) {
    auto worker = CWorkerThread::Start([](CWorkerThread& self) { return static_cast<int>(self.Queue().Get().wParam); });
    ASSERT_TRUE(worker);
    // The post may come before the worker reaches Get; the message then waits in its queue.
    EXPECT_TRUE(PostThreadMessage(worker->Id(), WM_USER, 42, 0));
    EXPECT_TRUE(worker->Join(std::chrono::seconds(5)));
    EXPECT_EQ(worker->ExitCode(), 42);
    EXPECT_FALSE(PostThreadMessage(worker->Id(), WM_USER, 1, 0));
    EXPECT_FALSE(PostThreadMessage(0, WM_USER, 1, 0));
}

TEST(WorkerThread, RequestStopCutsASleepShort) {
    // A full sleep would give exit code 1, so 0 shows that the stop request ended it.
    auto worker =
        CWorkerThread::Start([](CWorkerThread& self) { return self.SleepFor(std::chrono::hours(1)) ? 1 : 0; });
    ASSERT_TRUE(worker);
    worker->RequestStop();
    EXPECT_TRUE(worker->Join(std::chrono::seconds(5)));
    EXPECT_EQ(worker->ExitCode(), 0);
}

}  // namespace
}  // namespace xdsl
