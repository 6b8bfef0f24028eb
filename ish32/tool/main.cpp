// ish32: the library's calls from a shell.
//   ish32 WORD...      joins the words with one blank and runs Ish()
//   ish32 --list FILE  prints the list of the files in an ISH text
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ish32.h"

namespace {

void usage(FILE* to) {
  std::fputs(
      "usage: ish32 INPUT [SWITCH]...    make an ISH text, or restore from one\n"
      "       ish32 --list FILE          list the files of an ISH text\n"
      "       ish32 --help | --version\n"
      "\n"
      "The words are joined with one blank into one command line; paths are never\n"
      "quoted and may hold blanks. Any create switch makes an ISH text, otherwise\n"
      "the files in INPUT are restored.\n"
      "\n"
      "  /f=FOLDER        output folder (default: the input's folder)\n"
      "create:\n"
      "  /e | /n          escape colouring of title lines on / off (default /n)\n"
      "  /tN              a title line every N lines, /t0 none (default /t50)\n"
      "  /m /u /c /9 /? /*   target MS-DOS, UNIX, CP/M, OS-9, other, all (default /m)\n"
      "  /s7 /s8 /ss /sn  coding jis7, jis8, Shift-JIS, non-kana (default /s7)\n"
      "  /YA FILE         append the ISH text to FILE\n"
      "restore:\n"
      "  /r | /a | /q     existing files: replace by newer only, replace, ask (default /q)\n"
      "  /Y PATTERN       restore only matching names (* and ?), repeatable\n"
      "\n"
      "Exit status: 0 success, 1 warning, 2 error.\n"
      "examples:  ish32 notes.txt /n /m /s7\n"
      "           ish32 'mail.log /f=out /a'\n",
      to);
}

int askOnTerminal(const char* text, void*) {
  std::fprintf(stderr, "%s [y/N] ", text);
  std::fflush(stderr);
  char answer[64];
  if (!std::fgets(answer, sizeof answer, stdin)) return 0;
  return answer[0] == 'y' || answer[0] == 'Y';
}

int report(int16_t code) {
  if (code == 0) return 0;
  unsigned hex = static_cast<uint16_t>(code);
  std::fprintf(stderr, "ish32: CODE=%04X : %s\n", hex, IshGetResultText(code));
  return code < ISH32_DIRECTORY ? 1 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    usage(stdout);
    return 0;
  }
  if (first == "--version") {
    int v = IshGetVersion();
    std::printf("ish32 %d.%02d\n", v / 100, v % 100);
    return 0;
  }
  if (first == "--list") {
    if (argc != 3) {
      usage(stderr);
      return 2;
    }
    std::vector<char> buffer(1 << 20, ' ');
    int16_t code = IshFileList(argv[2], buffer.data(), int32_t(buffer.size()));
    if (code == 0) std::fputs(buffer.data(), stdout);
    return report(code);
  }
  if (first == "--") {
    ++argv;
    --argc;
    if (argc < 2) {
      usage(stderr);
      return 2;
    }
  }

  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // Without a terminal there is no one to ask, and nothing is replaced.
  if (isatty(STDIN_FILENO)) IshSetQuestionCallback(askOnTerminal, nullptr);
  return report(Ish(0, line.c_str()));
}
