/* A fault injector for the ish32 tool, loaded with LD_PRELOAD:
 *
 *   ISH32_KILL_AFTER=CALL[:N]  the process is killed (SIGKILL) right after the
 *                              N-th (default: first) successful CALL, one of
 *                              write (to a file, not fd 0-2), fsync (of a
 *                              file), "fsync dir", link, linkat, rename,
 *                              renameat2
 *   ISH32_NO_TMPFILE=1         open() with O_TMPFILE fails with EOPNOTSUPP,
 *                              as on file systems without unnamed files
 *   ISH32_NO_FSYNC=1           fsync() and fdatasync() do nothing (to measure
 *                              what they cost)
 *   ISH32_TRACE=FILE           each of those calls, when it succeeds, appends
 *                              a line to FILE: its name, and for fsync whether
 *                              the descriptor is a folder ("fsync dir")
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
#include <sys/stat.h>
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

/* After a successful call of `name`: the trace, and the kill when it is the one asked for. */
static void after(const char* name) {
  static int count;
  if (strcmp(name, "write") != 0) trace(name);
  const char* wanted = getenv("ISH32_KILL_AFTER");
  if (!wanted) return;
  const char* colon = strchr(wanted, ':');
  const size_t len = colon ? (size_t)(colon - wanted) : strlen(wanted);
  if (len != strlen(name) || strncmp(wanted, name, len) != 0) return;
  const int want = colon ? atoi(colon + 1) : 1;
  if (++count == want) kill(getpid(), SIGKILL);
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

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(ssize_t, "write", int, const void*, size_t);
  const ssize_t r = real(fd, buf, n);
  if (r > 0 && fd > 2) after("write");
  return r;
}

int fsync(int fd) {
  REAL(int, "fsync", int);
  if (env_on("ISH32_NO_FSYNC")) return 0;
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

int link(const char* from, const char* to) {
  REAL(int, "link", const char*, const char*);
  const int r = real(from, to);
  if (r == 0) after("link");
  return r;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  REAL(int, "linkat", int, const char*, int, const char*, int);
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
  const int r = real(fromDir, from, toDir, to, flags);
  if (r == 0) after("renameat2");
  return r;
}
