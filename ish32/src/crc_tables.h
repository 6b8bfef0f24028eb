// The CRC-16 table of the scalar path, made at compile time, and the
// constants of the carry-less folding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "crc.h"

namespace ish32::crcdetail {

// t[k][b]: the register after byte b and k zero bytes, from zero (slicing by 16).
struct Crc16Table {
  std::array<std::array<uint16_t, 256>, 16> t{};
};

constexpr Crc16Table makeCrc16Table() {
  Crc16Table s;
  for (unsigned b = 0; b < 256; ++b) {
    uint16_t r = static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : (r << 1));
    s.t[0][b] = r;
  }
  for (unsigned b = 0; b < 256; ++b)
    for (int k = 1; k < 16; ++k)
      s.t[k][b] = static_cast<uint16_t>((s.t[k - 1][b] << 8) ^ s.t[0][s.t[k - 1][b] >> 8]);
  return s;
}

inline constexpr Crc16Table kCrc16 = makeCrc16Table();

// The table path: any start, any length.
uint16_t crc16Table(uint16_t reg, const uint8_t* p, size_t n);

// The register from zero over the 4 bytes of x (big-endian): x * x^16 mod P.
inline uint16_t residueToRegister(uint32_t x) {
  const auto& t = kCrc16.t;
  return static_cast<uint16_t>(t[3][x >> 24] ^ t[2][(x >> 16) & 0xFF] ^ t[1][(x >> 8) & 0xFF] ^ t[0][x & 0xFF]);
}

// The same for 8 bytes.
inline uint16_t residue64ToRegister(uint64_t x) {
  const auto& t = kCrc16.t;
  return static_cast<uint16_t>(t[7][x >> 56] ^ t[6][(x >> 48) & 0xFF] ^ t[5][(x >> 40) & 0xFF] ^
                               t[4][(x >> 32) & 0xFF] ^ t[3][(x >> 24) & 0xFF] ^ t[2][(x >> 16) & 0xFF] ^
                               t[1][(x >> 8) & 0xFF] ^ t[0][x & 0xFF]);
}

// K[i] = x^(64 i) mod P: a 64-bit word followed by i words is the word times K[i].
inline constexpr std::array<uint16_t, 9> kWordShift = {xPow(0),   xPow(64),  xPow(128), xPow(192), xPow(256),
                                                       xPow(320), xPow(384), xPow(448), xPow(512)};
inline constexpr uint16_t kX32 = xPow(32);

// Constants of the carry-less folding (crc_clmul_*.cpp).
// The longest piece done in one go: a start of up to 15 bytes and 8 blocks of 16.
constexpr size_t kMaxPiece = 15 + 8 * 16;

struct Consts {
  // block b counted from the end: x^(128 b) and x^(128 b + 64) mod P, as two lanes
  alignas(16) std::array<std::array<uint64_t, 2>, 9> block{};
  // the start register moves over the piece: x^(8 n - 16) mod P
  std::array<uint16_t, kMaxPiece + 1> reg{};
  // byte shuffles: the first h bytes of a load, reversed, to the bottom
  alignas(16) std::array<std::array<int8_t, 16>, 16> head{};
};

constexpr Consts makeConsts() {
  Consts c;
  for (unsigned b = 0; b < 9; ++b) c.block[b] = {xPow(128 * b), xPow(128 * b + 64)};
  for (unsigned n = 2; n <= kMaxPiece; ++n) c.reg[n] = xPow(8 * n - 16);
  for (unsigned h = 0; h < 16; ++h)
    for (unsigned j = 0; j < 16; ++j) c.head[h][j] = static_cast<int8_t>(j < h ? h - 1 - j : -1);
  return c;
}

inline constexpr Consts kC = makeConsts();


// Big-endian 64-bit load whatever the host's byte order.
inline uint64_t loadBE64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

}  // namespace ish32::crcdetail
