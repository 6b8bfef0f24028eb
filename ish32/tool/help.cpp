/*
 * Gives the text that --help prints, in English or Japanese. Both versions are whole UTF-8
 * literals built into the program, and helpText only picks one by language and copies it into a
 * string. Nothing is put together from the option parser or the message tables, so an option,
 * default or exit status changed elsewhere has to be changed by hand in both literals. In main the
 * text goes through forTerminal, which turns it into the terminal's character set, and then to
 * standard output, after the arguments have parsed without error.
 */
#include "help.h"

namespace ish32tool {

namespace {

// A raw string: every character up to the closing parenthesis and quote is printed as it stands,
// blanks and line ends included, so a comment cannot go inside and that pair of characters must
// not occur in the text. The first line starts right behind the opening parenthesis, or the help
// would begin with an empty line. Its stated facts are tied to code: 64 is what main returns for
// arguments that do not parse, 1 and 2 are statuses in kCodes, and 130, 143 and 129 are 128 plus
// the signal numbers 2, 15 and 1. The JSON keys quoted are spelled as jsonSource writes them.
constexpr const char* kEnglish = R"(Usage: ish32 [OPTION]... FILE...        make an ISH text of each FILE
       ish32 -x [OPTION]... TEXT...    restore the files in each ISH text
       ish32 -t [OPTION]... TEXT...    test every file in each ISH text
       ish32 -l [OPTION]... TEXT...    list the files in each ISH text
       ish32 'LINE'  |  ish32 WORD... /SWITCH...   the library's own line form

ISH turns files into plain text that passes through mail and bulletin boards,
with CRCs and error correction: a text with lost or garbled lines still
restores. Each FILE or TEXT is a job of its own; '-' is standard input.
With -r a folder stands for every regular file under it.

Creating (the default):
  -o, --output DIR        write NAME.ish into DIR, made when missing (default:
                            beside the file); '-' writes the ISH text to
                            standard output
      --stdout            the same as -o -
  -c, --coding CODING     jis7 (default), jis8, sjis or nonkana
      --os SYSTEM         target system: msdos (default), unix, cpm, os9,
                            other or all
      --title-lines N     a title line every N lines (default 50; 0 for none)
      --volume-lines=N    a text longer than N lines becomes a set of
                            volumes NAME.i01, NAME.i02, ... of at most N
                            lines each, as the classic converter cuts it
                            (N above 80; 0, the default, for one text)
  -e, --escape            colour the title lines with escape sequences
  -a, --append FILE       add the ISH text to the end of FILE (made when
                            missing) in place of writing NAME.ish
  -f, --force             replace an existing NAME.ish without asking
      --name NAME         the file name to store when creating from
                            standard input ('-'); needed there
      --create            create (the default; for scripts that say so)

Restoring:
  -x, --extract           restore every file of each ISH text
  -d, --decode            the same as --extract
  -o, --output DIR        restore into DIR, made when missing (default: the
                            current folder); '-' writes the one file of the
                            text to standard output, once its CRC checked
                            good (a text of several files is refused; -p
                            picks one)
      --stdout            the same as -o -
      --overwrite=WHEN    files that already exist: never (keep them, and
                            warn), newer (replace by a newer file), always,
                            or ask (the default on a terminal; elsewhere
                            never); -f means always
  -p, --pattern PATTERN   restore only the files whose names match PATTERN
                            ('*' and '?', case ignored); repeatable

Testing and listing (nothing is written):
  -t, --test              read each ISH text and check the CRC of every
                            file; tell each file that restores only by
                            repair or cannot be restored
  -l, --list              list the files of each ISH text: size, time,
                            target system, coding, state, name
      --format=FORMAT     text (default) or json: for each input its
                            "source" and "files", each file with "name",
                            "header_name", "long_name", "size", "time",
                            "coding", "os", "volumes", "state" and
                            "repaired_records", and "mail" ("subject",
                            "date") for a text that came in a mail

Every job:
  -r, --recursive         a folder stands for every regular file under it,
                            in the order of their paths (byte by byte); no
                            link under it is followed; a file there that
                            holds no ISH text is passed over by -x, -t and
                            -l, a .ish file by a create (with a warning)
  -q, --quiet             no progress meter, no warnings (errors still show)
  -v, --verbose           tell the library line and what each job did
      --progress          show the progress meter from the start of a job
      --no-progress       never show the progress meter
      --fail-fast         stop at the first job that fails
  -h, --help              show this help and exit
  -V, --version           show the versions of the program and of the
                            library and exit
      --                  the words after it are names, even those that
                            begin with '-' or look like a switch of the line
                            form

The progress meter (percent, speed, time left) goes to standard error when
that is a terminal and a job runs for more than half a second. Standard
output carries only data: an ISH text (-o -), a restored file (-x -o -) or a
listing.

Ctrl+C stops the job at hand cleanly: it leaves no partial output file and
no temporary file, and existing files stay as they were (a second Ctrl+C
ends at once); what went to standard output stays there. The command then
ends as interrupted (130 in the shell).

Creating from standard input needs --name; restoring and listing read it as
it comes, so a pipe works:
  ish32 -c sjis --name x.bin -o - - < x.bin | ish32 -x -o out -

The line form of the library: one argument that holds a switch, or words of
which one after the first is a switch, run as one line (the words joined
with blanks), as the program Tsumugi passes them:
  ish32 'mail.log /f=out /a'        restore mail.log into out, replacing
  ish32 notes.txt /n /m /s7         make notes.ish
Its switches: /f=DIR; /e /n; /tN; /m /u /c /9 /? /*; /s7 /s8 /ss /sn;
/YA FILE; /r /a /q; /Y PATTERN. It takes no options.

Messages are in the language of the system's own: Japanese when the locale
of messages (LC_ALL, LC_MESSAGES, LANG) is a Japanese one that is installed,
or LANGUAGE names Japanese first; English otherwise.

Exit status:
  0   success; with -t and -l: every file is intact
  1   a warning: something was left alone (an existing file kept, a file
        skipped as answered, no file matching the patterns, a .ish file
        passed over by -r, volumes of a set kept while others are still
        missing); with -t and -l: a file restores only by repair, or volumes
        of a set are in none of the inputs
  2   an error (a missing or unreadable input, no ISH text, a damaged file
        that could not be restored, a full disk, a text of several files
        for -x -o -, ...); with -t and -l: a file cannot be restored
  64  a usage error (an unknown option, a missing argument, options that
        do not go together, a library line that cannot be read)
  130 stopped by Ctrl+C (143 by SIGTERM, 129 by SIGHUP)
The worst status of all jobs is the command's.

Examples:
  ish32 report.lzh                  make report.ish beside report.lzh
  ish32 -c sjis --os unix -o out/ *.zip
  ish32 -x -o files/ mail.txt       restore every file in mail.txt
  ish32 -x -p '*.lzh' news.log      only the LZH files
  ish32 -x -o - report.ish > report.lzh
  ish32 -t mail.txt                 check every file, write nothing
  ish32 -r -x -o files/ Mail/       every text of every file under Mail/
  ish32 -l --format=json mail.txt
)";

// The same help in the same order of sections; option names, file names, JSON keys and exit
// numbers stay as in kEnglish, and only the prose differs. Columns are lined up by width on
// screen, not by bytes or characters: a Japanese character takes two columns, so the three that
// open the first line take six, the colon and blank make eight, and the usage lines below are
// indented by eight blanks where the English has seven. Each such character is three bytes in
// UTF-8, so an editor that counts bytes misjudges the line lengths.
constexpr const char* kJapanese = R"(使い方: ish32 [オプション]... FILE...      各 FILE の ISH テキストを作成
        ish32 -x [オプション]... TEXT...  各 ISH テキストからファイルを復元
        ish32 -t [オプション]... TEXT...  各 ISH テキストのファイルをすべて検査
        ish32 -l [オプション]... TEXT...  各 ISH テキストのファイルを一覧
        ish32 'LINE'  |  ish32 WORD... /SWITCH...  ライブラリのコマンドライン形式

ISH はファイルをメールや掲示板を通るテキストにします。CRC と誤り訂正が
あるので、行が欠けたり化けたりしたテキストからも復元できます。FILE や
TEXT はそれぞれ別の処理になります。'-' は標準入力です。-r を付けると、
フォルダはその下の通常のファイルすべてを表します。

作成(既定):
  -o, --output DIR        NAME.ish を DIR に書きます(なければ作成。既定:
                            ファイルと同じフォルダ)。'-' なら ISH テキストを
                            標準出力へ
      --stdout            -o - と同じ
  -c, --coding CODING     jis7 (既定)、jis8、sjis、nonkana
      --os SYSTEM         対象システム: msdos (既定)、unix、cpm、os9、
                            other、all
      --title-lines N     N 行ごとに表題行(既定 50、0 で表題行なし)
      --volume-lines=N    N 行より長いテキストを一巻 N 行以内の分割
                            テキスト NAME.i01、NAME.i02、... にします
                            (昔の変換プログラムと同じ分け方。N は 80 より
                            大きい数。既定の 0 は分割なし)
  -e, --escape            表題行をエスケープシーケンスで色付け
  -a, --append FILE       NAME.ish に書く代わりに FILE の末尾へ追加
                            (なければ作成)
  -f, --force             既存の NAME.ish を問い合わせずに置き換え
      --name NAME         標準入力('-')から作成するときに記録する
                            ファイル名(そのときは必須)
      --create            作成(既定。スクリプトで明示するため)

復元:
  -x, --extract           各 ISH テキストのファイルをすべて復元
  -d, --decode            --extract と同じ
  -o, --output DIR        DIR に復元(なければ作成。既定: カレントフォルダ)。
                            '-' ならテキストの一つのファイルを、CRC が
                            合うと確かめてから標準出力へ(複数のファイルの
                            テキストは断ります。-p で一つを選べます)
      --stdout            -o - と同じ
      --overwrite=WHEN    既存のファイルの扱い: never (残して警告)、
                            newer (新しいファイルなら置き換え)、always、
                            ask (端末では既定。それ以外では never)。
                            -f は always と同じ
  -p, --pattern PATTERN   名前が PATTERN に合うファイルだけ復元
                            ('*' と '?'、大文字小文字は区別しない)。複数可

検査と一覧(何も書き込みません):
  -t, --test              各 ISH テキストを読み、すべてのファイルの CRC を
                            検査。修復しないと復元できないファイルと復元
                            できないファイルを知らせます
  -l, --list              各 ISH テキストのファイルを一覧: サイズ、日時、
                            対象システム、コード、状態、名前
      --format=FORMAT     text (既定) または json: 入力ごとに "source" と
                            "files"、ファイルごとに "name"、"header_name"、
                            "long_name"、"size"、"time"、"coding"、"os"、
                            "volumes"、"state"、"repaired_records"、
                            メールで来たテキストには "mail" ("subject"、
                            "date")

共通:
  -r, --recursive         フォルダはその下の通常のファイルすべてを表します
                            (パスのバイト順。下にあるリンクはたどりません)。
                            -x、-t、-l は ISH テキストを含まないファイルを、
                            作成は .ish ファイルを(警告して)とばします
  -q, --quiet             進み具合も警告も表示しない(エラーは表示)
  -v, --verbose           ライブラリのコマンドラインと処理結果を表示
      --progress          処理の初めから進み具合を表示
      --no-progress       進み具合を表示しない
      --fail-fast         失敗した処理があればそこで止める
  -h, --help              この説明を表示して終了
  -V, --version           プログラムとライブラリのバージョンを表示して終了
      --                  これより後の語は、'-' で始まっていても、コマンド
                            ライン形式のスイッチに見えても名前として扱います

進み具合(割合、速度、残り時間)は、標準エラーが端末で処理が 0.5 秒を
超えるとき標準エラーに表示します。標準出力にはデータ(-o - の ISH
テキスト、-x -o - の復元したファイル、一覧)だけを書きます。

Ctrl+C で処理をきれいに止めます。途中までの出力ファイルも一時ファイルも
残さず、既存のファイルは元のままです(もう一度 Ctrl+C ですぐ終了)。標準
出力に書いたものはそのまま残ります。そのあと中断として終了します(シェル
では 130)。

標準入力から作成するには --name が必要です。復元と一覧は標準入力を
届いた順に読むので、パイプが使えます:
  ish32 -c sjis --name x.bin -o - - < x.bin | ish32 -x -o out -

ライブラリのコマンドライン形式: スイッチを含む引数ひとつ、または 2 語目
以降にスイッチがある語の並びを(空白でつないで)そのまま一行として実行
します。プログラム Tsumugi が渡す形です:
  ish32 'mail.log /f=out /a'        mail.log を out に復元(置き換える)
  ish32 notes.txt /n /m /s7         notes.ish を作成
スイッチ: /f=DIR; /e /n; /tN; /m /u /c /9 /? /*; /s7 /s8 /ss /sn;
/YA FILE; /r /a /q; /Y PATTERN。オプションは付けられません。

メッセージはシステム自身のメッセージと同じ言語です。メッセージのロケール
(LC_ALL、LC_MESSAGES、LANG)がインストールされた日本語のロケールのとき、
または LANGUAGE の最初が日本語のときは日本語、それ以外では英語です。

終了ステータス:
  0   成功。-t と -l では、すべてのファイルが壊れていない
  1   警告: そのままにしたものがある(既存のファイルを残した、回答どおり
        スキップした、パターンに合うファイルがない、-r で .ish ファイルを
        とばした、残りの巻がまだない分割ファイルの巻を保存した)。-t と -l
        では、修復しないと復元できないファイルがある、または分割ファイルの
        巻がどの入力にもない
  2   エラー(入力がない・読めない、ISH テキストがない、壊れたファイルを
        復元できない、ディスクがいっぱい、-x -o - に複数のファイルの
        テキスト、など)。-t と -l では、復元できないファイルがある
  64  使い方の誤り(不明なオプション、引数がない、同時に使えない
        オプション、解釈できないライブラリのコマンドライン)
  130 Ctrl+C で中止(SIGTERM では 143、SIGHUP では 129)
すべての処理のうち最も悪いステータスで終了します。

例:
  ish32 report.lzh                  report.lzh の隣に report.ish を作成
  ish32 -c sjis --os unix -o out/ *.zip
  ish32 -x -o files/ mail.txt       mail.txt のファイルをすべて復元
  ish32 -x -p '*.lzh' news.log      LZH ファイルだけ
  ish32 -x -o - report.ish > report.lzh
  ish32 -t mail.txt                 すべてのファイルを検査(何も書かない)
  ish32 -r -x -o files/ Mail/       Mail/ の下のすべてのファイルのテキスト
  ish32 -l --format=json mail.txt
)";

}  // namespace

// Every value of lang but Japanese gives the English text, so a language added to Lang shows
// English until it has a branch here. The literal is copied into a new string which the caller
// owns. It is still UTF-8 at this point; whoever prints it has to convert it first, as main does
// with forTerminal. main writes it with fputs and not as a printf format, so a percent sign may
// stand in the text.
std::string helpText(Lang lang) { return lang == Lang::Japanese ? kJapanese : kEnglish; }

}  // namespace ish32tool
