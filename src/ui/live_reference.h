// CLiveReference: the bit table a technician holds as the reference for the live channel-bit view
// (taken from the view itself or from a record in the record browser), with the name it is shown
// under. The main frame keeps one until it is cleared or the program ends, so that it outlives
// the view; views reach it through IFrameServices. Plain values; UI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace xdsl {

class CLiveReference {
  public:
    bool IsHeld() const { return m_held; }
    // Empty while none is held.
    const std::vector<uint16_t>& Bits() const { return m_bits; }
    // "held 10:42:07" or "file · No.3".
    const QString& Name() const { return m_name; }

    // Replaces any reference held before.
    void Hold(std::vector<uint16_t> bits, QString name) {
        m_bits = std::move(bits);
        m_name = std::move(name);
        m_held = true;
    }
    void Clear() {
        m_bits.clear();
        m_name.clear();
        m_held = false;
    }

  private:
    bool m_held = false;
    std::vector<uint16_t> m_bits;
    QString m_name;
};

}  // namespace xdsl
