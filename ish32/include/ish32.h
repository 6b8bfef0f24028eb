// ish32: make ISH texts from files and restore files from ISH texts.
//
// The C interface of libish32.so. Every result is a 16-bit signed value:
// 0 for success, otherwise one of the ISH32_* codes below. Every string that
// crosses this interface (command lines, paths, the list text, the texts of
// the question callback and of IshGetResultText) is in the character set of
// the user's locale (LC_ALL, LC_CTYPE or LANG; UTF-8 when that names plain
// ASCII). Paths go to the file system as the bytes they are. The environment
// variable ISH32_CHARSET, when set, names that character set instead.
//
// Calls may run from several threads and processes at once; the callbacks
// are shared by all threads of a process.
//
// ------------------------------------------------------------------------
// The command line of Ish()
//
//   line    := input { " " switch }
//   switch  := "/f=" text            output folder (create and restore)
//            | "/e" | "/n"           escape colouring of title lines on / off
//            | "/t" count            a title line every count lines; 0 = none
//            | "/mv" count           a set of volumes of at most count lines each
//                                    when the text is longer; 0 = one text
//            | "/m" | "/u" | "/c" | "/9" | "/?" | "/*"
//                                    target: MS-DOS, UNIX, CP/M, OS-9, other, all
//            | "/s8" | "/s7" | "/ss" | "/sn"
//                                    coding: jis8, jis7, Shift-JIS, non-kana
//            | "/YA " text           append the new ISH text to this file
//            | "/r" | "/a" | "/q"    existing files when restoring: replace only
//                                    by a newer one, replace, ask
//            | "/Y " text            restore only names matching this pattern
//                                    ("*" and "?", ASCII case ignored); repeatable
//
// Paths are never quoted; they may hold blanks and begin with "/". A switch
// starts only where one of the switch texts above follows a blank:
//   - "/e" "/n" "/m" "/u" "/c" "/9" "/?" "/*" "/s8" "/s7" "/ss" "/sn" "/r"
//     "/a" "/q" only when a blank or the end of the line follows them;
//   - "/t" and "/mv" when the text after it, up to the next blank or the end,
//     holds no "/" (so "/tmp/x" stays part of a path, while "/tabc" is a bad
//     count);
//   - "/f=", "/YA " and "/Y " wherever they follow a blank.
// Everything else is text: the text up to the blank before the next switch
// (or up to the end of the line) is the argument of the field before it:
// the input path at the start, the folder after "/f=", the file after
// "/YA ", the pattern after "/Y " (leading blanks belong to the pattern).
//
// Any of /e /n /t /mv /m /u /c /9 /? /* /s8 /s7 /ss /sn /YA asks for create;
// otherwise the line asks for restore. Defaults: create "/n /t50 /m /s7",
// restore "/q". Of repeated switches of one kind the last one counts; /Y
// adds a pattern each time. The line is refused with ISH32_COMMAND_NAME when
// the input or an argument of /f=, /YA or /Y is empty, a create switch stands
// with /r, /a, /q or /Y, the count of /t or /mv is not a decimal number, the
// count of /mv is not 0 and too small for one whole block a volume (below 81;
// more for shift-jis or for title lines every few lines: a volume's lines
// with one block must fit), or /f= or /YA appears twice.
//
// Examples:
//   /home/u/data/memo.txt /n /m /s7
//   /home/u/My Files/a.lzh /f=/tmp/out /t50 /m /s7 /YA /tmp/all.ish
//   /home/u/mail/news.txt /a /Y *.LZH /Y README.DOC
//
// Create: the output is the input's name with its last extension replaced by
// ".ish", in the /f= folder or else the input's folder; with /YA the text is
// added to the end of that file (made when missing). An output that is the
// input is refused. An existing output is replaced only when the question
// callback says yes. The text is written to a temporary file in the target
// folder and renamed into place, so a failure leaves any old file as it was.
//
// Sets (/mv): a text of more than count lines is cut, as the classic
// converter cuts it, into volumes of whole blocks (every volume but the last
// of the same size), each a text of its own with its volume fields in the
// header and a second title line "<<< Part v/N [ M lines ] >>>". Volume v is
// named as the single text would be with its last three characters replaced
// by "i" and v as two digits (x.i01, x.i02, ...; a name of three characters
// or fewer gets ".i01" ... added); with /YA each volume goes onto the end of
// the /YA file's name so changed. The file is read twice, first for the sums
// every header carries (the progress counts both readings); one that changes
// in between makes no set (ISH32_CANNOT_OPEN_INPUT). Each name is judged and asked about as
// the single text's; every volume is written before any is placed, and a
// failure or a stop before the last one is in place leaves no volume of the
// new set and every old file as it was. A set of more than 255 volumes is
// refused (ISH32_NOT_SUPPORT). To an output descriptor (IshStreams) the
// volumes go one after the other.
//
// Restore: every ISH text in the input (mails, logs, web pages, several
// texts; lines ending in LF, CR LF or CR; lines broken at a fixed column;
// quoted in a reply ("> ", "hanako> ") or indented (blanks, no-break or
// ideographic spaces), when its header line carries the same prefix as its
// other lines, also quoted and broken; converted from CP932 to UTF-8, EUC-JP
// or ISO-2022-JP, its half-width katakana folded into full-width ones or
// not; in CP932 with folded katakana; in UTF-16; read as windows-1252 or
// ISO-8859-1 and saved as UTF-8; in quoted-printable; saved as HTML source;
// its header lines in the other header coding; in a mail or a mailbox, also
// as an attachment or a body in base64 or uuencode, each part read as a text
// of its own), each text in its own form, is restored into the /f= folder or
// else the input's folder, under the name of its header (made safe: no file
// is ever written outside the folder). Only records whose CRC holds count,
// and a file is renamed into place only after its CRC checked good.
//
// What a restore that reports success guarantees. Each block of a text
// (P data records, its V and D records) is written only as rows that agree
// with its V and D records where these are there; every other record with
// a good CRC that the text holds for a place (a stray copy, a line of
// another block or of another text of the same file) is kept beside the
// block's own and set aside by those sums, or the file is refused. The odds
// that a wrong file is reported good, by what happened to the text:
//   - lines lost, cut short, or changed so that their record CRC fails,
//     within what V and D rebuild (two rows a block with D, one without):
//     none; the rebuilding is exact.
//   - a line in a block that is not its own (a stray copy, a line of
//     another block moved, swapped or copied in, a changed line whose CRC
//     still holds, 2^-16 of changed lines), in a block with V and D and no
//     more than one row lost: none (it is found and mended, or the file is
//     refused; to pass, a wrong row would have to agree with the sums in
//     each of its 60 to 70 bytes by chance). Where the block has nothing
//     left to check it (two rows rebuilt, one rebuilt without D, V and D
//     both lost) and that line is alone in its place: the file CRC-16
//     alone, 2^-16.
//   - whole blocks in another order, or runs of lines written over others
//     (each block agrees with itself): refused where the title lines tell,
//     that is where three in a row stand whole and in order and two others
//     came with the moved lines; else the file CRC-16 alone: 2^-15 for two
//     blocks swapped, 2^-16 for other orders.
//   - a copy of the header among the records: none (passed over; the same
//     text sent once more after a cut one is a file of its own).
// A set of volumes is checked besides by its whole-file CRC-16 and CRC-32.
//
// Sets of volumes: the volumes of a set are looked for in the input and in
// its siblings by name (X.i01, X.i02, ...). Those a call does not find stay
// to come in later calls: each volume found whole and good is kept in the
// output folder, in a hidden piece of the set (".NAME.ish32-set-..." beside
// the file, named by the set's size, CRCs and volume size, so that two sets
// of one name are two pieces; laid out as the classic converter's
// intermediate file BASE.#NN, which is read too), and the call tells
// ISH32_VOLUMES_KEPT with the volumes still missing; its result stays as it
// would be without the set. The call that brings the last volume makes the
// file from the piece, checks the whole file's CRCs, and removes the piece
// (and a BASE.#NN of the set) once the file is in place; a piece whose bytes
// do not give the file its CRCs is removed (the file is told damaged, and the
// set sent again restores). The first intact
// copy of a volume counts; a volume whose header disagrees with the set's in
// any field but its number and its CRC is refused, and with it the set
// (ISH32_CANNOT_CORRECT, nothing kept). A piece is written and named as
// every file is: a kill leaves the old piece or the new one, a stopped call
// the old one.
//
// Files: a made or restored file is flushed to disk before it gets its name,
// and its folder after, so that a success survives a power loss. A restore
// puts its whole files on disk in batches (up to 128 files, 64 MiB or a
// second's worth): a batch is flushed together (one syncfs() on a file
// system whose syncfs flushes every file and tells a failed write: ext4,
// XFS, Btrfs, F2FS; else a flush of each file; nothing on tmpfs), and only
// then is any file of it named; the folder is flushed after each batch, so
// before the call reports success. A file whose flush fails is not named;
// the files named before it stay, whole. Calls of
// several processes may put files of the same names into one folder at
// once: a file another call puts there meanwhile is judged by this call's
// rule for an existing file, as one there from the start would be. A call that
// is killed leaves no file under a real name that is not whole, and at most
// hidden temporary files (".NAME.ish32-PID-..."), which the next call that
// writes into that folder removes.
//
// Inputs: an input, or the /YA file, that is not a regular file (a FIFO, a
// device, a socket, a folder) is refused at once, before a byte is read:
// ISH32_CANNOT_OPEN for restoring and listing, ISH32_CANNOT_OPEN_INPUT for
// the input of create, ISH32_CANNOT_CREATE for /YA. A file that grows while
// it is read is read up to the size it had when the call opened it.
//
// Without a question callback the library never replaces an existing file
// and never waits for anyone.
// ------------------------------------------------------------------------
#ifndef ISH32_H
#define ISH32_H

#include <stdint.h>

#if defined(__GNUC__)
#define ISH32_API __attribute__((visibility("default")))
#else
#define ISH32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Version in hundredths: 37 means 0.37. */
#define ISH32_VERSION 37

/* Result codes. Codes below ISH32_DIRECTORY are warnings, the rest errors. */
#define ISH32_OK                0
/* Told in a notice only, never a call's result: volumes of a set were kept
 * in its pending piece in the output folder, others are still missing
 * (IshNotice volumes and missing). The call that brings the last one makes
 * the file, and tells it in a notice of this code with missing_count 0 once
 * the file is in place. */
#define ISH32_VOLUMES_KEPT      ((int16_t)0x8004)
#define ISH32_DISK_FULL         ((int16_t)0x8005) /* no free disk space */
#define ISH32_READ_ONLY         ((int16_t)0x8006) /* target is read-only, cannot replace */
#define ISH32_USER_SKIP         ((int16_t)0x8007) /* restoring skipped by the user */
#define ISH32_UNKNOWN_TYPE      ((int16_t)0x8008)
#define ISH32_METHOD            ((int16_t)0x8009)
#define ISH32_PASSWORD_FILE     ((int16_t)0x800A)
#define ISH32_VERSION_ERROR     ((int16_t)0x800B)
#define ISH32_CANNOT_CORRECT    ((int16_t)0x800C) /* damage beyond repair */
#define ISH32_CANNOT_OPEN       ((int16_t)0x800D) /* a file cannot be opened while restoring */
#define ISH32_MORE_FRESH        ((int16_t)0x800E) /* existing file kept: not older (/r) */
#define ISH32_NOT_EXIST         ((int16_t)0x800F) /* no file matched the /Y patterns */
#define ISH32_ALREADY_EXIST     ((int16_t)0x8010) /* existing file kept (no one to ask) */
#define ISH32_TOO_MANY_FILES    ((int16_t)0x8011)
#define ISH32_DIRECTORY         ((int16_t)0x8012) /* a folder is missing or not a folder */
#define ISH32_CANNOT_WRITE      ((int16_t)0x8013) /* a write failed while restoring */
#define ISH32_HUFFMAN_CODE      ((int16_t)0x8014)
#define ISH32_COMMENT_HEADER    ((int16_t)0x8015)
#define ISH32_HEADER_CRC        ((int16_t)0x8016)
#define ISH32_HEADER_BROKEN     ((int16_t)0x8017)
#define ISH32_NO_HEADER         ((int16_t)0x8018)
#define ISH32_NOT_ARCHIVE_FILE  ((int16_t)0x8019) /* no ISH data in the text */
#define ISH32_CANNOT_READ       ((int16_t)0x801A) /* the input cannot be read */
#define ISH32_FILE_STYLE        ((int16_t)0x801B)
#define ISH32_COMMAND_NAME      ((int16_t)0x801C) /* the command line cannot be read */
#define ISH32_MORE_HEAP_MEMORY  ((int16_t)0x801D) /* the list buffer is too small */
#define ISH32_ENOUGH_MEMORY     ((int16_t)0x801E)
#define ISH32_ALREADY_RUNNING   ((int16_t)0x801F)
#define ISH32_USER_CANCEL       ((int16_t)0x8020) /* the user declined */
#define ISH32_NOT_SUPPORT       ((int16_t)0x8023) /* e.g. files of 4 GiB or more */
/* The input is a mail with parts in base64 or uuencode, and the mail reader
 * (libish32-mail.so, GMime) cannot be loaded: what the mail holds as it
 * stands was restored or listed, its parts were not read. */
#define ISH32_NO_MAIL_READER    ((int16_t)0x8024)
#define ISH32_CANNOT_CREATE     ((int16_t)0x8030) /* the ISH file cannot be made */
#define ISH32_CANNOT_OPEN_INPUT ((int16_t)0x8031) /* a file cannot be opened while creating */
/* The progress callback asked to stop. Far from the codes above on purpose:
 * a host that tells its user about those codes by a table can test for this
 * one first, as the user's own choice and not a failure. */
#define ISH32_CANCELLED         ((int16_t)0x8100)

/* Runs one command line (grammar above). hwnd is accepted and not used. */
ISH32_API int16_t Ish(uint32_t hwnd, const char* line);

/* ISH32_VERSION. */
ISH32_API int16_t IshGetVersion(void);

/* Non-zero while a call of this library runs in any process of this user
 * (a lock in $XDG_RUNTIME_DIR, else in /tmp/ish32-UID; a process that dies
 * releases it). */
ISH32_API int16_t IshGetRunning(void);

/* Writes the list of the files in the ISH text at path into buffer, at most
 * length bytes including the closing NUL; bytes after the NUL are left as
 * they were. The text, lines ending in LF:
 *   lines 1-8  heading: the source, the number of files, column heads
 *   then per file two lines: its name; its size, date and time, target
 *     system, coding and state ("intact", "repairable" or "damaged")
 *   then a line of hyphens
 * When the buffer is too small, whole entries are left out (the heading
 * says how many are listed) and the closing line still stands.
 * ISH32_NOT_ARCHIVE_FILE when the text holds no ISH data. */
ISH32_API int16_t IshFileList(const char* path, char* buffer, int32_t length);

/* There is no configuration: writes an empty string into buffer (when
 * buffer is given) and answers ISH32_NOT_SUPPORT. */
ISH32_API int16_t IshConfigDialog(uint32_t hwnd, char* buffer, int32_t mode);

/* Non-zero when the file at path holds at least one ISH text whose files
 * are all intact or repairable; mode is not used. */
ISH32_API int16_t IshCheckArchive(const char* path, int32_t mode);

/* Our own extensions. */

/* Asked before an existing file would be replaced (create, and restore with
 * /q). text names the file; answer non-zero for yes. NULL removes it. */
typedef int (*IshQuestionCallback)(const char* text, void* user);
ISH32_API void IshSetQuestionCallback(IshQuestionCallback callback, void* user);

/* Told how far a call has got, by every call that reads an input (Ish,
 * IshStreams, IshFileList, IshListFiles, IshCheckArchive): bytes of the
 * input done, of total (0 when not known; twice the input's size for a
 * create of a set of volumes, which reads it twice). done never falls from call to
 * call, and the last call of a call that read its input to the end has
 * done == total. Called about once per MiB, never per line, from the thread
 * that runs the call; a create calls it once more when its text is on disk
 * and once after it is in place, so that a stop is heard up to the end.
 *
 * Answer non-zero to go on, 0 to stop the call. A stopped call ends soon
 * after (at the next MiB at most) with ISH32_CANCELLED and leaves every file
 * as it was before the call: no new file, no temporary file, a replaced or
 * appended-to file byte for byte as it was, with its name and times; files
 * a restore had already put into place are taken back. (What IshStreams has
 * written to an output descriptor stays written.) IshCheckArchive answers 0
 * when stopped. NULL removes the callback. */
typedef int (*IshProgressCallback)(uint64_t done, uint64_t total, void* user);
ISH32_API void IshSetProgressCallback(IshProgressCallback callback, void* user);

/* A file that a restore or a create did not put in place as its line asked,
 * told by the call (from the thread that runs it) as it happens. The path
 * is in the locale's character set and valid during the callback only. */
typedef struct IshNotice {
  uint32_t struct_size; /* sizeof of the library's form: fields are only ever added at the end */
  int16_t code;         /* what the call counts for it: ISH32_ALREADY_EXIST, ISH32_MORE_FRESH,
                           ISH32_USER_SKIP, ISH32_USER_CANCEL, ISH32_READ_ONLY, ISH32_CANNOT_OPEN,
                           ISH32_CANNOT_CORRECT, ISH32_DISK_FULL, ISH32_CANNOT_WRITE,
                           ISH32_CANNOT_CREATE, ISH32_DIRECTORY or ISH32_VOLUMES_KEPT */
  const char* path;     /* the file, where it was to be put */
  int32_t error;        /* the errno of the system call that failed; 0 when none did */
  int32_t folder;       /* non-zero when the cause is the file's folder (nothing can be made
                           in it: read-only, gone), not the file */
  uint32_t volumes;         /* ISH32_VOLUMES_KEPT: the volumes of the set; else 0 */
  const uint32_t* missing;  /* ISH32_VOLUMES_KEPT: the volumes still missing, in order (the others
                               are kept); valid during the callback only */
  uint32_t missing_count;
} IshNotice;
typedef void (*IshNoticeCallback)(const IshNotice* notice, void* user);
/* Each call that places files tells its notices here; NULL removes it. */
ISH32_API void IshSetNoticeCallback(IshNoticeCallback callback, void* user);

/* The text of a result code ("" for a code without one, "OK" for 0), as
 * the result-code table words it. The pointer stays valid. */
ISH32_API const char* IshGetResultText(int16_t code);

/* Runs a command line as Ish() does, with open descriptors of the host in
 * place of files; -1 for either means the file, as with Ish().
 *   input:  the input is read from here, from where it stands to its end,
 *           as it comes (a pipe or a terminal too). The line's input path is
 *           not opened; it still names the input: for create the name in the
 *           header, and with the output, the default output folder; for
 *           restore the default folder. Create needs a regular file here, as
 *           the size goes into the header first; its time stamp is the
 *           descriptor's. A multi-volume set read from a descriptor restores
 *           only when its volumes follow one another, in order.
 *   output: create only: the ISH text goes to here as it is made. Nothing is
 *           placed, asked or replaced, and a line with /f= or /YA is
 *           refused. A failed or stopped call may have written part of it.
 * Neither descriptor is closed. */
ISH32_API int16_t IshStreams(int input, int output, const char* line);

/* One file of an ISH text, as IshListFiles tells it. The strings are in the
 * locale's character set and valid during the callback only. */
#define ISH32_STATE_INTACT     0 /* every record as written */
#define ISH32_STATE_REPAIRABLE 1 /* records lost or not the block's own, rebuilt or set aside; the file restores */
#define ISH32_STATE_DAMAGED    2 /* cannot be restored */
typedef struct IshFileEntry {
  uint32_t struct_size;      /* sizeof of the library's form: fields are only ever added at the end */
  const char* name;          /* the name it restores under, made safe (the name of IshFileList) */
  const char* header_name;   /* the 8.3 name of the header, as stored */
  const char* long_name;     /* from the opening title line; "" when there is none */
  uint64_t size;             /* bytes of the whole file */
  int32_t has_time;          /* non-zero when the header carries a time stamp */
  int64_t mtime;             /* that time, in seconds since 1970-01-01 UTC */
  uint32_t os;               /* target byte of the header (0x00 MS-DOS, 0x30 UNIX, ...) */
  const char* system;        /* its name as IshFileList shows it: "MS-DOS", "UNIX", ... */
  const char* coding;        /* "jis7", "jis8", "shift_jis" or "non-kana" */
  uint32_t volumes;          /* 1 for a single text, else the number of volumes of its set */
  int32_t state;             /* ISH32_STATE_* */
  uint32_t repaired_records; /* records the error correction rebuilt */
  const char* mail_subject;  /* the mail the text came in (an input that is a mail or a
                                mailbox): its Subject, decoded; "" outside a mail */
  const char* mail_date;     /* its Date, 2024-05-06T07:30:00+09:00; "" outside a mail */
  uint32_t volume;           /* 0 for a single text or a whole set; v when the input holds
                                volume v of the set (each such volume is an entry of its own,
                                its state the volume's) and not all of them */
  const uint32_t* missing;   /* with volume: the volumes of the set this input does not hold,
                                in order; valid during the callback only */
  uint32_t missing_count;
} IshFileEntry;
/* Answer non-zero to go on, 0 to stop the listing (ISH32_CANCELLED). */
typedef int (*IshFileEntryCallback)(const IshFileEntry* entry, void* user);

/* Tells each file of the ISH texts at path (fd -1), or read from the
 * descriptor fd as it comes (path not used), in order, once its state is
 * known. Results as IshFileList, which lists the same files. */
ISH32_API int16_t IshListFiles(const char* path, int fd, IshFileEntryCallback entry, void* user);

#ifdef __cplusplus
}
#endif

#endif /* ISH32_H */
