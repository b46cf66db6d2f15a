#include "link/link_manager.h"

#include <cerrno>
#include <new>
#include <utility>

#include "platform/window_registry.h"

namespace xdsl {

CLinkManager* CLinkManager::Instance() {
    // Never destroyed: worker threads may still reach it while static objects are torn down.
    static CLinkManager* instance = new (std::nothrow) CLinkManager;
    return instance;
}

void CLinkManager::Retire(std::shared_ptr<CWorkerThread> thread) {
    // Called with m_threadsLock held. A replaced thread is told to stop (receive and send threads
    // normally were already, by Disconnect). Threads that have ended are joined now (at once, as
    // they are done); the others wait in the list for a later call or for StopAllThreads.
    if (thread) {
        thread->Queue().Post({WM_LINK_STOP, 0, 0});
        thread->RequestStop();
        m_retired.push_back(std::move(thread));
    }
    std::erase_if(m_retired, [](const std::shared_ptr<CWorkerThread>& t) {
        if (t->Finished()) {
            t->Join(std::chrono::milliseconds(0));
            return true;
        }
        return false;
    });
}

void CLinkManager::SetReceiveThread(std::shared_ptr<CWorkerThread> thread) {
    std::lock_guard lock(m_threadsLock);
    m_receiveThreadId = thread ? thread->Id() : 0;
    Retire(std::exchange(m_receiveThread, std::move(thread)));
}

void CLinkManager::SetSendThread(std::shared_ptr<CWorkerThread> thread) {
    std::lock_guard lock(m_threadsLock);
    m_sendThreadId = thread ? thread->Id() : 0;
    Retire(std::exchange(m_sendThread, std::move(thread)));
}

void CLinkManager::SetKeepAliveThread(std::shared_ptr<CWorkerThread> thread) {
    std::lock_guard lock(m_threadsLock);
    m_keepAliveThreadId = thread ? thread->Id() : 0;
    Retire(std::exchange(m_keepAliveThread, std::move(thread)));
}

void CLinkManager::StopAllThreads(std::chrono::milliseconds timeout) {
    std::vector<std::shared_ptr<CWorkerThread>> threads;
    {
        std::lock_guard lock(m_threadsLock);
        threads = std::move(m_retired);
        m_retired.clear();
        for (auto* slot : {&m_receiveThread, &m_sendThread, &m_keepAliveThread}) {
            if (*slot) {
                threads.push_back(std::move(*slot));
            }
        }
        m_receiveThreadId = 0;
        m_sendThreadId = 0;
        m_keepAliveThreadId = 0;
    }
    Disconnect();
    for (auto& t : threads) {
        t->Queue().Post({WM_LINK_STOP, 0, 0});
        t->RequestStop();
    }
    for (auto& t : threads) {
        t->Join(timeout);
    }
}

bool CLinkManager::OpenPort(ThreadId receiveThread, const std::string& portName) {
    m_lastOpenError = 0;
    {
        std::lock_guard lock(m_linkLock);
        if (m_port) {
            return false;
        }
    }
    // The device is opened outside the link lock: a configuration error shows a box, and the UI
    // thread, which opens the port, must stay free to queue blocks while that box is up.
    auto port = std::unique_ptr<CSerialPort>(new (std::nothrow) CSerialPort);
    if (!port) {
        return false;
    }
    if (!port->Open(receiveThread, portName, 115200, 'N', 8, 1, CSerialPort::kEventRxChar | CSerialPort::kEventRxFlag,
                    512)) {
        m_lastOpenError = errno;
        return false;
    }
    std::lock_guard lock(m_linkLock);
    if (m_port) {
        return false;  // another open won meanwhile; ours closes as it goes
    }
    port->StartMonitor();
    m_port = std::move(port);
    return true;
}

bool CLinkManager::IsPortOpen() {
    std::lock_guard lock(m_linkLock);
    return m_port != nullptr;
}

bool CLinkManager::MarkConnected() {
    {
        std::lock_guard lock(m_linkLock);
        if (!m_port) {
            m_lastOpenError = EIO;  // opened, then lost before the connection was made
            return false;
        }
        m_connected = true;
    }
    NotifyStateChanged({LinkState::Connected});
    return true;
}

void CLinkManager::MarkReady() {
    {
        std::lock_guard lock(m_linkLock);
        if (!m_connected || m_ready) {
            return;
        }
        m_ready = true;
    }
    NotifyStateChanged({LinkState::Ready});
}

void CLinkManager::DropConnectionLocked() {
    PostThreadMessage(m_receiveThreadId, WM_LINK_STOP, 0, 0);
    PostThreadMessage(m_sendThreadId, WM_LINK_STOP, 0, 0);
    m_connected = false;
    m_ready = false;
    // What was queued for this tester is never sent to the next connection: a keep-alive line left
    // over would have the next tester's answer mark it ready before its handshake.
    m_sendQueue.Clear();
    if (m_port) {
        m_port->SignalShutdown();
        m_port.reset();  // waits until the monitor thread has closed the device and ended
    }
}

void CLinkManager::Disconnect() {
    {
        std::lock_guard lock(m_linkLock);
        if (!m_connected) {
            return;
        }
        DropConnectionLocked();
    }
    NotifyStateChanged({LinkState::Disconnected});
}

void CLinkManager::DeviceLost(ThreadId owner, int error) {
    {
        std::lock_guard lock(m_linkLock);
        if (!m_port || m_port->Owner() != owner) {
            return;
        }
        DropConnectionLocked();
    }
    NotifyStateChanged({LinkState::Lost, error});
}

void CLinkManager::SetStateListener(std::function<void()> listener) {
    std::lock_guard lock(m_listenerLock);
    m_listener = std::move(listener);
}

void CLinkManager::NotifyStateChanged(LinkStateChange change) {
    {
        std::lock_guard lock(m_listenerLock);
        if (m_listener) {
            m_listener();
        }
    }
    PostLinkStateChange(m_dataWindow, change);
}

bool CLinkManager::QueueSend(const uint8_t* data, int length) {
    if (length > kWriteBufferSize) {
        return false;
    }
    std::lock_guard lock(m_linkLock);
    return m_sendQueue.Push(data, length);
}

void CLinkManager::ClearSendQueue() {
    std::lock_guard lock(m_linkLock);
    m_sendQueue.Clear();
}

size_t CLinkManager::SendQueueCount() {
    std::lock_guard lock(m_linkLock);
    return m_sendQueue.Count();
}

void CLinkManager::SendNext() {
    std::lock_guard lock(m_linkLock);
    const std::vector<uint8_t>* head = m_sendQueue.Head();
    if (head == nullptr || !m_connected) {
        return;
    }
    if (m_port && m_port->Write(head->data(), head->size())) {
        m_sendQueue.Pop();
    }
}

void CLinkManager::SetValue(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_valuesLock);
    m_values[key] = value;
    ++m_valuesGeneration;
}

std::string LinkValues::Get(const std::string& key) const {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

LinkValues CLinkManager::GetValues() {
    std::lock_guard lock(m_valuesLock);
    return LinkValues{m_values, m_valuesGeneration.load()};
}

StatsValues CLinkManager::GetStatsValues() {
    std::lock_guard lock(m_valuesLock);
    return StatsValues{StatsValuesOf(m_values), m_valuesGeneration.load()};
}

void CLinkManager::ClearValues() {
    std::lock_guard lock(m_valuesLock);
    m_values.clear();
    ++m_valuesGeneration;
}

uint64_t CLinkManager::ReplaceValues(std::map<std::string, std::string> values) {
    std::lock_guard lock(m_valuesLock);
    m_values.swap(values);
    return ++m_valuesGeneration;
}

void CLinkManager::AppendBit(uint16_t value) {
    std::lock_guard lock(m_bitsLock);
    m_bits.push_back(value);
}

std::vector<uint16_t> CLinkManager::GetBits() {
    std::lock_guard lock(m_bitsLock);
    return m_bits;
}

void CLinkManager::ClearBits() {
    std::lock_guard lock(m_bitsLock);
    m_bits.clear();
}

void CLinkManager::ReplaceBits(std::vector<uint16_t> bits) {
    std::lock_guard lock(m_bitsLock);
    m_bits.swap(bits);
}

}  // namespace xdsl
