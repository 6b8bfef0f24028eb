// The jobs behind the exported calls (api.cpp): a file made into a text and
// the text put in place (create), the files of a text put in place
// (restore), and the handler of the listing calls. Each asks and tells the
// host through its callbacks and ends in a result code of ish32.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cmdline.h"
#include "codec.h"
#include "ish32.h"
#include "listtext.h"

namespace ish32 {

// The host's callbacks, as they stood when a call began.
struct Callbacks {
  IshQuestionCallback question = nullptr;
  void* questionUser = nullptr;
  IshProgressCallback progress = nullptr;
  void* progressUser = nullptr;
  IshNoticeCallback notice = nullptr;
  void* noticeUser = nullptr;
};

// A question for the host; false (never replace) when there is no one to ask.
inline bool ask(const Callbacks& cb, const std::string& text) {
  return cb.question && cb.question(text.c_str(), cb.questionUser) != 0;
}

// The host's answer: go on (true) or stop.
inline bool tell(const Callbacks& cb, uint64_t done, uint64_t total) {
  return !cb.progress || cb.progress(done, total, cb.progressUser) != 0;
}

// Tells the host of a file not put in place as asked (`code`), and why:
// the errno of the call that failed, and whether its folder is the cause.
inline void notify(const Callbacks& cb, int16_t code, const std::string& path, int err = 0, bool folder = false) {
  if (!cb.notice) return;
  IshNotice n{};
  n.struct_size = sizeof n;
  n.code = code;
  n.path = path.c_str();
  n.error = err;
  n.folder = folder ? 1 : 0;
  cb.notice(&n, cb.noticeUser);
}

// given, output: descriptors of the host in place of the input file and of
// the placed output, or -1.
int16_t runCreate(const Command& cmd, const Callbacks& cb, const std::string& charset, int given, int output);
// given: a descriptor of the host in place of the input file, or -1.
int16_t runRestore(const Command& cmd, const Callbacks& cb, const std::string& charset, int given);

// The file at path, or a descriptor the host gave (given >= 0), read as it
// comes from where it stands.
Result decodeInput(const char* path, int given, DecodeHandler& handler, const DecodeOptions& opts);
// The code of a restore or a listing whose input failed.
int16_t restoreInputCode(const Result& r);

// Keeps the entries, or (with a callback) tells each one as it is known.
class ListHandler : public DecodeHandler {
 public:
  ListHandler(std::string charset, const Callbacks& cb, IshFileEntryCallback each = nullptr,
              void* eachUser = nullptr)
      : charset_(std::move(charset)), cb_(cb), each_(each), eachUser_(eachUser) {}
  bool begin(const FileInfo& info) override;
  int write(const uint8_t*, size_t) override { return 0; }
  void end(const FileInfo& info, const FileResult& result) override;
  bool stopRequested() override { return stop_; }
  bool progress(uint64_t done, uint64_t total) override { return tell(cb_, done, total); }
  std::vector<ListEntry> entries;

 private:
  void tellEntry(const FileInfo& info, const ListEntry& e);

  std::string charset_;
  Callbacks cb_;
  IshFileEntryCallback each_;
  void* eachUser_;
  bool stop_ = false;
};

}  // namespace ish32
