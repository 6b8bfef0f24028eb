// Line counting of the encoder, shared with tests.
#pragma once

#include <cstdint>
#include <vector>

namespace ish32 {

// The line count the opening title line shows, as the classic converter
// estimates it (for interval 1, which it cannot do, the true count).
uint64_t titleLineCount(uint64_t size, unsigned P, unsigned interval);

// The first block of each work item of a file coded on several threads:
// items of `blocks` blocks, the first three smaller (so that writing starts
// early), and last the block or two that hold the file's end and its CRC.
std::vector<uint64_t> workItems(uint64_t size, unsigned P, unsigned blocks);

}  // namespace ish32
