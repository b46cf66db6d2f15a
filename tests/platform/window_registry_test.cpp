/*
 * The tests register handlers as windows and send or post messages to them, with the test's own
 * thread acting as the UI thread. A send from a worker blocks until the UI loop runs the handler
 * and hands back its result, while a post only queues. The loop therefore has to run, or be
 * destroyed, before a worker's send can finish.
 */
#include "platform/window_registry.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "platform/plain_ui_loop.h"

namespace xdsl {
namespace {

using namespace std::chrono_literals;

TEST(WindowRegistry, SendFromAWorkerRunsTheHandlerOnTheUiThread) {
    CPlainUiLoop ui;
    std::thread::id handlerThread;
    WindowHandle window = CWindowRegistry::Instance().Register([&](const Message& msg) -> intptr_t {
        handlerThread = std::this_thread::get_id();
        return msg.lParam * 2;
    });
    auto result = std::async(std::launch::async, [&] { return SendWindowMessage(window, WM_USER, 0, 21); });
    // Calling result.get() straight away would block the thread that has to run the handler. The
    // condition checks with a zero wait, so the loop can keep delivering.
    ASSERT_TRUE(ui.RunUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, 5s, 5ms));
    EXPECT_EQ(result.get(), 42);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    // On the UI thread itself a send calls the handler directly.
    EXPECT_EQ(SendWindowMessage(window, WM_USER, 0, 5), 10);
    // The handler captures locals by reference, so it is unregistered before they go out of scope.
    CWindowRegistry::Instance().Unregister(window);
}

TEST(WindowRegistry, MessagesToADestroyedWindowAreDropped) {
    CPlainUiLoop ui;
    int calls = 0;
    WindowHandle window = CWindowRegistry::Instance().Register([&](const Message&) -> intptr_t { return ++calls; });
    EXPECT_TRUE(PostWindowMessage(window, WM_USER, 0, 0));
    CWindowRegistry::Instance().Unregister(window);  // destroyed before the post is delivered
    ui.RunFor(20ms);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(PostWindowMessage(window, WM_USER, 0, 0));
    auto sent = std::async(std::launch::async, [&] { return SendWindowMessage(window, WM_USER, 0, 0); });
    ASSERT_TRUE(ui.RunUntil([&] { return sent.wait_for(0s) == std::future_status::ready; }, 5s, 5ms));
    // The handler would return at least 1, so 0 can only mean that it did not run.
    EXPECT_EQ(sent.get(), 0);
    EXPECT_EQ(calls, 0);
}

TEST(WindowRegistry, PostsKeepTheirOrder) {
    CPlainUiLoop ui;
    std::vector<intptr_t> seen;
    WindowHandle window = CWindowRegistry::Instance().Register([&](const Message& msg) -> intptr_t {
        seen.push_back(msg.lParam);
        return 0;
    });
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i) {
            PostWindowMessage(window, WM_USER, 0, i);
        }
    });
    // Joining first puts the posts in the queue before the loop delivers, and seen is touched by
    // this thread alone.
    poster.join();
    ASSERT_TRUE(ui.RunUntil([&] { return seen.size() == 1000; }, 5s));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    }
    CWindowRegistry::Instance().Unregister(window);
}

TEST(WindowRegistry, SendNeverHangsWhenTheUiShutsDown) {
    // Both are declared outside the block because the worker uses window by reference, and
    // destroying a future from std::async waits for its task. Inside the block, that wait could
    // come before the loop is gone.
    std::future<intptr_t> sent;
    WindowHandle window = 0;
    {
        CPlainUiLoop ui;
        window = CWindowRegistry::Instance().Register([](const Message&) -> intptr_t { return 7; });
        // The loop never runs while the worker waits: the send is pending when the UI goes.
        sent = std::async(std::launch::async, [&] { return SendWindowMessage(window, WM_USER, 0, 0); });
        // Gives the worker time to enter the send; the 0 expected below differs from the handler's
        // 7.
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(sent.get(), 0);
    // With the UI gone a send returns at once.
    EXPECT_EQ(SendWindowMessage(window, WM_USER, 0, 0), 0);
    CWindowRegistry::Instance().Unregister(window);
}

}  // namespace
}  // namespace xdsl
