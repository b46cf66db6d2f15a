// A Linux eventfd as a manual-reset event: Signal sets it, Reset clears it, poll sees it readable.
#pragma once

namespace xdsl {

// Owns the descriptor; Valid is false when the system could not make one.
class CEventFd {
  public:
    CEventFd();
    ~CEventFd();
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Signal();
    void Reset();

  private:
    int m_fd;
};

}  // namespace xdsl
