// A pseudo-terminal pair for serial-port tests: the program opens the slave path as its device,
// the test plays the tester on the master side.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace xdsl {

// Opens a master, unlocks its slave and keeps one slave descriptor of its own in raw mode, so
// bytes pass unchanged and the master never sees EIO while the program has the slave closed.
// Valid is false when the system gave no pair. Not thread-safe; one test thread uses it.
class CPtyPair {
  public:
    CPtyPair();
    ~CPtyPair();
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    bool Valid() const { return m_master >= 0 && m_slave >= 0; }
    int MasterFd() const { return m_master; }
    // The helper's own slave descriptor (writes through it reach the master after the program's).
    int SlaveFd() const { return m_slave; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Writes all bytes to the master (the program receives them); false on error.
    bool WriteMaster(const std::vector<uint8_t>& bytes);
    // Reads from the master until `count` bytes came or the deadline passed; returns what came.
    std::vector<uint8_t> ReadMaster(size_t count, std::chrono::milliseconds deadline);
    // Reads from the master until `last` came (included) or the deadline passed.
    std::vector<uint8_t> ReadMasterUntil(uint8_t last, std::chrono::milliseconds deadline);
    // Closes the master and the helper's slave descriptor: the program's side hangs up.
    void CloseMaster();

  private:
    template <typename Done>
    std::vector<uint8_t> ReadMasterWhile(Done done, std::chrono::milliseconds deadline);

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

}  // namespace xdsl
