// Line counting of the encoder, shared with tests.
#pragma once

#include <cstdint>

namespace ish32 {

// The line count the opening title line shows, as the classic converter
// estimates it (for interval 1, which it cannot do, the true count).
uint64_t titleLineCount(uint64_t size, unsigned P, unsigned interval);

}  // namespace ish32
