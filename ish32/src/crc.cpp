#include "crc.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "crc_tables.h"

namespace ish32 {
namespace crcdetail {

// Slicing by 16: records are short, so the tail is one step as well.
uint16_t crc16Table(uint16_t reg, const uint8_t* p, size_t n) {
  const auto& t = kCrc16.t;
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

namespace {

template <size_t N>
uint16_t payloadTableOf(const uint8_t* data) { return crc16Table(0, data, N); }

}  // namespace
}  // namespace crcdetail

namespace scalar {
extern const CrcKernels kCrc = {crcdetail::crc16Table,         crcdetail::payloadTableOf<60>, crcdetail::payloadTableOf<66>,
                                crcdetail::payloadTableOf<70>, crcdetail::payloadTableOf<63>, crcdetail::payloadTableOf<69>,
                                crcdetail::payloadTableOf<73>};
}

const CrcKernels& activeCrcKernels() {
  static const CrcKernels* k = crcKernels(activeSimdPath());
  return *k;
}

uint16_t crc16Update(uint16_t reg, const uint8_t* data, size_t n) {
  static const auto update = activeCrcKernels().update;
  return update(reg, data, n);
}

CrcKernels::Fixed activeCrc16Of(size_t n) {
  const CrcKernels& k = activeCrcKernels();
  switch (n) {
    case 60: return k.of60;
    case 66: return k.of66;
    case 70: return k.of70;
    case 63: return k.of63;
    case 69: return k.of69;
    default: return k.of73;  // (every mode's payload and record is one of the six)
  }
}

// zlib's CRC-32 is this one (reflected EDB88320); it takes and gives the
// complemented register.
uint32_t crc32Update(uint32_t reg, const uint8_t* p, size_t n) {
  uLong c = ~reg & 0xFFFFFFFFu;
  while (n) {
    const size_t k = std::min<size_t>(n, UINT_MAX / 2);
    c = crc32(c, p, static_cast<uInt>(k));
    p += k;
    n -= k;
  }
  return static_cast<uint32_t>(~c);
}

}  // namespace ish32
