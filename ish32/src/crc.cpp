#include "crc.h"

#include <array>
#include <cstring>

namespace ish32 {
namespace {

// Slicing by 8: a file CRC runs over every byte of the file, so it is worth it.
struct Crc16Tables {
  std::array<std::array<uint16_t, 256>, 8> t{};
  Crc16Tables() {
    for (unsigned b = 0; b < 256; ++b) {
      uint16_t r = static_cast<uint16_t>(b << 8);
      for (int i = 0; i < 8; ++i) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : (r << 1));
      t[0][b] = r;
    }
    for (unsigned b = 0; b < 256; ++b)
      for (int k = 1; k < 8; ++k)
        t[k][b] = static_cast<uint16_t>((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
  }
};

struct Crc32Tables {
  std::array<std::array<uint32_t, 256>, 8> t{};
  Crc32Tables() {
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t r = b;
      for (int i = 0; i < 8; ++i) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : (r >> 1);
      t[0][b] = r;
    }
    for (unsigned b = 0; b < 256; ++b)
      for (int k = 1; k < 8; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  }
};

const Crc16Tables& tables16() {
  static const Crc16Tables t;
  return t;
}
const Crc32Tables& tables32() {
  static const Crc32Tables t;
  return t;
}

}  // namespace

uint16_t crc16Update(uint16_t reg, const uint8_t* p, size_t n) {
  const auto& t = tables16().t;
  uint32_t r = reg;
  while (n >= 8) {
    const uint32_t hi = ((r >> 8) ^ p[0]) & 0xFF, lo = (r ^ p[1]) & 0xFF;
    r = t[7][hi] ^ t[6][lo] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) r = ((r << 8) ^ t[0][((r >> 8) ^ *p++) & 0xFF]) & 0xFFFF;
  return static_cast<uint16_t>(r);
}

uint32_t crc32Update(uint32_t reg, const uint8_t* p, size_t n) {
  const auto& t = tables32().t;
  uint32_t r = reg;
  while (n >= 8) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    a ^= r;  // little-endian hosts only (Debian amd64/arm64)
    r = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
        t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) r = (r >> 8) ^ t[0][(r ^ *p++) & 0xFF];
  return r;
}

}  // namespace ish32
