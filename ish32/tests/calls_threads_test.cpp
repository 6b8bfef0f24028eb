// ISH32_THREADS=1 keeps every job on the calling thread: no thread is made
// for reading, coding or writing ahead, however large the file.
#include <optional>
#include <sstream>

#include "calls_support.h"
#include "process_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// ISH32_THREADS as the tool's children get it while it lives (the run may
// force one of its own, which an addition to their environment would not
// override).
class ForcedThreads {
 public:
  explicit ForcedThreads(const char* n) {
    if (const char* was = getenv("ISH32_THREADS")) was_ = was;
    setenv("ISH32_THREADS", n, 1);
  }
  ~ForcedThreads() {
    if (was_) setenv("ISH32_THREADS", was_->c_str(), 1);
    else unsetenv("ISH32_THREADS");
  }

 private:
  std::optional<std::string> was_;
};

unsigned threadsIn(const std::string& trace) {
  unsigned n = 0;
  std::istringstream lines(trace);
  for (std::string l; std::getline(lines, l);) n += l == "thread";
  return n;
}

class CallsThreads : public CallsTest {};

TEST_F(CallsThreads, OneThreadForcedMakesNoThreadAtAll) {
  // large enough for every thread there is: coding on several, reading
  // ahead, writing behind
  const std::string in = mkdirIn("in"), text = mkdirIn("text"), back = mkdirIn("back");
  const std::string bytes = noise(9 << 20, 25);
  writeFile(in + "/big.bin", bytes);
  const std::string trace = path("trace.txt");
  const std::vector<std::string> env{"LD_PRELOAD=" ISH32_KILLPOINT_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
                                     "ISH32_TRACE=" + trace};
  struct Case {
    const char* threads;
    bool made;  // threads made, by the create and by the restore
  };
  for (const Case c : {Case{"1", false}, Case{"2", true}}) {
    SCOPED_TRACE(std::string("ISH32_THREADS=") + c.threads);
    ForcedThreads forced(c.threads);
    unlink(trace.c_str());
    const ChildEnd create = runToolWith({"-f", "-o", text, in + "/big.bin"}, env, dir_);
    ASSERT_EQ(create.exitStatus, 0) << create.err;
    EXPECT_EQ(threadsIn(readFile(trace)) > 0, c.made) << "create";
    unlink(trace.c_str());
    const ChildEnd restore = runToolWith({"-x", "-f", "-o", back, text + "/big.ish"}, env, dir_);
    ASSERT_EQ(restore.exitStatus, 0) << restore.err;
    EXPECT_EQ(threadsIn(readFile(trace)) > 0, c.made) << "restore";
    EXPECT_TRUE(readFile(back + "/big.bin") == bytes) << "not restored as it was";
  }
}

}  // namespace
}  // namespace ish32
