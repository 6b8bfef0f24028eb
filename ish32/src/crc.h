// CRC-16 (polynomial 1021, MSB first, start FFFF, final complement) and the
// common reflected CRC-32 (EDB88320), both as running registers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ish32 {

// Advances a CRC-16 register (no final complement) over data.
uint16_t crc16Update(uint16_t reg, const uint8_t* data, size_t n);
// The CRC-16 value of data: register FFFF, complemented at the end.
inline uint16_t crc16(const uint8_t* data, size_t n) {
  return static_cast<uint16_t>(crc16Update(0xFFFF, data, n) ^ 0xFFFF);
}

// A CRC-16 register moved on over n zero bytes, n fixed. The register is
// linear in its start and in the data, so the register over a piece of n
// bytes from any start is shift(start) ^ crc16Update(0, piece, n): one pass
// over a record's payload gives both the record CRC and the file CRC.
class Crc16Shift {
 public:
  explicit Crc16Shift(size_t n);
  uint16_t operator()(uint16_t reg) const { return static_cast<uint16_t>(hi_[reg >> 8] ^ lo_[reg & 0xFF]); }

 private:
  std::array<uint16_t, 256> hi_{}, lo_{};
};

class Crc16 {
 public:
  void update(const uint8_t* data, size_t n) { reg_ = crc16Update(reg_, data, n); }
  // Adds a piece of the shift's length whose register from zero is piece.
  void append(uint16_t piece, const Crc16Shift& shift) { reg_ = static_cast<uint16_t>(shift(reg_) ^ piece); }
  uint16_t value() const { return static_cast<uint16_t>(reg_ ^ 0xFFFF); }

 private:
  uint16_t reg_ = 0xFFFF;
};

uint32_t crc32Update(uint32_t reg, const uint8_t* data, size_t n);

class Crc32 {
 public:
  void update(const uint8_t* data, size_t n) { reg_ = crc32Update(reg_, data, n); }
  uint32_t value() const { return reg_ ^ 0xFFFFFFFFu; }

 private:
  uint32_t reg_ = 0xFFFFFFFFu;
};

}  // namespace ish32
