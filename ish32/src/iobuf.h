// The codec's large reads and writes: file descriptors as its readers and
// writers, and the buffers the bytes go through.
//
// The kernel copies between the page cache and a buffer with "rep movsb",
// which some processors (AMD Zen 3 among them) run several times slower when
// the destination lies a few bytes (1 to 63) past the source within a page:
// a read into a buffer as malloc gives it (16 bytes past a page) takes 3.5
// times as long. So the buffers start on a page, and the bytes of file
// offset f are kept at an address that lies f bytes into a page: source and
// destination then meet at the same place of their pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "codec.h"

namespace ish32 {

Reader fdReader(int fd);  // read(2) with EINTR retried
// The same, ending after `limit` bytes: a file that grows while it is read
// is read up to the size it had at the start.
Reader fdReader(int fd, uint64_t limit);
// A reader of any place of an input: the bytes from input offset `at` on
// (fewer only at the end or before an error), 0 past the end, -errno on an
// error. The read-ahead's workers read their pieces with it side by side.
using PosReader = std::function<long(uint8_t* buf, size_t n, uint64_t at)>;
// pread(2) of a regular file, EINTR retried, as if it ended after `limit` bytes.
PosReader fdPosReader(int fd, uint64_t limit);
Writer fdWriter(int fd);  // write(2) until all is written, EINTR retried
// The status of a writer's errno: DiskFull for ENOSPC, EDQUOT and EFBIG,
// WriteError for everything else.
Status writeStatusFromErrno(int err);

inline constexpr size_t kPage = 4096;

struct PageDelete {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(kPage)); }
};
using PageBuffer = std::unique_ptr<uint8_t[], PageDelete>;

// Left uninitialised: only what is written is ever touched.
inline PageBuffer makePageBuffer(size_t n) { return PageBuffer(new (std::align_val_t(kPage)) uint8_t[n]); }

// Where in a page the bytes of file offset `at` go.
inline size_t pageOffset(uint64_t at) { return static_cast<size_t>(at & (kPage - 1)); }

}  // namespace ish32
