/*
 * Holds the wording of the command in English and Japanese, and chooses between them. One table
 * maps Msg values to text, the other maps the library's result codes to text and an exit status;
 * both are UTF-8 and are searched from the start at each call. languageOfLoadedLocale settles the
 * language, which callers then pass to every function here, so no current language is stored. text
 * fills in the arguments, and the functions for volumes and notices build on it or on the same
 * pair of languages. forTerminal comes last, when a finished UTF-8 text is about to be shown.
 */
#include "messages.h"

#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ansi.h"
#include "ish32.h"

namespace ish32tool {

namespace {

// Both pointers are to literals, so they stay valid for the whole run and nobody frees them.
// Neither may be null: pick hands them on to be made into strings.
struct Words {
  const char* en;
  const char* ja;
};

// Rows are found by their msg value, not by position, so the table need not follow the order of
// the enum.
struct MsgEntry {
  Msg msg;
  Words words;
};

// %1 and %2 stand for the arguments of text, by number and not by place, so a translation may put
// them in another order. A Msg value without a row compiles and gives an empty text, so each new
// value needs its row here. Replace and ReplaceDated end in a blank because the answer is typed
// behind them, and MeterLeft is a single word to be set into a longer line. Conversions such as %s
// mean nothing here and would be shown as they are.
constexpr MsgEntry kMessages[] = {
    {Msg::UnknownOption, {"unknown option '%1'", "不明なオプションです: '%1'"}},
    {Msg::MissingArgument, {"option '%1' needs an argument", "オプション '%1' には引数が必要です"}},
    {Msg::NoArgumentWanted, {"option '%1' takes no argument", "オプション '%1' は引数をとりません"}},
    {Msg::BadValue, {"'%1' is not a value of %2", "'%1' は %2 の値ではありません"}},
    {Msg::BadCount, {"'%1' is not a count of lines (a number; 0 for none)",
                     "'%1' は行数ではありません(数字で指定します。0 は表題行なし)"}},
    {Msg::BadVolumeLines, {"'%1' is not a count of lines a volume (a number; 0 for one text)",
                           "'%1' は一巻の行数ではありません(数字で指定します。0 は分割なし)"}},
    {Msg::TooFewVolumeLines, {"--volume-lines=%1: too few lines for a volume of one block in this coding with these "
                              "title lines; give at least %2 (or 0 for one text)",
                              "--volume-lines=%1 ではこの符号化と表題行で一巻に一ブロックも入りません。"
                              "%2 以上を指定してください(0 は分割なし)"}},
    {Msg::Together, {"%1 and %2 cannot be used together", "%1 と %2 は同時に指定できません"}},
    {Msg::OnlyCreate, {"%1 is for creating only", "%1 は作成のときだけ指定できます"}},
    {Msg::OnlyRestore, {"%1 is for restoring (-x) only", "%1 は復元(-x)のときだけ指定できます"}},
    {Msg::OnlyList, {"%1 is for listing (-l) only", "%1 は一覧(-l)のときだけ指定できます"}},
    {Msg::NotWith, {"%1 does not go with %2", "%1 は %2 と同時に指定できません"}},
    {Msg::NoInput, {"no input given", "入力が指定されていません"}},
    {Msg::StdinTwice, {"standard input ('-') can be given only once",
                       "標準入力('-')は一度しか指定できません"}},
    {Msg::StdinNeedsName, {"creating from standard input needs --name NAME (the name stored in the text)",
                           "標準入力から作成するには --name NAME (テキストに記録する名前)が必要です"}},
    {Msg::NameWithoutStdin, {"--name is for creating from standard input ('-') only",
                             "--name は標準入力('-')から作成するときだけ指定できます"}},
    {Msg::NameWithSlash, {"--name '%1': a file name without '/' is wanted",
                          "--name '%1': '/' を含まないファイル名を指定してください"}},
    {Msg::StdoutOneText, {"--stdout restores the file of one text: give one input",
                          "--stdout で復元するのは一つのテキストのファイルです。入力は一つだけ指定してください"}},
    {Msg::LineSwitchMixed, {"'%1' is a switch of the library's line form, which takes no options",
                            "'%1' はライブラリのコマンドライン形式のスイッチです。この形式にはオプションを付けられません"}},
    {Msg::EmptyArgument, {"an empty argument is no file name", "空の引数はファイル名になりません"}},
    {Msg::TryHelp, {"Try 'ish32 --help' for more information.", "詳しくは 'ish32 --help' を見てください。"}},
    {Msg::NotRegular, {"not a regular file (a pipe or device is read through standard input: ish32 ... - < FILE)",
                       "通常のファイルではありません(パイプやデバイスは標準入力から読めます: ish32 ... - < FILE)"}},
    {Msg::NotInLine, {"this path cannot be passed to the library (a blank followed by '/' and a switch); "
                      "rename it or give it another way",
                      "このパスはライブラリに渡せません(空白のあとに '/' とスイッチが続いています)。"
                      "名前を変えるか、別の形で指定してください"}},
    {Msg::StdinName, {"(standard input)", "(標準入力)"}},
    {Msg::StdoutName, {"(standard output)", "(標準出力)"}},
    {Msg::StdinSpoolFailed, {"cannot be kept in %1 for the job: %2", "%1 に一時保存できません: %2"}},
    {Msg::StdinSpoolFull, {"no space left in %1 to keep it for the job (TMPDIR names another folder)",
                           "%1 に一時保存する空きがありません(TMPDIR で別のフォルダを指定できます)"}},
    {Msg::StdinTooLarge, {"holds 4 GiB or more; files of 4 GiB or more cannot be made into ISH texts",
                          "4 GiB 以上あります。4 GiB 以上のファイルはISHテキストにできません"}},
    {Msg::StdoutFailed, {"cannot write to standard output: %1", "標準出力に書き込めません: %1"}},
    {Msg::Stopped, {"stopped; nothing was changed", "中止しました。何も変更していません"}},
    {Msg::StoppedTooLate, {"stopped only once the job was done; what it made stays",
                           "処理が終わってから中止されました。作成したものはそのままです"}},
    {Msg::Made, {"made %1", "%1 を作成しました"}},
    {Msg::Restored, {"restored into %1", "%1 に復元しました"}},
    {Msg::Appended, {"added to %1", "%1 に追加しました"}},
    {Msg::Running, {"library line: %1", "ライブラリのコマンドライン: %1"}},
    {Msg::StdoutSetMissing, {"%1: volumes of its set are not in the input; not restored (--stdout keeps "
                             "no volume for a later run, -o keeps them in a folder)",
                             "%1: 分割されたファイルの巻がそろっていません。復元していません(--stdout では"
                             "巻を後のために保存しません。-o でフォルダに保存できます)"}},
    {Msg::TestSetMissing, {"missing from the inputs: %1; it cannot be restored from them alone",
                           "入力にない巻があります(%1)。これらの入力だけでは復元できません"}},
    {Msg::CompleteAcross, {"sets whose volumes are all in the inputs listed:",
                           "一覧した入力にすべての巻がそろっている分割ファイル:"}},
    {Msg::DamagedFile, {"the file %1 is damaged beyond repair; not restored",
                        "ファイル %1 は壊れていて修復できません。復元していません"}},
    {Msg::FolderNeedsRecursive, {"(-r reads every file under it)", "(-r で中のファイルをすべて読みます)"}},
    {Msg::AlreadyIsh, {"already an ISH text (.ish); not made into another",
                       "既に ISH テキスト(.ish)なので、ISH テキストにしていません"}},
    {Msg::MoreThanOneFile, {"holds more than one file; --stdout writes a single one (-p picks it)",
                            "複数のファイルを含んでいます。--stdout で書き出せるのは一つだけです(-p で選べます)"}},
    {Msg::StdoutSpoolFull, {"no space left in %1 to keep the restored file until it is proved right "
                            "(TMPDIR names another folder)",
                            "%1 に、正しいと確かめるまで復元したファイルを置く空きがありません"
                            "(TMPDIR で別のフォルダを指定できます)"}},
    {Msg::StdoutSpoolFailed, {"cannot keep the restored file in %1 until it is proved right: %2",
                              "正しいと確かめるまで復元したファイルを %1 に置けません: %2"}},
    {Msg::NotWritten, {"the ISH text cannot be written to it", "ISH テキストを書き込めません"}},
    {Msg::StoppedPartOut, {"stopped; standard output holds only the start of the file",
                           "中止しました。標準出力にはファイルの途中までしか書いていません"}},
    {Msg::TestIntact, {"the file %1 is intact", "ファイル %1 は壊れていません"}},
    {Msg::TestRepairable, {"the file %1 restores only by repair (records rebuilt: %2)",
                           "ファイル %1 は修復すれば復元できます(再構成したレコード: %2)"}},
    {Msg::TestDamaged, {"the file %1 is damaged beyond repair; it cannot be restored",
                        "ファイル %1 は壊れていて修復できません。復元できません"}},
    {Msg::LeftExisting, {"%1: there already; left alone (see -f and --overwrite)",
                         "%1: 既にあります。そのままにしました(-f と --overwrite を参照)"}},
    {Msg::LeftNotOlder, {"%1: not older than the file in the text; left alone",
                         "%1: テキストのファイルより古くないので、そのままにしました"}},
    {Msg::LeftAsAnswered, {"%1: left alone, as answered", "%1: 回答どおり、そのままにしました"}},
    {Msg::NotReplacedAsAnswered, {"%1: there already; not replaced, as answered",
                                  "%1: 既にあります。回答どおり置き換えていません"}},
    {Msg::FileReadOnly, {"%1: read-only; not replaced", "%1: 読み取り専用なので置き換えていません"}},
    {Msg::FolderReadOnly, {"%1: cannot be made: its folder is read-only",
                           "%1: 作成できません。フォルダが読み取り専用です"}},
    {Msg::FolderGone, {"%1: cannot be made: its folder is gone", "%1: 作成できません。フォルダがなくなりました"}},
    {Msg::NoSpaceFor, {"%1: no space left on the disk (or the file size limit reached)",
                       "%1: ディスクの空きがありません(またはファイルサイズの上限に達しました)"}},
    {Msg::CannotMake, {"%1: cannot be made: %2", "%1: 作成できません: %2"}},
    {Msg::CannotWrite, {"%1: cannot be written: %2", "%1: 書き込めません: %2"}},
    {Msg::Replace, {"replace '%1'? [y/N] ", "「%1」を置き換えますか? [y/N] "}},
    {Msg::ReplaceDated, {"replace '%1' (the file there / the one in the text: %2)? [y/N] ",
                         "「%1」を置き換えますか(既存のファイル / テキストのファイル: %2)? [y/N] "}},
    {Msg::ReplaceNoOneToAsk, {"--overwrite=ask: no terminal to ask on; existing files are left alone",
                              "--overwrite=ask: 問い合わせる端末がありません。既存のファイルはそのままにします"}},
    {Msg::MeterLeft, {"left", "残り"}},
};

// Wording and exit status share a row, so a code cannot be told as a warning in one place and end
// the command as an error in another. Status 1 is a warning, 2 an error and 64 a usage error, as
// the help text lists them.
struct CodeEntry {
  int16_t code;
  int status;
  Words words;
};

// The library's result codes as this command tells them.
constexpr CodeEntry kCodes[] = {
    {ISH32_VOLUMES_KEPT, 1, {"volumes of a set were kept; others are still missing",
                             "分割されたファイルの一部の巻を保存しました。残りの巻がまだありません"}},
    {ISH32_DISK_FULL, 2, {"no space left on the disk (or the file size limit reached)",
                          "ディスクの空きがありません(またはファイルサイズの上限に達しました)"}},
    {ISH32_READ_ONLY, 2, {"the file to be replaced is read-only", "置き換えるファイルが読み取り専用です"}},
    {ISH32_USER_SKIP, 1, {"a file was left alone, as answered", "回答どおり、ファイルをそのままにしました"}},
    {ISH32_UNKNOWN_TYPE, 2, {"data of an unknown type", "未知の種類のデータです"}},
    {ISH32_METHOD, 2, {"an unknown coding method", "未知の符号化方式です"}},
    {ISH32_PASSWORD_FILE, 2, {"the file is locked by a password", "パスワードで保護されたファイルです"}},
    {ISH32_VERSION_ERROR, 2, {"made by a version this one cannot read", "この版では読めない版で作られています"}},
    {ISH32_CANNOT_CORRECT, 2, {"a file is damaged beyond repair; it was not restored",
                               "修復できないほど壊れたファイルがあります。そのファイルは復元していません"}},
    {ISH32_CANNOT_OPEN, 2, {"a file cannot be opened", "ファイルを開けません"}},
    {ISH32_MORE_FRESH, 1, {"a newer file is already there; it was left alone",
                           "より新しいファイルが既にあります。そのままにしました"}},
    {ISH32_NOT_EXIST, 1, {"no file in the text matches the patterns", "パターンに合うファイルがテキストにありません"}},
    {ISH32_ALREADY_EXIST, 1, {"a file of that name exists; it was left alone (see -f and --overwrite)",
                              "同じ名前のファイルが既にあります。そのままにしました(-f と --overwrite を参照)"}},
    {ISH32_TOO_MANY_FILES, 2, {"too many files", "ファイルが多すぎます"}},
    {ISH32_DIRECTORY, 2, {"the output folder does not exist or is not a folder",
                          "出力先のフォルダがないか、フォルダではありません"}},
    {ISH32_CANNOT_WRITE, 2, {"a file cannot be written", "ファイルを書き込めません"}},
    {ISH32_HUFFMAN_CODE, 2, {"broken compressed data", "圧縮データが壊れています"}},
    {ISH32_COMMENT_HEADER, 2, {"a broken comment header", "コメントのヘッダが壊れています"}},
    {ISH32_HEADER_CRC, 2, {"the CRC of a header is wrong", "ヘッダのCRCが合いません"}},
    {ISH32_HEADER_BROKEN, 2, {"a broken header", "ヘッダが壊れています"}},
    {ISH32_NO_HEADER, 2, {"no header", "ヘッダがありません"}},
    {ISH32_NOT_ARCHIVE_FILE, 2, {"no ISH text found", "ISHテキストが見つかりません"}},
    {ISH32_CANNOT_READ, 2, {"the input cannot be read", "入力を読めません"}},
    {ISH32_FILE_STYLE, 2, {"a file of an unknown form", "未知の形式のファイルです"}},
    {ISH32_COMMAND_NAME, 64, {"the library line cannot be read (see --help)",
                              "ライブラリのコマンドラインを解釈できません(--help を参照)"}},
    {ISH32_MORE_HEAP_MEMORY, 2, {"the list does not fit its buffer", "一覧がバッファに入りきりません"}},
    {ISH32_ENOUGH_MEMORY, 2, {"out of memory", "メモリが足りません"}},
    {ISH32_ALREADY_RUNNING, 2, {"the library is busy", "ライブラリは使用中です"}},
    {ISH32_USER_CANCEL, 1, {"a file of that name exists; not replaced, as answered",
                            "同じ名前のファイルが既にあります。回答どおり置き換えていません"}},
    {ISH32_NOT_SUPPORT, 2, {"files of 4 GiB or more cannot be made into ISH texts",
                            "4 GiB 以上のファイルはISHテキストにできません"}},
    {ISH32_NO_MAIL_READER, 2, {"the input is a mail whose attachments need the mail reader (libish32-mail.so, "
                               "GMime), which is not installed; only what the mail holds as plain text was read",
                               "入力はメールで、その添付を読むにはメールの読み取りモジュール (libish32-mail.so、"
                               "GMime) が要りますが、入っていません。メールにそのまま書かれた部分だけを読みました"}},
    {ISH32_CANNOT_CREATE, 2, {"the ISH file cannot be made", "ISHファイルを作成できません"}},
    {ISH32_CANNOT_OPEN_INPUT, 2, {"the input cannot be opened", "入力ファイルを開けません"}},
    {ISH32_CANCELLED, 2, {"stopped; nothing was changed", "中止しました。何も変更していません"}},
};

// Any language other than Japanese falls back to English.
const char* pick(const Words& w, Lang lang) { return lang == Lang::Japanese ? w.ja : w.en; }

}  // namespace

// Follows the way gettext chooses a catalog, so that these messages come in the same language as
// the system's own. `loaded` is the locale in force for messages, `languageList` the value of
// LANGUAGE (null when unset), and hasCatalog tells whether a catalog of a given name is installed.
// The file system is reached only through that function, so the choice can be tried with made-up
// catalogs. With LANGUAGE set to fr:ja and only a Japanese catalog there, fr finds nothing, ja
// does, and the answer is Japanese.
Lang languageOf(const char* loaded, const char* languageList,
                const std::function<bool(const std::string&)>& hasCatalog) {
  const std::string_view l = loaded ? loaded : "";
  // Comes before LANGUAGE is looked at: in the C locale gettext does not translate, whatever
  // LANGUAGE says.
  if (l.empty() || l == "C" || l == "POSIX") return Lang::English;
  // A LANGUAGE that is not empty replaces the locale's name and is not added to it. If none of its
  // entries has a catalog, the answer is English even under a Japanese locale.
  std::string_view list = languageList && *languageList ? languageList : l;
  while (!list.empty()) {
    const std::string entry(list.substr(0, list.find(':')));
    // The extra 1 takes the colon along. The last entry has none, so the count is held to what is
    // left; removing more than the view holds would be undefined.
    list.remove_prefix(std::min(list.size(), entry.size() + 1));
    if (entry == "C" || entry == "POSIX") return Lang::English;
    // Two colons in a row, or one at the start, leave an empty entry, which is passed over.
    if (entry.empty()) continue;
    // language[_territory][.codeset][@modifier], most particular first
    const size_t end = entry.find_first_of("_.@");
    // Splits the entry into the parts the names below are built from. ja_JP.UTF-8 gives the
    // language ja, no modifier and the territory form ja_JP; for ca_ES.UTF-8@valencia the modifier
    // is @valencia, with its sign, so it can be put straight behind a shorter name.
    const std::string language = entry.substr(0, end);
    const size_t at = entry.find('@');
    const std::string modifier = at == std::string::npos ? "" : entry.substr(at);
    const std::string noModifier = entry.substr(0, at);
    const std::string territory = noModifier.substr(0, noModifier.find('.'));
    // For ja_JP.UTF-8 the names tried are that one, ja_JP and ja. Without a modifier some come up
    // twice, which costs only a second look. The first catalog found ends the search, even if its
    // language is neither of the two offered here; the answer is then English.
    for (const std::string& c : {entry, noModifier, territory + modifier, territory, language + modifier, language})
      if (hasCatalog(c)) return language == "ja" ? Lang::Japanese : Lang::English;
  }
  return Lang::English;
}

// Call it after setlocale(LC_MESSAGES, "") as main does: a program starts in the C locale, and
// this would then say English in any surroundings.
Lang languageOfLoadedLocale() {
  // where the C library's own catalog lives (libc.mo)
  const char* dir = bindtextdomain("libc", nullptr);
  // A null second argument to bindtextdomain asks for the folder and sets nothing. The path behind
  // it is used only when the call gives null.
  const std::string base = dir ? dir : "/usr/share/locale";
  // setlocale with a null locale also only asks: it returns the name in force and leaves the
  // locale alone.
  return languageOf(std::setlocale(LC_MESSAGES, nullptr), std::getenv("LANGUAGE"), [&](const std::string& name) {
    struct stat st{};
    // The C library's catalog stands for the system's own messages. For the name ja under the
    // usual folder, the path looked at is /usr/share/locale/ja/LC_MESSAGES/libc.mo.
    return stat((base + "/" + name + "/LC_MESSAGES/libc.mo").c_str(), &st) == 0;
  });
}

// Finds the row of m, then copies its text and puts arg for %1 and arg2 for %2. A placeholder
// whose argument the caller left empty simply vanishes.
std::string text(Msg m, Lang lang, const std::string& arg, const std::string& arg2) {
  std::string_view t;
  for (const MsgEntry& e : kMessages)
    if (e.msg == m) t = pick(e.words, lang);
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    // The template is read once and the arguments are not searched again, so a file called a%2b is
    // shown under that name. A percent sign at the very end, or before anything but 1 or 2, is
    // copied as it is; the length test keeps the look at the next character inside the text.
    if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == '1' || t[i + 1] == '2')) {
      out += t[i + 1] == '1' ? arg : arg2;
      // Steps over the digit; the loop's own step then passes on from the placeholder.
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

// Success has no row in kCodes and is answered first. A code without a row is shown as a number,
// so the user still has something to report.
std::string resultText(int16_t code, Lang lang) {
  if (code == ISH32_OK) return lang == Lang::Japanese ? "正常に終了しました" : "done";
  for (const CodeEntry& e : kCodes)
    if (e.code == code) return pick(e.words, lang);
  char buf[64];
  // The cast to 16 unsigned bits keeps a negative code to four digits: -1 shows as FFFF, where
  // widening it directly would give FFFFFFFF.
  std::snprintf(buf, sizeof buf, lang == Lang::Japanese ? "不明な結果です(%04X)" : "unknown result (%04X)",
                unsigned(uint16_t(code)));
  return buf;
}

// Success is 0 and a code in the table has the status of its row.
int exitStatusOf(int16_t code) {
  if (code == ISH32_OK) return 0;
  for (const CodeEntry& e : kCodes)
    if (e.code == code) return e.status;
  // A code that is not in the table counts as an error, so an unknown result does not pass for
  // success in a script.
  return 2;
}

namespace {
// Joins the numbers with sep between them and none at either end: 2, 4 and 7 with a comma and a
// blank give "2, 4, 7". An empty list gives an empty string.
std::string numbers(const std::vector<uint32_t>& v, const char* sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + std::to_string(v[i]);
  return out;
}
}  // namespace

// Tells how far a split file has come: finished when nothing is missing, otherwise which volumes
// are kept and which are still wanted. The numbers in `missing` have to be in ascending order,
// without repeats and from 1 to `volumes`, because the kept ones are found by a single pass over
// both.
std::string volumesText(const std::string& name, unsigned volumes, const std::vector<uint32_t>& missing, Lang lang) {
  const std::string all = std::to_string(volumes);
  if (missing.empty())
    return lang == Lang::Japanese ? name + ": 全" + all + "巻がそろい、ファイルを作成しました"
                                  : name + ": all " + all + " volumes in; the file is made";
  std::vector<uint32_t> kept;
  // v counts through all volumes while m points at the next missing one, and a volume that is not
  // the next missing one is kept. With 5 volumes and {2, 4} missing, 1, 3 and 5 are kept. If the
  // list came as {4, 2}, the walk would wait for 4 and count 2 as kept.
  for (unsigned v = 1, m = 0; v <= volumes; ++v) {
    if (m < missing.size() && missing[m] == v) ++m;
    else kept.push_back(v);
  }
  if (lang == Lang::Japanese)
    return name + ": 全" + all + "巻のうち第" + numbers(kept, ", ") + "巻を保存しました。第" + numbers(missing, ", ") +
           "巻がまだありません";
  // Each of the two lists chooses singular or plural for itself: with 2 missing out of 3 this
  // reads "volumes 1, 3 of 3 kept; volume 2 still missing". Japanese has no such difference, so
  // its sentence above needs no choice.
  return name + ": " + (kept.size() == 1 ? "volume " : "volumes ") + numbers(kept, ", ") + " of " + all +
         " kept; " + (missing.size() == 1 ? "volume " : "volumes ") + numbers(missing, ", ") + " still missing";
}

// Gives only a phrase, such as "volumes 2, 4 of 5", without a full stop, so it can stand inside a
// longer message; it suits the %1 of TestSetMissing, for one.
std::string volumeList(const std::vector<uint32_t>& volumes, unsigned of, Lang lang) {
  if (lang == Lang::Japanese) return "全" + std::to_string(of) + "巻のうち第" + numbers(volumes, ", ") + "巻";
  return (volumes.size() == 1 ? "volume " : "volumes ") + numbers(volumes, ", ") + " of " + std::to_string(of);
}

// Gives a pattern for a notice about one file, not the finished line: byte 1 marks the place of
// the name and byte 2 the place of the system's error text, and the caller has to put the real
// ones in. `withError` says that there is an error text to show, and `folder` matters only for the
// read-only code, where it tells a locked folder from a locked file.
std::string noticeText(int16_t code, bool withError, bool folder, Lang lang) {
  // The marks go through text like ordinary arguments: CannotWrite in English becomes byte 1, ":
  // cannot be written: " and byte 2. A message without %2 leaves the second mark out, so the
  // caller cannot count on finding it.
  auto say = [&](Msg m) { return text(m, lang, "\x01", "\x02"); };
  switch (code) {
    case ISH32_ALREADY_EXIST: return say(Msg::LeftExisting);
    case ISH32_MORE_FRESH: return say(Msg::LeftNotOlder);
    case ISH32_USER_SKIP: return say(Msg::LeftAsAnswered);
    case ISH32_USER_CANCEL: return say(Msg::NotReplacedAsAnswered);
    case ISH32_READ_ONLY: return say(folder ? Msg::FolderReadOnly : Msg::FileReadOnly);
    case ISH32_DIRECTORY: return say(Msg::FolderGone);
    case ISH32_DISK_FULL: return say(Msg::NoSpaceFor);
    case ISH32_CANNOT_CORRECT: return say(Msg::DamagedFile);
    case ISH32_CANNOT_WRITE:
    case ISH32_CANNOT_CREATE:
      // Only these wordings have a place for the error text. Without one the case breaks off to
      // the general wording at the end, or the notice would stop after a colon with nothing behind
      // it.
      if (withError) return say(code == ISH32_CANNOT_WRITE ? Msg::CannotWrite : Msg::CannotMake);
      break;
    default:
      // Another code that comes with a system error is told as a file that cannot be made, so the
      // error text is not lost.
      if (withError) return say(Msg::CannotMake);
  }
  // The general form: the mark for the name, then the wording of the code from kCodes, or its
  // number when it has no row.
  return "\x01: " + resultText(code, lang);
}

// Worked out at the first call and kept for the rest of the run, so the locale has to be set
// before anything is shown; a later setlocale does not change the answer. The reference stays
// valid until the program ends, and C++ makes the first call sound even when threads race for it.
const std::string& terminalCharset() {
  static const std::string charset = ish32::localeCharset();
  return charset;
}

// The last step before output: the argument has to be UTF-8, as everything in the tables is. A
// text that has been through here must not go through again, as its bytes may no longer be UTF-8.
std::string forTerminal(const std::string& utf8) { return ish32::fromUtf8(utf8, terminalCharset()); }

}  // namespace ish32tool
