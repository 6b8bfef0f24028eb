// The CRC-16 table of the scalar path, made at compile time, and the
// constants of the carry-less folding: what crc.cpp, the record checks and
// the carry-less paths of x86/ and arm/ share.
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

// Constants of the carry-less folding (crc_clmul.cpp of x86/ and arm/).
// The longest piece done in one go: a start of up to 15 bytes and 8 blocks of 16.
constexpr size_t kMaxPiece = 15 + 8 * 16;

// A register over data of any length by a carry-less path's pieces (16 to
// kMaxPiece bytes on from any start); a rest too short for one by table.
template <uint16_t (*Piece)(uint16_t reg, const uint8_t* p, size_t n)>
uint16_t updateByPieces(uint16_t reg, const uint8_t* p, size_t n) {
  while (n > kMaxPiece) {
    reg = Piece(reg, p, 128);
    p += 128;
    n -= 128;
  }
  return n < 16 ? crc16Table(reg, p, n) : Piece(reg, p, n);
}

// x^e mod P for any e, negative too: P's constant term is 1, so x has an
// inverse, x^15 + x^11 + x^4.
constexpr uint16_t xPowSigned(int e) {
  if (e >= 0) return xPow(static_cast<unsigned>(e));
  uint16_t r = 1;
  for (int i = 0; i < -e; ++i) r = mulMod(r, 0x8810);
  return r;
}

// The low 64 bits of floor(x^80 / P) (the quotient has 65): the Barrett
// constant that takes a value below x^80 to its remainder with two
// multiplications.
constexpr uint64_t barrettMu80() {
  // long division of x^80 by 11021, one quotient bit at a time
  unsigned __int128 r = static_cast<unsigned __int128>(1) << 80;
  unsigned __int128 q = 0;
  for (int i = 80; i >= 16; --i)
    if ((r >> i) & 1) {
      r ^= static_cast<unsigned __int128>(0x11021) << (i - 16);
      q |= static_cast<unsigned __int128>(1) << (i - 16);
    }
  return static_cast<uint64_t>(q);
}

struct Consts {
  // block b counted from the end, as two lanes: its last 8 bytes times
  // x^(128 b + 16) and its first 8 times x^(128 b + 80) mod P (the 16:
  // the register of a message is the message times x^16)
  alignas(16) std::array<std::array<uint64_t, 2>, 9> block{};
  // the start register moves over the piece: x^(8 n) mod P
  std::array<uint16_t, kMaxPiece + 1> reg{};
  // byte shuffles: the first h bytes of a load, reversed, to the bottom
  alignas(16) std::array<std::array<int8_t, 16>, 16> head{};
  // byte shuffles: the first h bytes of a load (all 16 for h = 0), reversed, to the top
  alignas(16) std::array<std::array<int8_t, 16>, 16> tail{};
  uint64_t mu80 = barrettMu80();
};

constexpr Consts makeConsts() {
  Consts c;
  for (unsigned b = 0; b < 9; ++b) c.block[b] = {xPow(128 * b + 16), xPow(128 * b + 80)};
  for (unsigned n = 0; n <= kMaxPiece; ++n) c.reg[n] = xPow(8 * n);
  for (unsigned h = 0; h < 16; ++h)
    for (unsigned j = 0; j < 16; ++j) {
      c.head[h][j] = static_cast<int8_t>(j < h ? h - 1 - j : -1);
      c.tail[h][j] = static_cast<int8_t>(h == 0 || 15 - j < h ? 15 - j : -1);
    }
  return c;
}

inline constexpr Consts kC = makeConsts();

// The n bytes of a fixed length (a payload or a whole record) as blocks of
// 16 from their start, the last one cut at n and read as a whole vector:
// block k's halves (its last 8 bytes, its first 8) times their powers of x,
// negative for the part of the last block past n.
template <size_t N>
struct FromStart {
  static constexpr size_t kBlocks = (N + 15) / 16;
  alignas(16) std::array<std::array<uint64_t, 2>, kBlocks> block{};
};

template <size_t N>
constexpr FromStart<N> makeFromStart() {
  FromStart<N> f;
  for (size_t k = 0; k < f.kBlocks; ++k) {
    const int e = 8 * (static_cast<int>(N) - 16 * static_cast<int>(k) - 16) + 16;
    f.block[k] = {xPowSigned(e), xPowSigned(e + 64)};
  }
  return f;
}

template <size_t N>
inline constexpr FromStart<N> kFromStart = makeFromStart<N>();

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
