// CSeriesLoader: reads a recording's samples for the History view on a thread of its own and works
// out its traces there too, so that a long recording never holds up the window. One read at a time: a new one replaces
// the one asked for before, and the read going on is broken off. The result goes to a handler that runs on the loader's
// thread; the view hands it on to the UI thread. Owned by the view, whose thread calls Load; destruction breaks off the
// read going on and joins the thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/history_store.h"
#include "views/history_traces.h"

namespace xdsl {

class CSeriesLoader {
  public:
    struct Result {
        uint64_t ticket = 0;  // Load's return value
        // The recording's traces; null when it could not be read. Shared, so that handing the
        // result on copies no samples.
        std::shared_ptr<CHistoryTraces> traces;
        std::string error;  // why there are no traces
    };
    using Handler = std::function<void(Result)>;

    explicit CSeriesLoader(Handler onDone);
    ~CSeriesLoader();
    CSeriesLoader(const CSeriesLoader&) = delete;
    CSeriesLoader& operator=(const CSeriesLoader&) = delete;

    // Reads recording `recordingId` of the database at `path`; the ticket of this read, which its
    // result carries. A read replaced before its end reports nothing.
    uint64_t Load(std::string path, int64_t recordingId);

    // Tests only: runs on the loader's thread before each read, so that a test can hold the read
    // back until the UI thread has done what it checks; nullptr removes it.
    static void SetGateForTests(std::function<void()> gate);

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace xdsl
