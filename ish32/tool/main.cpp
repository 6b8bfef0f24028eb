// ish32: make ISH texts and restore files from them, from a shell. The
// options become library lines (options.*); the library runs them (run.*).
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "help.h"
#include "ish32.h"
#include "messages.h"
#include "options.h"
#include "run.h"

using namespace ish32tool;

int main(int argc, char** argv) {
  // Only the categories the tool reads: the charset (and the one the system's
  // error texts are given in) and those texts; the meter's decimal point
  // where a meter may show (run.cpp). Loading the others costs a short job
  // more than its work.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // A file size limit makes a write fail, told as a full disk, rather than
  // ending us without a word.
  signal(SIGXFSZ, SIG_IGN);
  // The language of the system's own texts (strerror), which ours go with.
  const Lang lang = languageOfLoadedLocale();

  Surroundings where;
  where.stdinIsTerminal = isatty(STDIN_FILENO);
  where.exists = [](const std::string& p) {
    struct stat st{};
    return lstat(p.c_str(), &st) == 0;
  };
  const Parsed parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc), where);
  if (parsed.error) {
    const UsageError& e = *parsed.error;
    std::fprintf(stderr, "ish32: %s\n%s\n", forTerminal(text(e.msg, lang, e.arg, e.arg2)).c_str(),
                 forTerminal(text(Msg::TryHelp, lang)).c_str());
    return 64;
  }
  const Plan& plan = parsed.plan;
  if (plan.help) {
    std::fputs(forTerminal(helpText(lang)).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  if (plan.version) {
    // The tool is the program's, of its version; the library tells its own.
    const int v = IshGetVersion();
    std::printf("%s\nlibish32 %d.%02d\n", ISH32_TOOL_VERSION_LINE, v / 100, v % 100);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  installStopHandlers();
  return runPlan(plan, lang);
}
