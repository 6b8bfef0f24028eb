// CRC-16 (polynomial 1021, MSB first, start FFFF, final complement) and the
// common reflected CRC-32 (EDB88320), both as running registers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ish32 {

// Advances a CRC-16 register (no final complement) over data.
uint16_t crc16Update(uint16_t reg, const uint8_t* data, size_t n);
// The CRC-16 value of data: register FFFF, complemented at the end.
inline uint16_t crc16(const uint8_t* data, size_t n) {
  return static_cast<uint16_t>(crc16Update(0xFFFF, data, n) ^ 0xFFFF);
}

class Crc16 {
 public:
  void update(const uint8_t* data, size_t n) { reg_ = crc16Update(reg_, data, n); }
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
