#include "run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "ansi.h"
#include "cmdline.h"
#include "ish32.h"
#include "listing.h"
#include "meter.h"
#include "volumes.h"
#include "walk.h"

namespace ish32tool {

namespace {

// Written by the handler and read by ordinary code, which volatile sig_atomic_t allows. Nothing
// resets it, so one stop holds for the remaining jobs too.
volatile sig_atomic_t gStop = 0;  // the signal that asked to stop, or 0

// The first signal only leaves its number behind. A second one ends the process whichever of the
// kinds it is: SIGINT followed by SIGTERM dies by SIGTERM.
void onStopSignal(int sig) {
  if (gStop) {
    // Asked twice: no more waiting for a clean end.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one is delivered when the handler
    // returns and then meets the default action.
    raise(sig);
    return;
  }
  gStop = sig;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// With restart, a signal does not make reads and writes under way fail with EINTR. ask() turns
// this off while it waits for an answer, as its read must wake up on Ctrl+C.
void setStopHandlers(bool restart) {
  struct sigaction sa{};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = restart ? SA_RESTART : 0;
  for (int sig : kStopSignals) {
    struct sigaction old{};
    // A signal the shell had us ignore (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

class Runner {
 public:
  // Holds the plan by reference, so the plan must outlive the Runner. The meter needs a terminal
  // on standard error and is off under quiet or Meter::Never.
  Runner(const Plan& plan, Lang lang)
      : plan_(plan), lang_(lang),
        meter_(STDERR_FILENO, !plan.quiet && plan.meter != Meter::Never && isatty(STDERR_FILENO),
               plan.meter == Meter::Always, lang) {
    // The meter's sizes are the only numbers written in the locale's way:
    // its decimal point is loaded only where a meter may show.
    if (meter_.enabled()) std::setlocale(LC_NUMERIC, "");
  }

  int run();

 private:
  // "ish32: WHO: WHAT" on standard error; what is UTF-8 text of ours
  // unless `local` says it is in the locale's charset already.
  void say(const std::string& who, const std::string& what, bool local = false) {
    meter_.clear();
    const std::string w = local ? what : forTerminal(what);
    if (who.empty()) std::fprintf(stderr, "ish32: %s\n", w.c_str());
    else std::fprintf(stderr, "ish32: %s: %s\n", who.c_str(), w.c_str());
    std::fflush(stderr);
  }
  std::string labelOf(const Job& j) const {
    return j.fromStdin ? forTerminal(text(Msg::StdinName, lang_)) : j.input;
  }
  // A text of ours for the terminal with a path (for '\x01') and a reason
  // of the system's (for '\x02') put in, both in the locale's charset already.
  static std::string withPath(const std::string& utf8, const std::string& path, const std::string& reason = {}) {
    std::string out;
    for (char c : forTerminal(utf8)) out += c == '\x01' ? path : c == '\x02' ? reason : std::string(1, c);
    return out;
  }

  // The output folder of a job, made when missing (with its parents) and
  // held while the job runs: another ish32 that made it too and leaves it
  // empty does not take it away meanwhile.
  struct HeldFolder {
    int fd = -1;
    std::vector<std::string> made;  // the folders this job made, outermost first
  };
  // The reason an input cannot be a job's input, or "".
  std::string inputProblem(const std::string& path) const;
  // The reason the folder cannot be made or held, or "".
  std::string holdFolder(const std::string& folder, HeldFolder& held) const;
  // Lets it go; what the job made and left empty goes too.
  void releaseFolder(HeldFolder& held) const;
  // Standard input as a regular file: itself, or a copy in an unnamed
  // temporary file. -1 when that fails (told) or was stopped.
  int regularStdin(const Job& j, bool& stopped);

  // The jobs of the files under a folder given with -r.
  int walk(const Job& top);
  int one(const Job& j);
  int createOrRestore(const Job& j);
  int runJob(const Job& j);
  // The files of the job's texts, as the library tells them.
  int16_t listFiles(const Job& j, std::vector<ListedFile>& files);
  int list(const Job& j);
  int test(const Job& j);
  // -x --stdout: the one file restored into a folder of our own, and only
  // once it is in place (its CRC checked good) copied to standard output.
  int restoreToStdout(const Job& j);
  int sendOut(int fd, const Job& j);
  // The status of a library result, told.
  int report(const Job& j, int16_t code);
  // A file the library did not put in place, told as it happens.
  static void notice(const IshNotice* n, void* user);

  // The question callback's terminal, or -1.
  int questionTerminal(const Job& j);
  // The callbacks are static because the library takes plain function pointers; `user` leads back
  // to the object.
  static int ask(const char* question, void* user);
  static int yes(const char*, void*) { return 1; }
  static int progress(uint64_t done, uint64_t total, void* user);

  const Plan& plan_;
  Lang lang_;
  ProgressMeter meter_;
  int tty_ = -1;  // opened for questions
  bool toldNoTerminal_ = false;
  bool firstListing_ = true;
  const Job* job_ = nullptr;    // the job that runs
  std::set<int16_t> toldCodes_;  // of its files, told one by one
  std::set<std::string> waiting_;  // files of sets whose volumes are kept, still missing some
  bool keptOnly_ = false;          // the job's last word on a set: volumes kept, none restored
  std::vector<ListedFile> parts_;  // volumes of sets listed from inputs holding them in part
  bool textFound_ = false;       // a job of a folder's walk met an ISH text

  // The folder a restore to standard output goes into first.
  struct Spool {
    std::string path;
    struct Left {
      int16_t code;
      int error;
      std::string name;
    };
    std::vector<Left> notices;  // files it did not take
    bool tooMany = false;       // the call was stopped at a second file
    // Files met so far: taken, and not.
    size_t files() const;
  };
  Spool* spool_ = nullptr;
};

// The files restored into a spool folder (not the pieces the library keeps of sets there).
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
          !(e->d_name[0] == '.' && std::strstr(e->d_name, ".ish32-set-")))
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// What is left in a spool folder goes, and the folder with it.
void removeSpool(const std::string& folder) {
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) unlinkat(dirfd(d), e->d_name, 0);
    closedir(d);
  }
  rmdir(folder.c_str());
}

size_t Runner::Spool::files() const { return namesIn(path).size() + notices.size(); }

// What a create made: the text `one`, or the volumes of a set named after
// it when the line asks for them and the file `named` is long enough.
std::string madeNames(const Job& j, const std::string& named, const std::string& one) {
  const std::string base = one.substr(one.rfind('/') + 1);
  const std::optional<ish32::Command> cmd = ish32::parseCommandLine(j.line);
  struct stat st{};
  if (!cmd || !cmd->volumeLines || stat(named.c_str(), &st) != 0) return one;
  const auto cut = ish32::cutVolumes(uint64_t(st.st_size), cmd->coding, cmd->titleInterval, cmd->volumeLines);
  if (!cut || cut->count < 2) return one;
  const std::string stem = base.size() > 3 ? one.substr(0, one.size() - 3) : one + ".";
  return stem + "i01 ... " + stem + (cut->count < 10 ? "i0" : "i") + std::to_string(cut->count);
}

std::string tempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::string Runner::inputProblem(const std::string& path) const {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st{};
  const int err = fstat(fd, &st) == 0 ? 0 : errno;
  close(fd);
  if (err) return std::strerror(err);
  if (S_ISDIR(st.st_mode)) {
    std::string why = std::strerror(EISDIR);
    if (!plan_.lineForm) why += " " + forTerminal(text(Msg::FolderNeedsRecursive, lang_));
    return why;
  }
  if (!S_ISREG(st.st_mode)) return forTerminal(text(Msg::NotRegular, lang_));
  return {};
}

std::string Runner::holdFolder(const std::string& folder, HeldFolder& held) const {
  // Another ish32 may take away a folder it made as we make ours in it: then again.
  for (int round = 0; round < 16; ++round) {
    struct stat st{};
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    bool gone = false;
    for (size_t at = 1; at <= folder.size() && !gone; ++at) {
      if (at < folder.size() && folder[at] != '/') continue;
      const std::string part = folder.substr(0, at);
      if (mkdir(part.c_str(), 0777) == 0) {
        if (std::find(held.made.begin(), held.made.end(), part) == held.made.end()) held.made.push_back(part);
      } else if (errno == ENOENT) {
        gone = true;
      } else if (errno != EEXIST) {
        return std::strerror(errno);
      }
    }
    if (gone) continue;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return std::strerror(errno);
    }
    // Held (where the file system has locks), and still the folder of that name.
    flock(fd, LOCK_SH);
    struct stat mine{}, now{};
    if (fstat(fd, &mine) == 0 && stat(folder.c_str(), &now) == 0 && mine.st_dev == now.st_dev &&
        mine.st_ino == now.st_ino) {
      held.fd = fd;
      return {};
    }
    close(fd);
  }
  return std::strerror(ENOENT);
}

void Runner::releaseFolder(HeldFolder& held) const {
  if (held.fd < 0) return;
  // Only when no other ish32 holds it; rmdir takes only an empty folder.
  if (!held.made.empty() && flock(held.fd, LOCK_EX | LOCK_NB) == 0) {
    for (auto it = held.made.rbegin(); it != held.made.rend(); ++it)
      if (rmdir(it->c_str()) != 0) break;
  }
  close(held.fd);
  held = {};
}

int Runner::regularStdin(const Job& j, bool& stopped) {
  struct stat st{};
  if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) return STDIN_FILENO;
  // The size goes into the header before the data: the input is kept
  // first, where nothing of it can outlive us.
  const std::string dir = tempFolder();
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string templ = dir + "/ish32-stdin-XXXXXX";
    fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd >= 0) unlink(templ.c_str());
  }
  int err = fd < 0 ? errno : 0, readErr = 0;
  // The most a file in an ISH text may hold: more is refused as soon as it comes.
  constexpr uint64_t kMost = (uint64_t{1} << 32) - 1;
  bool tooLarge = false;
  std::vector<char> buf(1 << 20);
  uint64_t total = 0;
  while (!err && !readErr) {
    if (gStop) {
      stopped = true;
      break;
    }
    const ssize_t n = read(STDIN_FILENO, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErr = errno;
    if (n <= 0) break;
    if (total + uint64_t(n) > kMost) {
      tooLarge = true;
      break;
    }
    for (ssize_t at = 0; at < n && !err;) {
      const ssize_t w = write(fd, buf.data() + at, size_t(n - at));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) at += w;
    }
    total += uint64_t(n);
    meter_.update(total, 0);
  }
  if (!err && !readErr && !stopped && !tooLarge && lseek(fd, 0, SEEK_SET) != 0) err = errno;
  if (err || readErr || stopped || tooLarge) {
    if (fd >= 0) close(fd);  // unnamed, or named no more: its room goes with it
    if (tooLarge) say(labelOf(j), text(Msg::StdinTooLarge, lang_));
    else if (readErr) say(labelOf(j), std::strerror(readErr), true);
    else if (err == ENOSPC || err == EDQUOT) say(labelOf(j), withPath(text(Msg::StdinSpoolFull, lang_, "\x01"), dir), true);
    else if (err)
      say(labelOf(j), withPath(text(Msg::StdinSpoolFailed, lang_, "\x01", "\x02"), dir, std::strerror(err)), true);
    return -1;
  }
  return fd;
}

// Standard input can carry answers only when it is a terminal and not the data itself. A result of
// -1 means no one can be asked, and createOrRestore() then sets no question callback.
int Runner::questionTerminal(const Job& j) {
  if (isatty(STDIN_FILENO) && !j.fromStdin) return STDIN_FILENO;
  if (plan_.overwrite != Overwrite::Ask || plan_.lineForm) return -1;
  // Asked for on purpose, with the data on standard input: the terminal itself.
  if (tty_ < 0) tty_ = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  return tty_;
}

struct Asking {
  Runner* runner;
  int fd;
};

// Replaces the library's question by one in the user's language, taking the file name and, if
// given, the two dates out of its text. Returns 1 to replace the file and 0 to keep it.
int Runner::ask(const char* question, void* user) {
  auto* a = static_cast<Asking*>(user);
  Runner& self = *a->runner;
  const std::string q = question ? question : "";
  const std::string& cs = terminalCharset();
  // The library names the file between its quotes; the rest is its own wording.
  std::string path = q, times;
  const std::string open = ish32::fromUtf8("「", cs), close = ish32::fromUtf8("」は既に存在します", cs);
  // If the question has another shape, `path` stays the whole question, so the user still sees
  // what is asked.
  if (q.starts_with(open) && q.find(close) != std::string::npos)
    path = q.substr(open.size(), q.find(close) - open.size());
  auto after = [&](const char* label) {
    const std::string l = ish32::fromUtf8(label, cs);
    const size_t at = q.find(l);
    if (at == std::string::npos) return std::string();
    const size_t from = at + l.size();
    // Without a newline, find() gives npos and the count is still huge, so substr() takes
    // everything to the end.
    return q.substr(from, q.find('\n', from) - from);
  };
  const std::string mine = after("既存のファイル: "), theirs = after("ISHのファイル: ");
  // The \x01 and \x02 marks stand in for the name and dates, which are in the terminal's charset
  // already: the message is converted first and they are put in afterwards.
  std::string prompt = forTerminal(text(Msg::Replace, self.lang_, "\x01"));
  if (!mine.empty()) {
    const std::string dated = forTerminal(text(Msg::ReplaceDated, self.lang_, "\x01", "\x02"));
    prompt = dated;
    prompt.replace(prompt.find('\x02'), 1, mine + " / " + theirs);
  }
  prompt.replace(prompt.find('\x01'), 1, path);
  self.meter_.clear();
  std::fprintf(stderr, "ish32: %s", prompt.c_str());
  std::fflush(stderr);
  // A Ctrl+C while waiting answers no; the call then stops at its next step.
  setStopHandlers(false);
  char answer[64] = {};
  ssize_t n;
  do n = read(a->fd, answer, sizeof answer - 1);
  while (n < 0 && errno == EINTR && !gStop);
  setStopHandlers(true);
  if (n <= 0) std::fputc('\n', stderr);
  // Only the first letter counts, so "yes" is a yes, while an empty line, end of input or a stop
  // is a no.
  return n > 0 && (answer[0] == 'y' || answer[0] == 'Y') && !gStop;
}

int Runner::progress(uint64_t done, uint64_t total, void* user) {
  auto& self = *static_cast<Runner*>(user);
  self.meter_.update(done, total);
  if (self.spool_ && !self.spool_->tooMany && self.spool_->files() > 1) self.spool_->tooMany = true;
  return gStop || (self.spool_ && self.spool_->tooMany) ? 0 : 1;
}

void Runner::notice(const IshNotice* n, void* user) {
  auto& self = *static_cast<Runner*>(user);
  if (!self.job_ || !n || !n->path) return;
  std::string path = n->path;
  const std::string name = path.substr(path.rfind('/') + 1);
  if (n->code == ISH32_VOLUMES_KEPT) {
    if (n->struct_size < offsetof(IshNotice, missing_count) + sizeof n->missing_count) return;
    const std::vector<uint32_t> missing(n->missing, n->missing + n->missing_count);
    if (self.spool_) {
      // the spool goes with what it kept
      if (!missing.empty()) self.spool_->notices.push_back({n->code, 0, name});
      return;
    }
    // a set still waiting for volumes when the run ends is a warning
    if (missing.empty()) self.waiting_.erase(path);
    else self.waiting_.insert(path);
    self.keptOnly_ = !missing.empty();
    if (missing.empty() ? self.plan_.verbose : !self.plan_.quiet)
      self.say(self.labelOf(*self.job_), forTerminal(volumesText(name, n->volumes, missing, self.lang_)), true);
    return;
  }
  if (self.spool_) {
    // told once the call is over, about the text: the spool's paths are ours
    self.spool_->notices.push_back({n->code, n->error, name});
    return;
  }
  self.toldCodes_.insert(n->code);
  if (self.plan_.quiet && exitStatusOf(n->code) < 2) return;
  const std::string why = n->error ? std::strerror(n->error) : "";
  const std::string what = noticeText(n->code, n->error != 0, n->folder != 0, self.lang_);
  // A damaged file is one of the text's, by the name in it, as a listing
  // shows it; any other is the file where it was to be put.
  if (n->code == ISH32_CANNOT_CORRECT) self.say(self.labelOf(*self.job_), withPath(what, name), true);
  else self.say("", withPath(what, path, why), true);
}

int Runner::report(const Job& j, int16_t code) {
  const int status = exitStatusOf(code);
  if (code == ISH32_OK) {
    textFound_ = true;
    if (plan_.verbose && !plan_.lineForm && (plan_.mode == Mode::Create || plan_.mode == Mode::Restore)) {
      if (plan_.mode == Mode::Restore) {
        if (keptOnly_) return 0;
        say(labelOf(j), text(Msg::Restored, lang_, j.outputFolder));
      } else if (j.toStdout) {
        say(labelOf(j), text(Msg::Made, lang_, text(Msg::StdoutName, lang_)));
      } else if (j.outputFolder.empty()) {
        const std::string named = j.line.substr(0, j.line.find(" /"));
        say(labelOf(j), text(Msg::Appended, lang_, madeNames(j, named, j.line.substr(j.line.rfind(" /YA ") + 5))));
      } else {
        const std::string named = j.line.substr(0, j.line.find(" /"));
        std::string base = named.substr(named.rfind('/') + 1);
        base = base.substr(0, base.rfind('.')) + ".ish";
        say(labelOf(j), text(Msg::Made, lang_, madeNames(j, named, j.outputFolder + "/" + base)));
      }
    }
    return 0;
  }
  if (code == ISH32_CANCELLED) {
    say(labelOf(j), text(Msg::Stopped, lang_));
    return status;
  }
  // a file of a folder's walk that holds no ISH text is no text to read
  if (j.found && code == ISH32_NOT_ARCHIVE_FILE) return 0;
  textFound_ = true;
  if (status == 1 && plan_.quiet) return status;
  // told already, file by file
  if (toldCodes_.count(code)) return status;
  // What writing the ISH text out failed at is standard output.
  if (j.toStdout && plan_.mode == Mode::Create &&
      (code == ISH32_DISK_FULL || code == ISH32_READ_ONLY || code == ISH32_DIRECTORY || code == ISH32_CANNOT_CREATE)) {
    say(forTerminal(text(Msg::StdoutName, lang_)),
        code == ISH32_DISK_FULL ? resultText(code, lang_) : text(Msg::NotWritten, lang_));
    return status;
  }
  // The line form names the line it could not read.
  say(code == ISH32_COMMAND_NAME ? j.line : labelOf(j), resultText(code, lang_));
  return status;
}

int Runner::createOrRestore(const Job& j) {
  if (j.unpassable) {
    say(labelOf(j), text(Msg::NotInLine, lang_));
    return 2;
  }
  if (!j.fromStdin && !j.unreadable) {
    // The library would only say that it cannot open the input: the reason
    // is found here.
    if (std::string why = inputProblem(j.input); !why.empty()) {
      say(labelOf(j), why, true);
      return 2;
    }
  }
  HeldFolder held;
  if (!j.outputFolder.empty() && !plan_.lineForm) {
    if (std::string why = holdFolder(j.outputFolder, held); !why.empty()) {
      say(j.outputFolder, why, true);
      releaseFolder(held);
      return 2;
    }
  }
  const int status = runJob(j);
  releaseFolder(held);
  return status;
}

int Runner::runJob(const Job& j) {
  if (plan_.verbose) say("", text(Msg::Running, lang_, j.line));

  const bool create = plan_.mode == Mode::Create;
  Asking asking{this, -1};
  if (create && plan_.force) {
    IshSetQuestionCallback(&Runner::yes, nullptr);
  } else if (create || plan_.overwrite == Overwrite::Ask) {
    asking.fd = questionTerminal(j);
    if (asking.fd < 0 && !create && !plan_.lineForm && !toldNoTerminal_ && !plan_.quiet &&
        plan_.overwrite == Overwrite::Ask) {
      toldNoTerminal_ = true;
      say("", text(Msg::ReplaceNoOneToAsk, lang_));
    }
    IshSetQuestionCallback(asking.fd >= 0 ? &Runner::ask : nullptr, &asking);
  } else {
    IshSetQuestionCallback(nullptr, nullptr);
  }

  meter_.begin(labelOf(j));
  job_ = &j;
  toldCodes_.clear();
  keptOnly_ = false;
  struct Done {
    const Job*& job;
    ~Done() { job = nullptr; }
  } done{job_};
  int16_t code;
  if (j.fromStdin && create) {
    bool stopped = false;
    const int in = regularStdin(j, stopped);
    if (in < 0) {
      meter_.end();
      IshSetQuestionCallback(nullptr, nullptr);
      return stopped ? report(j, ISH32_CANCELLED) : 2;
    }
    code = IshStreams(in, j.toStdout ? STDOUT_FILENO : -1, j.line.c_str());
    if (in != STDIN_FILENO) close(in);
  } else if (j.fromStdin) {
    code = IshStreams(STDIN_FILENO, -1, j.line.c_str());
  } else if (j.toStdout) {
    code = IshStreams(-1, STDOUT_FILENO, j.line.c_str());
  } else {
    code = Ish(0, j.line.c_str());
  }
  meter_.end();
  IshSetQuestionCallback(nullptr, nullptr);
  const int status = report(j, code);
  // Heard after the library's last look: the job had ended, and stands.
  if (code == ISH32_OK && gStop) say(labelOf(j), text(Msg::StoppedTooLate, lang_));
  return status;
}

int16_t Runner::listFiles(const Job& j, std::vector<ListedFile>& files) {
  meter_.begin(labelOf(j));
  const int16_t code = IshListFiles(j.fromStdin ? nullptr : j.input.c_str(), j.fromStdin ? STDIN_FILENO : -1,
                                    [](const IshFileEntry* e, void* u) {
                                      ListedFile f;
                                      f.name = e->name;
                                      f.headerName = e->header_name;
                                      f.longName = e->long_name;
                                      f.size = e->size;
                                      if (e->has_time) f.mtime = e->mtime;
                                      f.system = e->system;
                                      f.coding = e->coding;
                                      f.volumes = e->volumes;
                                      if (e->struct_size >= offsetof(IshFileEntry, missing_count) + sizeof e->missing_count) {
                                        f.volume = e->volume;
                                        f.missing.assign(e->missing, e->missing + e->missing_count);
                                      }
                                      f.state = e->state;
                                      f.repairedRecords = e->repaired_records;
                                      // (a library of before the mail fields has none)
                                      if (e->struct_size >= offsetof(IshFileEntry, mail_date) + sizeof e->mail_date) {
                                        f.mailSubject = e->mail_subject;
                                        f.mailDate = e->mail_date;
                                      }
                                      static_cast<std::vector<ListedFile>*>(u)->push_back(std::move(f));
                                      return 1;
                                    },
                                    &files);
  meter_.end();
  return code;
}

// 0 when every file is intact, 1 when some must be repaired, 2 when one cannot be restored.
int statusOfStates(const std::vector<ListedFile>& files) {
  int worst = 0;
  for (const ListedFile& f : files)
    worst = std::max(worst, f.state == ISH32_STATE_DAMAGED ? 2 : f.state == ISH32_STATE_REPAIRABLE ? 1 : 0);
  return worst;
}

int Runner::list(const Job& j) {
  if (!j.fromStdin) {
    if (std::string why = inputProblem(j.input); !why.empty()) {
      say(labelOf(j), why, true);
      if (plan_.format == Format::Json) {
        std::printf("%s%s", firstListing_ ? "" : ",\n", jsonSource(j.input, {}, why, terminalCharset()).c_str());
        firstListing_ = false;
      }
      return 2;
    }
  }
  std::vector<ListedFile> files;
  const int16_t code = listFiles(j, files);
  if (j.found && code == ISH32_NOT_ARCHIVE_FILE) return 0;
  for (const ListedFile& f : files)
    if (f.volume) parts_.push_back(f);
  const std::string source = j.fromStdin ? "-" : j.input;
  if (plan_.format == Format::Json) {
    std::optional<std::string> error;
    if (code != ISH32_OK) error = resultText(code, lang_);
    std::printf("%s%s", firstListing_ ? "" : ",\n", jsonSource(source, files, error, terminalCharset()).c_str());
  } else if (code == ISH32_OK) {
    std::string out = plan_.jobs.size() > 1 || j.found ? (firstListing_ ? "" : "\n") + labelOf(j) + ":\n" : "";
    out += tableHead();
    const ListedFile* last = nullptr;
    for (const ListedFile& f : files) {
      // each mail's files under the mail
      if ((!f.mailSubject.empty() || !f.mailDate.empty()) &&
          (!last || last->mailSubject != f.mailSubject || last->mailDate != f.mailDate))
        out += mailLine(f);
      out += tableLine(f);
      last = &f;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  firstListing_ = false;
  std::fflush(stdout);
  return std::max(report(j, code), statusOfStates(files));
}

int Runner::test(const Job& j) {
  if (!j.fromStdin) {
    if (std::string why = inputProblem(j.input); !why.empty()) {
      say(labelOf(j), why, true);
      return 2;
    }
  }
  std::vector<ListedFile> files;
  const int16_t code = listFiles(j, files);
  if (j.found && code == ISH32_NOT_ARCHIVE_FILE) return 0;
  for (const ListedFile& f : files) {
    if (f.volume) parts_.push_back(f);
    if (f.state == ISH32_STATE_DAMAGED) {
      say(labelOf(j), withPath(text(Msg::TestDamaged, lang_, "\x01"), f.name), true);
    } else if (f.state == ISH32_STATE_REPAIRABLE && !plan_.quiet) {
      say(labelOf(j),
          withPath(text(Msg::TestRepairable, lang_, "\x01", std::to_string(f.repairedRecords)), f.name), true);
    } else if (f.state == ISH32_STATE_INTACT && plan_.verbose) {
      say(labelOf(j), withPath(text(Msg::TestIntact, lang_, "\x01"), f.name), true);
    }
  }
  return std::max(report(j, code), statusOfStates(files));
}

int Runner::restoreToStdout(const Job& j) {
  if (!j.fromStdin) {
    if (std::string why = inputProblem(j.input); !why.empty()) {
      say(labelOf(j), why, true);
      return 2;
    }
  }
  const std::string dir = tempFolder();
  Spool spool;
  spool.path = dir + "/ish32-stdout-XXXXXX";
  if (!mkdtemp(spool.path.data())) {
    say(labelOf(j), withPath(text(Msg::StdoutSpoolFailed, lang_, "\x01", "\x02"), dir, std::strerror(errno)), true);
    return 2;
  }
  const std::optional<std::string> line = restoreLine(plan_, j, spool.path);
  if (!line) {
    removeSpool(spool.path);
    say(labelOf(j), text(Msg::NotInLine, lang_));
    return 2;
  }
  if (plan_.verbose) say("", text(Msg::Running, lang_, *line));
  // Nothing there to replace, no one to ask.
  IshSetQuestionCallback(nullptr, nullptr);
  meter_.begin(labelOf(j));
  job_ = &j;
  spool_ = &spool;
  toldCodes_.clear();
  const int16_t code = j.fromStdin ? IshStreams(STDIN_FILENO, -1, line->c_str()) : Ish(0, line->c_str());
  meter_.end();
  job_ = nullptr;
  spool_ = nullptr;
  const std::vector<std::string> placed = namesIn(spool.path);
  int status = 2;
  if (spool.tooMany || placed.size() + spool.notices.size() > 1) {
    say(labelOf(j), text(Msg::MoreThanOneFile, lang_));
  } else if (!spool.notices.empty()) {
    const Spool::Left& n = spool.notices.front();
    if (n.code == ISH32_VOLUMES_KEPT) {
      say(labelOf(j), forTerminal(text(Msg::StdoutSetMissing, lang_, n.name)), true);
    } else if (n.code == ISH32_CANNOT_CORRECT) {
      say(labelOf(j), withPath(text(Msg::DamagedFile, lang_, "\x01"), n.name), true);
    } else if (n.code == ISH32_DISK_FULL) {
      say(labelOf(j), withPath(text(Msg::StdoutSpoolFull, lang_, "\x01"), dir), true);
    } else {
      const std::string why = n.error ? std::strerror(n.error) : forTerminal(resultText(n.code, lang_));
      say(labelOf(j), withPath(text(Msg::StdoutSpoolFailed, lang_, "\x01", "\x02"), dir, why), true);
    }
  } else if (code != ISH32_OK || placed.empty()) {
    // Not the whole input read, or nothing in it: nothing goes out.
    status = report(j, code == ISH32_OK ? ISH32_NOT_ARCHIVE_FILE : code);
  } else {
    // Open, then gone from the folder: whatever ends us now leaves nothing behind.
    const int fd = open((spool.path + "/" + placed.front()).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int err = fd < 0 ? errno : 0;
    removeSpool(spool.path);
    if (fd < 0) {
      say(labelOf(j), withPath(text(Msg::StdoutSpoolFailed, lang_, "\x01", "\x02"), dir, std::strerror(err)), true);
      return 2;
    }
    status = sendOut(fd, j);
    close(fd);
  }
  removeSpool(spool.path);
  return status;
}

int Runner::sendOut(int fd, const Job& j) {
  std::vector<char> buf(1 << 20);
  bool any = false;
  for (;;) {
    if (gStop) {
      say(labelOf(j), any ? text(Msg::StoppedPartOut, lang_) : text(Msg::Stopped, lang_));
      return 2;
    }
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      say(labelOf(j), std::strerror(errno), true);
      return 2;
    }
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const ssize_t w = write(STDOUT_FILENO, buf.data() + at, size_t(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        say(forTerminal(text(Msg::StdoutName, lang_)), std::strerror(errno), true);
        return 2;
      }
      at += w;
      any = true;
    }
  }
}

int Runner::walk(const Job& top) {
  const FolderWalk w = filesUnder(top.input);
  int worst = 0;
  const bool json = plan_.mode == Mode::List && plan_.format == Format::Json;
  for (const FolderWalk::Problem& p : w.problems) {
    say(p.path, std::strerror(p.error), true);
    if (json) {
      std::printf("%s%s", firstListing_ ? "" : ",\n",
                  jsonSource(p.path, {}, std::strerror(p.error), terminalCharset()).c_str());
      firstListing_ = false;
    }
    worst = 2;
  }
  const bool create = plan_.mode == Mode::Create;
  textFound_ = false;
  for (const std::string& f : w.files) {
    if (gStop || (plan_.failFast && worst >= 2)) break;
    // The text made of a file beside it is no file to make another of.
    if (create && f.ends_with(".ish")) {
      if (!plan_.quiet) say(f, text(Msg::AlreadyIsh, lang_));
      worst = std::max(worst, 1);
      continue;
    }
    Job j = makeJob(plan_, f);
    j.found = true;
    worst = std::max(worst, one(j));
  }
  if (!create && !textFound_ && !gStop) {
    say(top.input, resultText(ISH32_NOT_ARCHIVE_FILE, lang_));
    if (json) {
      std::printf("%s%s", firstListing_ ? "" : ",\n",
                  jsonSource(top.input, {}, resultText(ISH32_NOT_ARCHIVE_FILE, lang_), terminalCharset()).c_str());
      firstListing_ = false;
    }
    worst = 2;
  }
  return worst;
}

int Runner::one(const Job& j) {
  switch (plan_.mode) {
    case Mode::List: return list(j);
    case Mode::Test: return test(j);
    case Mode::Restore: return j.toStdout ? restoreToStdout(j) : createOrRestore(j);
    case Mode::Create: break;
  }
  return createOrRestore(j);
}

int Runner::run() {
  IshSetProgressCallback(&Runner::progress, this);
  IshSetNoticeCallback(&Runner::notice, this);
  int worst = 0;
  const bool json = plan_.mode == Mode::List && plan_.format == Format::Json;
  if (json) std::printf("[\n");
  for (const Job& j : plan_.jobs) {
    if (gStop) break;
    struct stat st{};
    const bool folder = plan_.recursive && !j.fromStdin && stat(j.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const int status = folder ? walk(j) : one(j);
    worst = std::max(worst, status);
    if (plan_.failFast && status >= 2) break;
  }
  if (json) std::printf("\n]\n");
  if ((plan_.mode == Mode::List || plan_.mode == Mode::Test) && !gStop) {
    // sets whose volumes came in several inputs: whole once, or what they miss
    std::string out;
    for (const SetAcross& s : setsAcross(parts_)) {
      if (s.missing.empty()) {
        if (plan_.mode == Mode::List && !json) out += tableLine(s.whole);
        continue;
      }
      worst = std::max(worst, 1);
      if (plan_.mode == Mode::Test && !plan_.quiet)
        say(s.whole.name, forTerminal(text(Msg::TestSetMissing, lang_, volumeList(s.missing, s.whole.volumes, lang_))),
            true);
    }
    if (!out.empty()) {
      out = "\n" + forTerminal(text(Msg::CompleteAcross, lang_)) + "\n" + tableHead() + out;
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
  }
  if (!waiting_.empty()) worst = std::max(worst, 1);
  IshSetProgressCallback(nullptr, nullptr);
  IshSetNoticeCallback(nullptr, nullptr);
  if (tty_ >= 0) close(tty_);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    say("", text(Msg::StdoutFailed, lang_, std::strerror(errno)));
    worst = std::max(worst, 2);
  }
  return worst;
}

}  // namespace

void installStopHandlers() { setStopHandlers(true); }

// run() has flushed standard output and closed the question terminal by the time the signal is
// raised. That order matters, because a process killed by a signal does not flush its buffers.
int runPlan(const Plan& plan, Lang lang) {
  Runner runner(plan, lang);
  const int status = runner.run();
  if (const int sig = gStop) {
    // Ended as the signal asked, now that nothing is left half done.
    signal(sig, SIG_DFL);
    raise(sig);
  }
  return status;
}

}  // namespace ish32tool
