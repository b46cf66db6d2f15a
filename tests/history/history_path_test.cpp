// Where the line history lives: XDG_DATA_HOME when it is an absolute path, else under HOME.
#include "history/history_path.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace xdsl {
namespace {

// Sets or removes an environment variable for the test's life.
class CScopedEnv {
  public:
    CScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~CScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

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
        EXPECT_EQ(DefaultHistoryPath(), c.path) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

}  // namespace
}  // namespace xdsl
