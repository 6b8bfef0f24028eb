/* A fault injector for the ish32 tool, loaded with LD_PRELOAD:
 *
 *   ISH32_KILL_AFTER=CALL[:N]  the process is killed (SIGKILL) right after the
 *                              N-th (default: first) successful CALL, one of
 *                              write (to a file, not fd 0-2), fsync (of a
 *                              file), "fsync dir", syncfs, sync_file_range,
 *                              link, linkat, rename, renameat2
 *   ISH32_SIGNAL_AFTER=CALL[:N] the same, but the process sends itself
 *                              ISH32_SIGNAL (INT, the default, or TERM), as a
 *                              user's Ctrl+C or kill would; CALL may also be
 *                              unlink
 *   ISH32_FAIL_FIRST=CALL:ERR  the first CALL (link, linkat) fails with ERR
 *                              (ENOENT, EEXIST) and does nothing, as when
 *                              another process's rename wins a race; or the
 *                              first fsync, syncfs or sync_file_range fails
 *                              with ERR (EIO, ENOSPC), as when the disk
 *                              fails a write the file system took before
 *   ISH32_PLACE_BEFORE=CALL    right before the first CALL (linkat,
 *                              renameat2), a file appears at its target, as
 *                              another process would put one there
 *   ISH32_FULL_AFTER=BYTES     writes to files fail with ENOSPC once BYTES
 *                              have been written to files in all
 *   ISH32_ZEROS_AS_HOLES=1     a write to a regular file of nothing but
 *                              zeros leaves a hole instead (a large input
 *                              kept without the disk it would take)
 *   ISH32_NO_TMPFILE=1         open() with O_TMPFILE fails with EOPNOTSUPP,
 *                              as on file systems without unnamed files
 *   ISH32_NO_FSYNC=1           fsync(), fdatasync(), syncfs() and
 *                              sync_file_range() do nothing (to measure what
 *                              they cost)
 *   ISH32_FS_TYPE=TYPE         fstatfs() tells this file system type: ext4,
 *                              tmpfs or fuse, as if the folder were on it
 *   ISH32_TRACE=FILE           each of those calls, when it succeeds, appends
 *                              a line to FILE: its name, and for fsync whether
 *                              the descriptor is a folder ("fsync dir"); and
 *                              "thread" for each thread the process makes
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

static int env_on(const char* name) {
  const char* v = getenv(name);
  return v && *v && strcmp(v, "0") != 0;
}

static void trace(const char* line) {
  const char* path = getenv("ISH32_TRACE");
  if (!path || !*path) return;
  static ssize_t (*real_write)(int, const void*, size_t);
  static int (*real_open)(const char*, int, ...);
  if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (!real_open) real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  const int fd = real_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char buf[64];
  const int n = snprintf(buf, sizeof buf, "%s\n", line);
  real_write(fd, buf, (size_t)n);
  close(fd);
}

/* Whether `name` is the CALL of a CALL[:N] setting, and this is its N-th call. */
static int reached(const char* setting, const char* name, int* count) {
  const char* wanted = getenv(setting);
  if (!wanted) return 0;
  const char* colon = strchr(wanted, ':');
  const size_t len = colon ? (size_t)(colon - wanted) : strlen(wanted);
  if (len != strlen(name) || strncmp(wanted, name, len) != 0) return 0;
  const int want = colon ? atoi(colon + 1) : 1;
  return ++*count == want;
}

/* After a successful call of `name`: the trace, and the kill or the signal when it is the one asked for. */
static void after(const char* name) {
  static int killCount, signalCount;
  if (strcmp(name, "write") != 0 && strcmp(name, "unlink") != 0) trace(name);
  if (reached("ISH32_KILL_AFTER", name, &killCount)) kill(getpid(), SIGKILL);
  if (reached("ISH32_SIGNAL_AFTER", name, &signalCount)) {
    const char* sig = getenv("ISH32_SIGNAL");
    kill(getpid(), sig && strcmp(sig, "TERM") == 0 ? SIGTERM : SIGINT);
  }
}

/* Non-zero (errno set) when `name` is to fail this once, as ISH32_FAIL_FIRST says. */
static int failFirst(const char* name) {
  static int done;
  const char* wanted = getenv("ISH32_FAIL_FIRST");
  if (done || !wanted) return 0;
  const char* colon = strchr(wanted, ':');
  if (!colon || (size_t)(colon - wanted) != strlen(name) || strncmp(wanted, name, strlen(name)) != 0) return 0;
  done = 1;
  const char* err = colon + 1;
  errno = strcmp(err, "EEXIST") == 0 ? EEXIST : strcmp(err, "EIO") == 0 ? EIO : strcmp(err, "ENOSPC") == 0 ? ENOSPC : ENOENT;
  return 1;
}

/* Another process's file at `to`, right before the first `name`, as ISH32_PLACE_BEFORE says. */
static void placeBefore(const char* name, int dir, const char* to) {
  static int done;
  const char* wanted = getenv("ISH32_PLACE_BEFORE");
  if (done || !wanted || strcmp(wanted, name) != 0) return;
  done = 1;
  static int (*real_openat)(int, const char*, int, ...);
  static ssize_t (*real_write)(int, const void*, size_t);
  if (!real_openat) real_openat = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const int fd = real_openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const char kTheirs[] = "placed by another process\n";
  real_write(fd, kTheirs, sizeof kTheirs - 1);
  close(fd);
}

#define REAL(ret, name, ...)                                   \
  static ret (*real)(__VA_ARGS__);                             \
  if (!real) real = (ret(*)(__VA_ARGS__))dlsym(RTLD_NEXT, name)

static int open_common(const char* symbol, const char* path, int flags, mode_t mode) {
  REAL(int, symbol, const char*, int, ...);
  if ((flags & O_TMPFILE) == O_TMPFILE && env_on("ISH32_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return open_common("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return open_common("open64", path, flags, mode);
}

static int regularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

/* A write of zeros as a hole: the offset moves on, the size grows, no block is taken. */
static ssize_t writeHole(int fd, const void* buf, size_t n) {
  static const char zeros[1 << 16];
  for (size_t at = 0; at < n; at += sizeof zeros) {
    const size_t len = n - at < sizeof zeros ? n - at : sizeof zeros;
    if (memcmp((const char*)buf + at, zeros, len) != 0) return -2;
  }
  const off_t at = lseek(fd, 0, SEEK_CUR);
  struct stat st;
  if (at < 0 || fstat(fd, &st) != 0) return -2;
  if (at + (off_t)n > st.st_size && ftruncate(fd, at + (off_t)n) != 0) return -1;
  lseek(fd, at + (off_t)n, SEEK_SET);
  return (ssize_t)n;
}

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(ssize_t, "write", int, const void*, size_t);
  static unsigned long long written;
  const char* full = getenv("ISH32_FULL_AFTER");
  if (fd > 2 && n > 0 && full && regularFile(fd) && written + n > strtoull(full, NULL, 10)) {
    errno = ENOSPC;
    return -1;
  }
  ssize_t r = -2;
  if (fd > 2 && env_on("ISH32_ZEROS_AS_HOLES") && regularFile(fd)) r = writeHole(fd, buf, n);
  if (r == -2) r = real(fd, buf, n);
  if (r > 0 && fd > 2) {
    written += (unsigned long long)r;
    after("write");
  }
  return r;
}

int unlink(const char* path) {
  REAL(int, "unlink", const char*);
  const int r = real(path);
  if (r == 0) after("unlink");
  return r;
}

int fsync(int fd) {
  REAL(int, "fsync", int);
  if (env_on("ISH32_NO_FSYNC")) return 0;
  if (failFirst("fsync")) return -1;
  const int r = real(fd);
  if (r == 0) {
    struct stat st;
    after(fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "fsync dir" : "fsync");
  }
  return r;
}

int fdatasync(int fd) {
  REAL(int, "fdatasync", int);
  if (env_on("ISH32_NO_FSYNC")) return 0;
  return real(fd);
}

int syncfs(int fd) {
  REAL(int, "syncfs", int);
  if (env_on("ISH32_NO_FSYNC")) return 0;
  if (failFirst("syncfs")) return -1;
  const int r = real(fd);
  if (r == 0) after("syncfs");
  return r;
}

int sync_file_range(int fd, off64_t at, off64_t n, unsigned flags) {
  REAL(int, "sync_file_range", int, off64_t, off64_t, unsigned);
  if (env_on("ISH32_NO_FSYNC")) return 0;
  if (failFirst("sync_file_range")) return -1;
  const int r = real(fd, at, n, flags);
  if (r == 0) after("sync_file_range");
  return r;
}

/* The file system type ISH32_FS_TYPE names, into `st`. */
static void fakeType(struct statfs* st) {
  const char* type = getenv("ISH32_FS_TYPE");
  if (!type || !*type) return;
  if (strcmp(type, "ext4") == 0) st->f_type = 0xEF53;
  else if (strcmp(type, "tmpfs") == 0) st->f_type = 0x01021994;
  else st->f_type = 0x65735546; /* FUSE */
}

int fstatfs(int fd, struct statfs* st) {
  REAL(int, "fstatfs", int, struct statfs*);
  const int r = real(fd, st);
  if (r == 0) fakeType(st);
  return r;
}

int fstatfs64(int fd, struct statfs64* st) {
  REAL(int, "fstatfs64", int, struct statfs64*);
  const int r = real(fd, st);
  if (r == 0) fakeType((struct statfs*)st);
  return r;
}

int pthread_create(pthread_t* t, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  REAL(int, "pthread_create", pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  const int r = real(t, attr, start, arg);
  if (r == 0) trace("thread");
  return r;
}

int link(const char* from, const char* to) {
  REAL(int, "link", const char*, const char*);
  if (failFirst("link")) return -1;
  const int r = real(from, to);
  if (r == 0) after("link");
  return r;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  REAL(int, "linkat", int, const char*, int, const char*, int);
  if (failFirst("linkat")) return -1;
  placeBefore("linkat", toDir, to);
  const int r = real(fromDir, from, toDir, to, flags);
  if (r == 0) after("linkat");
  return r;
}

int rename(const char* from, const char* to) {
  REAL(int, "rename", const char*, const char*);
  const int r = real(from, to);
  if (r == 0) after("rename");
  return r;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  REAL(int, "renameat2", int, const char*, int, const char*, unsigned);
  placeBefore("renameat2", toDir, to);
  const int r = real(fromDir, from, toDir, to, flags);
  if (r == 0) after("renameat2");
  return r;
}
