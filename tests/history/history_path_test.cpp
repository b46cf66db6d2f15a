// Where the line history lives: XDG_DATA_HOME when it is an absolute path, else under HOME.
#include "history/history_path.h"

#include <gtest/gtest.h>
#include <string>

#include "support/scoped_env.h"

namespace xdsl {
namespace {

using test::CScopedEnv;

// Runs DefaultHistoryPath() under each row's pair of environment variables: unset, empty and
// relative data directories must give the same path under HOME, and with both variables unset the
// result is an empty string.
TEST(HistoryPath, DataHomeFirstThenTheUsualFallback) {
    struct Case {
        const char* dataHome;
        const char* home;
        const char* path;
    } cases[] = {
        {"/data", "/home/tech", "/data/xdsltm/history.sqlite"},
        {nullptr, "/home/tech", "/home/tech/.local/share/xdsltm/history.sqlite"},
        {"", "/home/tech", "/home/tech/.local/share/xdsltm/history.sqlite"},
        {"relative/dir", "/home/tech", "/home/tech/.local/share/xdsltm/history.sqlite"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        CScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        CScopedEnv home("HOME", c.home);
        // Streaming a null char pointer is not allowed, so rows with an unset variable print a
        // word instead.
        EXPECT_EQ(DefaultHistoryPath(), c.path) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

}  // namespace
}  // namespace xdsl
