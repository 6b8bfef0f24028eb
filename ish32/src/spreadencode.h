// A large file coded on several threads at once: the data stream cut into
// work items of whole blocks, each coded into a piece of its own, the pieces
// written in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec.h"
#include "encoder.h"
#include "records.h"

namespace ish32 {

// The first block of each work item of a file coded on several threads:
// items of `blocks` blocks, the first three smaller (so that writing starts
// early), and last the block or two that hold the file's end and its CRC.
std::vector<uint64_t> workItems(uint64_t size, unsigned P, unsigned blocks);

// The text of a file of `size` bytes from `in` (the opening title line and
// the header first) into `writer`, on up to `coders` threads that take
// items of `itemBlocks` blocks in turn; counter: the line counter, carried on.
Result encodeSpread(const StreamSetup& setup, const Writer& writer, unsigned coders, unsigned itemBlocks,
                    uint64_t size, const std::string& opening, const Header& header, const Reader& in,
                    const Progress& progress, unsigned& counter);

}  // namespace ish32
