/*
 * Turns the words of a command line into a Plan of jobs, or into the first usage error found.
 * Words already in the library's own line syntax go through lineForm nearly as given; others are
 * read by getopt_long into an Asked, checked for combinations that do not fit, and reduced to the
 * switches in plan.parts. makeJob then joins those shared parts with one input at a time, so
 * plan.parts must be complete before it is called. Lines built from options are parsed back by
 * lineFor before a job may use them. The scan uses getopt's global variables, so two calls must
 * not run at once.
 */
#include "options.h"

#include <getopt.h>

#include <cstring>
#include <set>

#include "cmdline.h"
#include "volumes.h"

namespace ish32tool {

namespace {

// Values for options with no short letter. They start at 1000, above any character code, so one
// switch can tell them from the letters getopt_long returns.
enum LongOnly {
  kOs = 1000, kOverwrite, kFormat, kName, kProgress, kNoProgress, kFailFast, kCreate, kTitleLines, kStdout, kVolumeLines,
};

// The leading ':' makes getopt return ':' for a missing argument and '?' for other errors, which
// lets parseArguments word the two differently. A ':' after a letter means it takes an argument.
constexpr char kShort[] = ":o:c:ea:fxdp:ltrqvhV";

// With a null flag, getopt_long returns the last field, so a long option and its short letter
// reach the same case. The zero entry must stay last: getopt_long and the loops here stop at it.
const struct option kLong[] = {
    {"output", required_argument, nullptr, 'o'},
    {"coding", required_argument, nullptr, 'c'},
    {"os", required_argument, nullptr, kOs},
    {"title-lines", required_argument, nullptr, kTitleLines},
    {"volume-lines", required_argument, nullptr, kVolumeLines},
    {"escape", no_argument, nullptr, 'e'},
    {"append", required_argument, nullptr, 'a'},
    {"force", no_argument, nullptr, 'f'},
    {"create", no_argument, nullptr, kCreate},
    {"extract", no_argument, nullptr, 'x'},
    {"decode", no_argument, nullptr, 'd'},
    {"overwrite", required_argument, nullptr, kOverwrite},
    {"pattern", required_argument, nullptr, 'p'},
    {"list", no_argument, nullptr, 'l'},
    {"test", no_argument, nullptr, 't'},
    {"recursive", no_argument, nullptr, 'r'},
    {"stdout", no_argument, nullptr, kStdout},
    {"format", required_argument, nullptr, kFormat},
    {"name", required_argument, nullptr, kName},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"fail-fast", no_argument, nullptr, kFailFast},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A word the user may type and the library switch it stands for.
struct Choice {
  const char* word;
  const char* sw;
};

// The switch texts are compared again in parseArguments to find the ish32::Coding for the smallest
// volume. A coding added only here would be measured there as Jis7.
constexpr Choice kCodings[] = {
    {"jis7", "/s7"}, {"jis8", "/s8"}, {"sjis", "/ss"}, {"nonkana", "/sn"},
    // as listings name them
    {"shift_jis", "/ss"}, {"non-kana", "/sn"},
};
constexpr Choice kSystems[] = {
    {"msdos", "/m"}, {"unix", "/u"}, {"cpm", "/c"}, {"os9", "/9"}, {"other", "/?"}, {"all", "/*"},
};

// Matches the whole word, case included, and returns nullptr for an unknown one.
const char* choose(const Choice* begin, const Choice* end, const std::string& word) {
  for (const Choice* c = begin; c != end; ++c)
    if (word == c->word) return c->sw;
  return nullptr;
}

// What the user asked for, before it becomes jobs.
struct Asked {
  bool create = false, extract = false, list = false, test = false, stdoutOpt = false;
  std::optional<std::string> output;
  std::string coding = "/s7", os = "/m";
  // These tell an option given from a default left alone, which the values above cannot. The first
  // five hold the option's own name, ready for the OnlyCreate message; the other four hold the
  // argument as typed.
  std::optional<std::string> codingOpt, osOpt, titleOpt, volumeOpt, escapeOpt, appendOpt, nameOpt, overwriteOpt,
      formatOpt;
  unsigned title = 50;
  unsigned volumeLines = 0;  // 0: one text
  bool escape = false;
  std::vector<std::string> patterns;
  std::vector<std::string> inputs;
};

// The library line of one input, or nullopt when the line would not read
// back as meant (a path holding " /" and a switch text).
std::string folderOf(const std::string& path) {
  // "docs/a.txt" gives "docs", "a.txt" gives "." and "/a.txt" gives "/", where cutting at the
  // slash would leave an empty folder.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> lineFor(const std::string& input, const std::optional<std::string>& folder,
                                   const std::string& switches, const std::optional<std::string>& append,
                                   const std::vector<std::string>& patterns) {
  std::string line = input;
  if (folder) line += " /f=" + *folder;
  line += switches;
  if (append) line += " /YA " + *append;
  for (const std::string& p : patterns) line += " /Y " + p;
  // Since nothing is quoted, a path or pattern containing switch text could be split elsewhere by
  // the library. Parsing the line again and comparing input, folder, append target and patterns
  // catches that; the switches are not compared.
  std::optional<ish32::Command> back = ish32::parseCommandLine(line);
  if (!back || back->input != input || back->folder != folder || back->appendTo != append ||
      back->patterns != patterns)
    return std::nullopt;
  return line;
}

// Callers return this at once, so one error is reported, and the order of the checks decides
// which.
Parsed usage(Msg m, std::string arg = {}, std::string arg2 = {}) {
  Parsed p;
  p.error = UsageError{m, std::move(arg), std::move(arg2)};
  return p;
}

// The library's own form: "IN /switch ..." in one argument, or as words.
bool isLineForm(const std::vector<std::string>& args) {
  // One word starting with "-", even a lone "-" for standard input, makes it the option form. A
  // single argument needs a switch somewhere inside; among several, the first is taken as the path
  // and only later words are tested.
  if (args.empty()) return false;
  for (const std::string& a : args)
    if (a.starts_with("-")) return false;
  if (args.size() == 1) return ish32::holdsSwitch(args[0]);
  for (size_t i = 1; i < args.size(); ++i)
    if (isLineSwitch(args[i])) return true;
  return false;
}

Parsed lineForm(const std::vector<std::string>& args, const Surroundings& where) {
  Parsed p;
  p.plan.lineForm = true;
  // The words before the first switch: one path with blanks, as the words
  // were always joined, unless that path is not there and each word is a
  // file of its own.
  size_t first = 1;
  while (first < args.size() && !isLineSwitch(args[first])) ++first;
  std::string joined, rest;
  // "my", "file.txt", "/q" give joined "my file.txt" and rest " /q". The rest keeps its leading
  // blank, so it can be appended directly to any input.
  for (size_t i = 0; i < args.size(); ++i) (i < first ? joined : rest) += (i ? " " : "") + args[i];
  // Splitting needs proof from both sides: the joined path is absent and each single word exists.
  // Without an exists callback the words stay one path.
  bool separate = first > 1 && where.exists && !where.exists(joined);
  for (size_t i = 0; separate && i < first; ++i) separate = where.exists(args[i]);
  std::vector<std::string> inputs;
  if (separate) inputs.assign(args.begin(), args.begin() + long(first));
  else inputs.push_back(joined);
  for (const std::string& in : inputs) {
    Job j;
    j.line = in + rest;
    // A line that does not parse still becomes a job, marked unreadable and carrying the input as
    // typed, so the other inputs keep theirs.
    std::optional<ish32::Command> cmd = ish32::parseCommandLine(j.line);
    j.input = cmd ? cmd->input : in;
    j.unreadable = !cmd;
    if (cmd && cmd->create) p.plan.mode = Mode::Create;
    else if (cmd) p.plan.mode = Mode::Restore;
    if (cmd && cmd->folder) j.outputFolder = *cmd->folder;
    p.plan.jobs.push_back(std::move(j));
  }
  // The line form asks when it can, as it always did.
  p.plan.overwrite = where.stdinIsTerminal ? Overwrite::Ask : Overwrite::Never;
  return p;
}

}  // namespace

// Walks the same table getopt_long reads, so an option added there appears here too.
std::vector<std::string> longOptionNames() {
  std::vector<std::string> out;
  for (const struct option* o = kLong; o->name; ++o) out.push_back(o->name);
  return out;
}

bool isLineSwitch(const std::string& word) {
  // The "x " stands in for an input path and the trailing blank ends the switch, giving
  // holdsSwitch a complete line. The slash test keeps out words that merely contain a switch, such
  // as "a /q".
  return word.starts_with("/") && ish32::holdsSwitch("x " + word + " ");
}

Parsed parseArguments(const std::vector<std::string>& args, const Surroundings& where) {
  if (isLineForm(args)) return lineForm(args, where);

  // getopt_long wants writable char pointers and reorders them, so it works on argv while copy
  // keeps the typed order. Later steps compare addresses into copy, so it must not grow or change
  // once argv is filled. The first element fills the program name's place, which getopt skips.
  std::vector<std::string> copy;
  copy.reserve(args.size() + 1);
  copy.push_back("ish32");
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  Parsed p;
  Plan& plan = p.plan;
  Asked a;
  // Option arguments that are words of their own: a "--" among them ends nothing.
  std::set<const char*> taken;
  // Keeps getopt from printing its own messages; errors are returned through usage instead.
  opterr = 0;
  optind = 0;  // a fresh scan on every call
  for (;;) {
    int longIndex = -1;
    const int c = getopt_long(int(argv.size() - 1), argv.data(), kShort, kLong, &longIndex);
    if (c == -1) break;
    // Addresses are kept, not texts. In "-o --" optarg is the very start of the second word, so
    // that "--" can be recognized later; in "--output=x" it points inside a word and matches none.
    if (optarg) taken.insert(optarg);
    const std::string arg = optarg ? optarg : "";
    switch (c) {
      case 'o': a.output = arg; break;
      case 'c':
        if (!choose(std::begin(kCodings), std::end(kCodings), arg)) return usage(Msg::BadValue, arg, "--coding");
        a.coding = choose(std::begin(kCodings), std::end(kCodings), arg);
        a.codingOpt = "--coding";
        break;
      case kOs:
        if (!choose(std::begin(kSystems), std::end(kSystems), arg)) return usage(Msg::BadValue, arg, "--os");
        a.os = choose(std::begin(kSystems), std::end(kSystems), arg);
        a.osOpt = "--os";
        break;
      case kTitleLines: {
        // Nine digits at most: 999999999 fits in a 32-bit unsigned, and stoul cannot throw on what
        // passes.
        if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos)
          return usage(Msg::BadCount, arg);
        a.title = unsigned(std::stoul(arg));
        a.titleOpt = "--title-lines";
        break;
      }
      case kVolumeLines: {
        if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos)
          return usage(Msg::BadVolumeLines, arg);
        a.volumeLines = unsigned(std::stoul(arg));
        a.volumeOpt = "--volume-lines";
        break;
      }
      case 'e': a.escape = true; a.escapeOpt = "--escape"; break;
      case 'a': a.appendOpt = arg; break;
      case 'f': plan.force = true; break;
      case kCreate: a.create = true; break;
      case 'x': case 'd': a.extract = true; break;
      case kOverwrite:
        if (arg == "never") plan.overwrite = Overwrite::Never;
        else if (arg == "newer") plan.overwrite = Overwrite::Newer;
        else if (arg == "always") plan.overwrite = Overwrite::Always;
        else if (arg == "ask") plan.overwrite = Overwrite::Ask;
        else return usage(Msg::BadValue, arg, "--overwrite");
        // Remembered so that the restore defaults further down do not replace an explicit choice.
        a.overwriteOpt = arg;
        break;
      case 'p': a.patterns.push_back(arg); break;
      case 'l': a.list = true; break;
      case 't': a.test = true; break;
      case 'r': plan.recursive = true; break;
      case kStdout: a.stdoutOpt = true; break;
      case kFormat:
        if (arg == "text") plan.format = Format::Text;
        else if (arg == "json") plan.format = Format::Json;
        else return usage(Msg::BadValue, arg, "--format");
        a.formatOpt = arg;
        break;
      case kName: a.nameOpt = arg; break;
      case 'q': plan.quiet = true; break;
      case 'v': plan.verbose = true; break;
      case kProgress: plan.meter = Meter::Always; break;
      case kNoProgress: plan.meter = Meter::Never; break;
      case kFailFast: plan.failFast = true; break;
      case 'h': plan.help = true; break;
      case 'V': plan.version = true; break;
      case ':': {
        // the option that wants an argument, as written
        std::string opt = argv[optind - 1];
        // A short option may end a cluster: "-fo" without an argument is reported as "-o", from
        // optopt. A long one is reported as it was typed.
        if (!opt.starts_with("--")) opt = std::string("-") + char(optopt);
        return usage(Msg::MissingArgument, opt.substr(0, opt.find('=')));
      }
      default: {
        // A long option is always passed over when it fails; a short one
        // may stand inside a cluster still being read.
        const std::string opt = argv[optind - 1];
        const size_t eq = opt.find('=');
        if (opt.starts_with("--") && eq != std::string::npos) {
          // For "--list=x" optopt holds 'l', the value of an option that takes no argument.
          // Comparing by prefix also accepts the abbreviations getopt_long allows, such as
          // "--li=x".
          for (const struct option* o = kLong; o->name; ++o)
            if (o->val == optopt && o->has_arg == no_argument && std::string(o->name).starts_with(opt.substr(2, eq - 2)))
              return usage(Msg::NoArgumentWanted, opt.substr(0, eq));
        }
        // optopt is set for an unknown short letter and zero for an unknown long option, which is
        // then named without its "=value".
        if (optopt) return usage(Msg::UnknownOption, std::string("-") + char(optopt));
        return usage(Msg::UnknownOption, opt.substr(0, eq));
      }
    }
  }
  // Leaves before the mode and input checks, so "--help" alone is no NoInput error.
  if (plan.help || plan.version) return p;
  // The words after the "--" that ended the options are names, whatever they look like.
  size_t endOfOptions = copy.size();
  // In "-o -- a -- /x" the first "--" is the argument of -o and is skipped; the second ends the
  // options. If there is none, endOfOptions stays at copy.size() and no word counts as after it.
  for (size_t k = 1; k < copy.size() && endOfOptions == copy.size(); ++k)
    if (copy[k] == "--" && !taken.count(copy[k].data())) endOfOptions = k;
  std::vector<bool> afterEnd;
  // getopt_long has moved the plain words behind optind; the bound leaves out the final null.
  // Their typed position is found by address, because two words may have the same text.
  for (size_t i = size_t(optind); i + 1 < argv.size(); ++i) {
    a.inputs.push_back(argv[i]);
    size_t k = 0;
    while (k < copy.size() && copy[k].data() != argv[i]) ++k;
    afterEnd.push_back(k > endOfOptions && k < copy.size());
  }

  // One job at a time, and only the options that belong to it.
  const char* asked[] = {a.create ? "--create" : nullptr, a.extract ? "--extract" : nullptr,
                         a.list ? "--list" : nullptr, a.test ? "--test" : nullptr};
  std::vector<const char*> modes;
  for (const char* m : asked)
    if (m) modes.push_back(m);
  // The pair is named in the order of the array above, not as typed: "-t -l" reports "--list" and
  // "--test".
  if (modes.size() > 1) return usage(Msg::Together, modes[0], modes[1]);
  plan.mode = a.list ? Mode::List : a.test ? Mode::Test : a.extract ? Mode::Restore : Mode::Create;
  const bool create = plan.mode == Mode::Create;
  const bool reads = plan.mode == Mode::List || plan.mode == Mode::Test;  // writes nothing
  // Meaningful only when reads is true; the uses below are all guarded by it.
  const char* modeOpt = plan.mode == Mode::List ? "--list" : "--test";
  if (!create) {
    for (const auto* o : {&a.codingOpt, &a.osOpt, &a.titleOpt, &a.volumeOpt, &a.escapeOpt})
      if (*o) return usage(Msg::OnlyCreate, **o);
    if (a.appendOpt) return usage(Msg::OnlyCreate, "--append");
    if (a.nameOpt) return usage(Msg::OnlyCreate, "--name");
    if (plan.force && reads) return usage(Msg::NotWith, "--force", modeOpt);
  }
  if (plan.mode != Mode::Restore) {
    if (a.overwriteOpt) return usage(Msg::OnlyRestore, "--overwrite");
    if (!a.patterns.empty()) return usage(Msg::OnlyRestore, "--pattern");
  }
  if (plan.mode != Mode::List && a.formatOpt) return usage(Msg::OnlyList, "--format");
  if (reads && a.output) return usage(Msg::NotWith, "--output", modeOpt);
  if (reads && a.stdoutOpt) return usage(Msg::NotWith, "--stdout", modeOpt);
  if (a.appendOpt && (a.output || a.stdoutOpt)) return usage(Msg::Together, "--append", a.output ? "--output" : "--stdout");
  // "--stdout" with "-o -" asks for the same thing twice and is accepted.
  if (a.stdoutOpt && a.output && *a.output != "-") return usage(Msg::Together, "--stdout", "--output");
  plan.toStdout = a.stdoutOpt || (a.output && *a.output == "-");
  if (plan.toStdout && plan.mode == Mode::Restore) {
    // What goes out is proved right first, one file of one text.
    if (plan.recursive) return usage(Msg::Together, "--stdout", "--recursive");
    if (a.inputs.size() > 1) return usage(Msg::StdoutOneText);
  }

  if (a.inputs.empty()) return usage(Msg::NoInput);
  bool stdinSeen = false;
  for (size_t i = 0; i < a.inputs.size(); ++i) {
    const std::string& in = a.inputs[i];
    if (in.empty()) return usage(Msg::EmptyArgument);
    // A "-" means standard input even after "--", and it can be read only once.
    if (in == "-" && stdinSeen) return usage(Msg::StdinTwice);
    stdinSeen = stdinSeen || in == "-";
    // After "--" a word that looks like a switch is accepted as a file name.
    if (isLineSwitch(in) && !afterEnd[i]) return usage(Msg::LineSwitchMixed, in);
  }
  for (const std::string& pat : a.patterns)
    if (pat.empty()) return usage(Msg::EmptyArgument);
  if ((a.output && a.output->empty()) || (a.appendOpt && a.appendOpt->empty())) return usage(Msg::EmptyArgument);
  if (create && stdinSeen && !a.nameOpt) return usage(Msg::StdinNeedsName);
  if (a.nameOpt && !stdinSeen) return usage(Msg::NameWithoutStdin);
  // The name takes the input's place in the library line, where a slash, "." or ".." would make it
  // a path rather than a plain file name.
  if (a.nameOpt && (a.nameOpt->empty() || a.nameOpt->find('/') != std::string::npos || *a.nameOpt == "." ||
                    *a.nameOpt == ".."))
    return usage(Msg::NameWithSlash, *a.nameOpt);

  if (plan.mode == Mode::Restore) {
    // An explicit --overwrite wins over --force: "-f --overwrite newer" stays Newer.
    if (plan.force && !a.overwriteOpt) plan.overwrite = Overwrite::Always;
    // Asked on a terminal; without one nothing is replaced, and that warns.
    if (!a.overwriteOpt && !plan.force) plan.overwrite = where.stdinIsTerminal ? Overwrite::Ask : Overwrite::Never;
  }

  // Checked after the scan because the minimum depends on the coding and title lines, which may be
  // given after --volume-lines. Zero means one text and is not checked.
  if (create && a.volumeLines) {
    // a volume of one whole block at least, for this coding and these title lines
    const ish32::Coding coding = a.coding == "/s8"   ? ish32::Coding::Jis8
                                 : a.coding == "/ss" ? ish32::Coding::ShiftJis
                                 : a.coding == "/sn" ? ish32::Coding::NonKana
                                                     : ish32::Coding::Jis7;
    const unsigned fewest = ish32::fewestVolumeLines(coding, a.title);
    if (a.volumeLines < fewest)
      return usage(Msg::TooFewVolumeLines, std::to_string(a.volumeLines), std::to_string(fewest));
  }

  LineParts& lp = plan.parts;
  if (create) {
    // With no options this gives " /n /t50 /m /s7". The leading blank matters, as lineFor appends
    // it straight to the path or folder.
    lp.switches = std::string(a.escape ? " /e" : " /n") + " /t" + std::to_string(a.title) + " " + a.os + " " +
                  a.coding;
    if (a.volumeLines) lp.switches += " /mv" + std::to_string(a.volumeLines);
  } else if (plan.mode == Mode::Restore) {
    // Ask and Never both send " /q"; the difference between them lives on only in plan.overwrite.
    lp.switches = plan.overwrite == Overwrite::Newer    ? " /r"
                  : plan.overwrite == Overwrite::Always ? " /a"
                                                        : " /q";
  }
  // Creating: beside the input (like gzip); restoring: into the current
  // folder (like tar and unzip), unless -o says otherwise.
  if (!plan.toStdout) lp.folder = a.output;
  if (!lp.folder && plan.mode == Mode::Restore && !plan.toStdout) lp.folder = ".";
  lp.append = a.appendOpt;
  lp.patterns = a.patterns;
  lp.name = a.nameOpt;
  for (const std::string& in : a.inputs) plan.jobs.push_back(makeJob(plan, in));
  return p;
}

// Only creating, and restoring into a folder, get a library line here; for listing, testing and
// restoring to standard output the job carries just its input and flags.
Job makeJob(const Plan& plan, const std::string& input) {
  Job j;
  j.input = input;
  j.fromStdin = input == "-";
  j.toStdout = plan.toStdout;
  const bool create = plan.mode == Mode::Create;
  if (create || (plan.mode == Mode::Restore && !plan.toStdout)) {
    const LineParts& lp = plan.parts;
    // Standard input appears in the line under its --name, while j.input stays "-".
    const std::string named = j.fromStdin && lp.name ? *lp.name : input;
    // A line that would not read back is told when its job runs, so
    // that the other inputs still go.
    std::optional<std::string> line = lineFor(named, lp.folder, lp.switches, lp.append, lp.patterns);
    j.unpassable = !line;
    j.line = line.value_or("");
    // Without -o, creating from "docs/a.txt" sets "docs". No folder is set when the output goes to
    // standard output or is appended to a file.
    if (!plan.toStdout && !lp.append) j.outputFolder = lp.folder.value_or(folderOf(named));
  }
  return j;
}

// Builds a line for a folder chosen by the caller, keeping the patterns but using " /q" whatever
// plan.overwrite says. Like lineFor, it gives nullopt when the line would not read back.
std::optional<std::string> restoreLine(const Plan& plan, const Job& j, const std::string& folder) {
  return lineFor(j.input, folder, " /q", std::nullopt, plan.parts.patterns);
}

}  // namespace ish32tool
