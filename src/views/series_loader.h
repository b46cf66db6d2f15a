// CSeriesLoader: reads a recording for the History view on a thread of its own and works out its
// traces there too, so that a long recording never holds up the window. A recording, or a stretch
// of it, is read at the resolution it is drawn at: its samples where a pixel holds less than the
// narrowest bucket of the summary, else the summary's buckets of the widest width that is no
// wider than a pixel (worked out from the samples by the database where the summary is not whole). One read at a time:
// a new one replaces the one asked for before, and the read going on is broken off. The result goes to a handler that
// runs on the loader's thread; the view hands it on to the UI thread. Owned by the view, whose thread calls Load;
// destruction breaks off the read going on and joins the thread.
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
    // What to read: all of recording `recordingId`, or the stretch around [fromMs, toMs] (half
    // its length more on each side, so that a pan needs no new read at once); `columns` is the
    // width it is drawn at, in pixels.
    struct Request {
        int64_t recordingId = 0;
        bool whole = true;
        double fromMs = 0;
        double toMs = 0;
        int columns = 1;
    };
    struct Result {
        uint64_t ticket = 0;  // Load's return value
        // The traces read; null when they could not be. Shared, so that handing the result on
        // copies no samples.
        std::shared_ptr<CHistoryTraces> traces;
        // The stretch read (for all of a recording, its extent) and the summary's width index
        // it came from (none: the samples).
        double fromMs = 0;
        double toMs = 0;
        std::optional<size_t> width;
        std::string error;  // why there are no traces
    };
    using Handler = std::function<void(Result)>;

    explicit CSeriesLoader(Handler onDone);
    ~CSeriesLoader();
    CSeriesLoader(const CSeriesLoader&) = delete;
    CSeriesLoader& operator=(const CSeriesLoader&) = delete;

    // Reads what `request` asks of the database at `path`; the ticket of this read, which its
    // result carries. A read replaced before its end reports nothing.
    uint64_t Load(std::string path, const Request& request);
    // All of recording `recordingId`, drawn `columns` pixels wide.
    uint64_t Load(std::string path, int64_t recordingId, int columns = 1);

    // Tests only: runs on the loader's thread before each read, so that a test can hold the read
    // back until the UI thread has done what it checks; nullptr removes it.
    static void SetGateForTests(std::function<void()> gate);

  private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace xdsl
