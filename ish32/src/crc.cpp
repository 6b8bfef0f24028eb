#include "crc.h"

#include <array>
#include <cstring>

namespace ish32 {
namespace {

// Slicing by 16: every byte goes through a CRC-16 twice (file and record), and
// records are short, so the tail is one step as well (see crc16Update).
// t[k][b]: the register after byte b and k zero bytes, from zero.
struct Crc16Tables {
  std::array<std::array<uint16_t, 256>, 16> t{};
  Crc16Tables() {
    for (unsigned b = 0; b < 256; ++b) {
      uint16_t r = static_cast<uint16_t>(b << 8);
      for (int i = 0; i < 8; ++i) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : (r << 1));
      t[0][b] = r;
    }
    for (unsigned b = 0; b < 256; ++b)
      for (int k = 1; k < 16; ++k)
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
  while (n >= 16) {
    const uint32_t hi = (r >> 8) ^ p[0], lo = (r ^ p[1]) & 0xFF;
    // the bytes that do not meet the register first, so the chain is short
    const uint32_t rest = t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^
                          t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^
                          t[1][p[14]] ^ t[0][p[15]];
    r = rest ^ t[15][hi] ^ t[14][lo];
    p += 16;
    n -= 16;
  }
  if (n >= 2) {
    // The rest (2..15 bytes) in one step: the register meets the first two.
    uint32_t rest = 0;
    for (size_t i = 2; i < n; ++i) rest ^= t[n - 1 - i][p[i]];
    r = rest ^ t[n - 1][(r >> 8) ^ p[0]] ^ t[n - 2][(r ^ p[1]) & 0xFF];
  } else if (n == 1) {
    r = ((r << 8) ^ t[0][(r >> 8) ^ p[0]]) & 0xFFFF;
  }
  return static_cast<uint16_t>(r);
}

Crc16Shift::Crc16Shift(size_t n) {
  uint8_t zeros[64] = {};
  auto over = [&](uint16_t r) {
    for (size_t left = n; left; ) {
      const size_t k = left < sizeof zeros ? left : sizeof zeros;
      r = crc16Update(r, zeros, k);
      left -= k;
    }
    return r;
  };
  for (unsigned b = 0; b < 256; ++b) {
    hi_[b] = over(static_cast<uint16_t>(b << 8));
    lo_[b] = over(static_cast<uint16_t>(b));
  }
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
