// The exported calls: the C interface of ish32.h over the jobs (jobs.h).
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "ansi.h"
#include "cmdline.h"
#include "codec.h"
#include "ish32.h"
#include "jobs.h"
#include "listtext.h"
#include "results.h"
#include "running.h"

namespace ish32 {
namespace {

std::mutex gCallbackMutex;
Callbacks gCallbacks;

// Hands out a copy, so a job keeps one set of callbacks from start to end. The mutex is free again
// before the job runs, so a callback may itself call the setters without a deadlock.
Callbacks currentCallbacks() {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  return gCallbacks;
}

}  // namespace
}  // namespace ish32

using namespace ish32;

extern "C" {

// -1 stands for "no descriptor", as 0 is a valid one.
ISH32_API int16_t Ish(uint32_t /*hwnd*/, const char* line) { return IshStreams(-1, -1, line); }

ISH32_API int16_t IshStreams(int input, int output, const char* line) {
  if (!line) return ISH32_COMMAND_NAME;
  std::optional<Command> cmd = parseCommandLine(line);
  // An output descriptor goes only with a create command; a restore with one is refused before any
  // work starts.
  if (!cmd || (output >= 0 && !cmd->create)) return ISH32_COMMAND_NAME;
  RunningLock running;
  Callbacks cb = currentCallbacks();
  std::string charset = localeCharset();
  // A C caller cannot catch C++ exceptions, so those of the job become result codes. bad_alloc
  // must come first, as the catch-all would take it too.
  try {
    return cmd->create ? runCreate(*cmd, cb, charset, input, output)
                       : runRestore(*cmd, cb, charset, input);
  } catch (const std::bad_alloc&) {
    return ISH32_ENOUGH_MEMORY;
  } catch (...) {
    return cmd->create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
  }
}

ISH32_API int16_t IshGetVersion(void) { return ISH32_VERSION; }

ISH32_API int16_t IshGetRunning(void) { return anyCallRunning() ? 1 : 0; }

// length counts the closing zero: with 100, the text may take 99 bytes. The list is written whole
// or not at all.
ISH32_API int16_t IshFileList(const char* path, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return ISH32_MORE_HEAP_MEMORY;
  // Done before the other checks, so the later error returns leave an empty string rather than old
  // contents.
  buffer[0] = '\0';
  if (!path || !*path) return ISH32_COMMAND_NAME;
  RunningLock running;
  std::string charset = localeCharset();
  try {
    ListHandler handler(charset, currentCallbacks());
    DecodeOptions opts;
    opts.listOnly = true;
    // Only a pointer is stored, so the local string must outlive the decoding.
    opts.charset = charset.c_str();
    Result r = decodePath(path, handler, opts);
    // Tested before ok(), so that a cancel gets its own code and does not pass through
    // restoreInputCode.
    if (r.status == Status::Cancelled) return ISH32_CANCELLED;
    if (!r.ok()) return restoreInputCode(r);
    std::optional<std::string> text = buildListText(path, handler.entries, size_t(length) - 1, charset);
    if (!text) return ISH32_MORE_HEAP_MEMORY;
    std::memcpy(buffer, text->data(), text->size());
    buffer[text->size()] = '\0';
    return ISH32_OK;
  } catch (const std::bad_alloc&) {
    return ISH32_ENOUGH_MEMORY;
  } catch (...) {
    return ISH32_CANNOT_READ;
  }
}

// Passes the entry callback to the handler instead of filling a buffer. When both a path and a
// descriptor are given, the descriptor wins and the path is ignored.
ISH32_API int16_t IshListFiles(const char* path, int fd, IshFileEntryCallback entry, void* user) {
  if (!entry) return ISH32_COMMAND_NAME;
  if ((!path || !*path) && fd < 0) return ISH32_COMMAND_NAME;
  RunningLock running;
  std::string charset = localeCharset();
  try {
    ListHandler handler(charset, currentCallbacks(), entry, user);
    DecodeOptions opts;
    opts.listOnly = true;
    opts.charset = charset.c_str();
    // Set only for this call; the other two listing calls leave it at its default.
    opts.mailFields = true;
    Result r = decodeInput(fd >= 0 ? nullptr : path, fd, handler, opts);
    if (r.status == Status::Cancelled) return ISH32_CANCELLED;
    return r.ok() ? ISH32_OK : restoreInputCode(r);
  } catch (const std::bad_alloc&) {
    return ISH32_ENOUGH_MEMORY;
  } catch (...) {
    return ISH32_CANNOT_READ;
  }
}

ISH32_API int16_t IshConfigDialog(uint32_t /*hwnd*/, char* buffer, int32_t /*mode*/) {
  // The buffer is emptied even though the call is not supported, so a caller that ignores the code
  // reads no stale text.
  if (buffer) buffer[0] = '\0';
  return ISH32_NOT_SUPPORT;
}

// Gives 1 only if the input was read without error, held at least one entry and none is Damaged.
// Errors, a cancel and exceptions all give 0, so the caller cannot tell them from a bad archive.
ISH32_API int16_t IshCheckArchive(const char* path, int32_t /*mode*/) {
  if (!path || !*path) return 0;
  RunningLock running;
  try {
    ListHandler handler(localeCharset(), currentCallbacks());
    DecodeOptions opts;
    opts.listOnly = true;
    Result r = decodePath(path, handler, opts);
    if (!r.ok() || handler.entries.empty()) return 0;
    for (const ListEntry& e : handler.entries)
      if (e.state == FileState::Damaged) return 0;
    return 1;
  } catch (...) {
    return 0;
  }
}

// Function and user pointer change under one lock, so currentCallbacks cannot pair a new function
// with an old pointer. A call already running keeps its copy, so the old user data must stay valid
// until that call ends.
ISH32_API void IshSetQuestionCallback(IshQuestionCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  gCallbacks.question = callback;
  gCallbacks.questionUser = user;
}

ISH32_API void IshSetProgressCallback(IshProgressCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  gCallbacks.progress = callback;
  gCallbacks.progressUser = user;
}

ISH32_API void IshSetNoticeCallback(IshNoticeCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  gCallbacks.notice = callback;
  gCallbacks.noticeUser = user;
}

ISH32_API const char* IshGetResultText(int16_t code) {
  // Converted once per code and charset; the strings live as long as the process.
  static std::mutex m;
  static std::map<std::pair<std::string, int16_t>, std::string> cache;
  // Read on every call and made part of the key, so a changed locale gets its own text instead of
  // one in the former charset.
  std::string charset = localeCharset();
  std::lock_guard<std::mutex> lock(m);
  auto key = std::make_pair(charset, code);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, fromUtf8(resultText(code), charset)).first;
  // The pointer stays good after the lock is released: map nodes do not move when others are
  // added, and nothing is erased.
  return it->second.c_str();
}

}  // extern "C"
