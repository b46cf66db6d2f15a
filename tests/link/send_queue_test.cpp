// The send queue lets no block outlive it in memory: a block may hold the settings password, so
// whatever way it leaves the queue, the memory it gave back must no longer hold it. This test
// program replaces the global allocation functions to look at every block as it is freed.
#include "link/send_queue.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <new>
#include <string_view>

namespace {

constexpr std::string_view kSecret = "pw:S3cret!pass";

std::atomic<bool> g_watching{false};
std::atomic<int> g_secretsFreed{0};

void Release(void* p) noexcept {
    if (p != nullptr && g_watching.load()) {
        const auto* bytes = static_cast<const char*>(p);
        const std::string_view block(bytes, malloc_usable_size(p));
        if (block.find(kSecret) != std::string_view::npos) {
            ++g_secretsFreed;
        }
    }
    std::free(p);
}

}  // namespace

void* operator new(size_t size) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}

namespace xdsl {
namespace {

bool PushText(CSendQueue& queue, std::string_view text) {
    return queue.Push(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

TEST(SendQueueWipe, NoWayOutOfTheQueueLeavesThePasswordInFreedMemory) {
    const struct {
        const char* name;
        std::function<void(CSendQueue&)> leave;  // the secret block is at the head
    } cases[] = {
        {"taken by the send step", [](CSendQueue& queue) { queue.Pop(); }},
        {"dropped for the 102nd block",
         [](CSendQueue& queue) {
             for (size_t i = 0; i < CSendQueue::kMaxBlocks; ++i) {
                 PushText(queue, "tulep\n");
             }
         }},
        {"cleared", [](CSendQueue& queue) { queue.Clear(); }},
        {"destroyed with the queue", [](CSendQueue&) {}},
    };
    for (const auto& c : cases) {
        g_secretsFreed = 0;
        g_watching = true;
        {
            CSendQueue queue;
            ASSERT_TRUE(PushText(queue, kSecret));
            ASSERT_TRUE(PushText(queue, "adsl info --stats\n"));
            c.leave(queue);
        }
        g_watching = false;
        EXPECT_EQ(g_secretsFreed.load(), 0) << c.name;
    }
}

// The check itself: a block freed as it is still holds the password and is seen.
TEST(SendQueueWipe, AFreedBlockThatHoldsThePasswordIsSeen) {
    g_secretsFreed = 0;
    g_watching = true;
    delete new std::string(std::string(kSecret) + " and more, too long for the short-string buffer");
    g_watching = false;
    EXPECT_EQ(g_secretsFreed.load(), 1);
}

}  // namespace
}  // namespace xdsl
