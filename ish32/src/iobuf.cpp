/*
 * Wraps descriptors in callables: a reader returns a byte count, 0 at the end or a negated errno,
 * a writer 0 or a positive errno. They hold only the descriptor's number and never close it, so it
 * must outlive them. The positional reader leaves the file offset alone; the others advance it.
 */
#include "iobuf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ish32 {

Status writeStatusFromErrno(int err) {
  return (err == ENOSPC || err == EDQUOT || err == EFBIG) ? Status::DiskFull : Status::WriteError;
}

Reader fdReader(int fd) {
  // Inputs are read once from start to end (a pipe just says no).
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return [fd](uint8_t* buf, size_t n) -> long {
    for (;;) {
      const ssize_t r = ::read(fd, buf, n);
      if (r >= 0) return static_cast<long>(r);
      if (errno != EINTR) return -static_cast<long>(errno);
    }
  };
}

Reader fdReader(int fd, uint64_t limit) {
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // A copy of this callable counts `left` down on its own, though both share one file offset.
  return [fd, left = limit](uint8_t* buf, size_t n) mutable -> long {
    if (left == 0) return 0;
    for (;;) {
      const ssize_t r = ::read(fd, buf, static_cast<size_t>(std::min<uint64_t>(n, left)));
      if (r >= 0) {
        left -= static_cast<uint64_t>(r);
        return static_cast<long>(r);
      }
      if (errno != EINTR) return -static_cast<long>(errno);
    }
  };
}

PosReader fdPosReader(int fd, uint64_t limit) {
  return [fd, limit](uint8_t* buf, size_t n, uint64_t at) -> long {
    size_t got = 0;
    // Short reads are continued. With limit 10, n 8 and at 6, want is 4, then 6 + 4 < 10 fails and
    // 4 is returned. The test also keeps limit - at - got from wrapping.
    while (got < n && at + got < limit) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - got, limit - at - got));
      const ssize_t r = ::pread(fd, buf + got, want, static_cast<off_t>(at + got));
      if (r < 0) {
        if (errno == EINTR) continue;
        // (the bytes before it are dropped: the piece is the error)
        return -static_cast<long>(errno);
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
  };
}

Writer fdWriter(int fd) {
  return [fd](const uint8_t* data, size_t n) -> int {
    while (n) {
      const ssize_t r = ::write(fd, data, n);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // No progress and no errno: returning 0 would mean success, and retrying might never end.
      if (r == 0) return ENOSPC;
      data += r;
      n -= static_cast<size_t>(r);
    }
    return 0;
  };
}

}  // namespace ish32
