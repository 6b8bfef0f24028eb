// Internal API of the ISH codec: everything the exported calls build on.
//
// The codec knows nothing of command lines, output folders, existing-file
// policies or result codes. It turns one file into ISH text (Encoder) and
// finds, checks and restores the files in an ISH text (decode*), reporting
// each one to a handler that decides where the bytes go.
//
// Names: "Shift-JIS bytes" are what the header carries. Local names cross in
// a charset the caller names (an iconv name, "UTF-8" by default).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ish32 {

// ---------------------------------------------------------------------------
// Basic values

enum class Coding : uint8_t { Jis7, Jis8, ShiftJis, NonKana };

// Target system byte of the header (offset 24).
namespace os {
constexpr uint8_t MsDos = 0x00;   // "MS-DOS or Human68K"
constexpr uint8_t CpM = 0x10;     // "CP/M or MSX-DOS"
constexpr uint8_t Os9 = 0x20;     // "OS-9"
constexpr uint8_t Os9Ext = 0x21;  // "OS-9Ext"
constexpr uint8_t Unix = 0x30;    // "UNIX"
constexpr uint8_t MacOld = 0x40;  // only ever read, never written
constexpr uint8_t Mac = 0x41;     // "Mac"
constexpr uint8_t Other = 0xFE;   // "OTHER"
constexpr uint8_t All = 0xFF;     // "ALL-OS"
}  // namespace os

// Word of the opening title line for a target ("MS-DOS or Human68K", ...);
// unknown values give "OTHER".
std::string_view osTitleName(uint8_t osByte);
// Short display name of a target for listings ("MS-DOS", "UNIX", "Mac (old)", ...);
// unknown values give "unknown".
std::string_view osDisplayName(uint8_t osByte);
// "jis7", "jis8", "shift_jis", "non-kana" (the word of the opening title line).
std::string_view codingTitleWord(Coding c);

// The signature we write at the end of the opening title line.
inline constexpr std::string_view kOwnSignature = "ish32 Ver0.37";

// ---------------------------------------------------------------------------
// Status of a whole call, and the suggested result code for the exported calls.
//
//   Status            restore          create
//   Ok                0                0
//   NoIshData         0x8019           -
//   Damaged           0x800C           -        (some file could not be rebuilt,
//                                                its CRC failed, or it was cut short)
//   ReadError         0x801A           0x8031   (input cannot be read)
//   OpenInputFailed   0x800D / 0x801A  0x8031
//   DiskFull          0x8005           0x8030   (ENOSPC, EDQUOT, EFBIG from a writer)
//   WriteError        0x8013           0x8030   (any other writer errno)
//   TooLarge          0x8023           0x8023   (files of 4 GiB or more)
//   BadParameter      0x801C           0x801C
//   Cancelled         0x8100           0x8100   (the progress asked to stop)
//   NoMailReader      0x8024           -        (a mail holds parts in base64 or
//                                                uuencode, and the mail reader
//                                                cannot be loaded)
enum class Status {
  Ok,
  NoIshData,
  Damaged,
  ReadError,
  OpenInputFailed,
  DiskFull,
  WriteError,
  TooLarge,
  BadParameter,
  Cancelled,
  NoMailReader,
};

struct Result {
  Status status = Status::Ok;
  int sysErrno = 0;  // errno behind ReadError / WriteError / DiskFull / OpenInputFailed
  bool ok() const { return status == Status::Ok; }
};

// I/O callbacks. A reader fills up to n bytes and returns the count, 0 at the
// end, or -errno. A writer takes all n bytes and returns 0, or an errno value
// (which the codec hands back in Result::sysErrno). The codec calls both with
// large chunks (64 KiB and more), never per byte. A writer of a large text,
// and the reader of a large text of known size being decoded, may be called
// on a thread of the codec's own (one call at a time, in order, all done
// before the call returns).
using Reader = std::function<long(uint8_t* buf, size_t n)>;
using Writer = std::function<int(const uint8_t* data, size_t n)>;
// Progress in bytes: for encoding, input bytes read of the file size; for
// decoding, input text bytes consumed of the text's size (0 if unknown).
// Answers whether to go on: false ends the call with Status::Cancelled.
using Progress = std::function<bool(uint64_t done, uint64_t total)>;

// Readers and writers of file descriptors: iobuf.h.

// ---------------------------------------------------------------------------
// Names

// Header name field (bytes 12-22): 8 bytes base, 3 bytes extension, blank padded.
using PackedName = std::array<uint8_t, 11>;

// Packs a Shift-JIS name (no directory part). Names that fit 8.3 (one dot at
// most, not first or last; base 1-8 bytes, extension up to 3; no blank or
// control byte) are packed byte for byte as the classic converter packs them.
// Longer names get a sensible form: the base (the part before the last dot,
// its dots, blanks and control bytes made '_') cut to 8 bytes, the last
// extension cut to 3, never splitting a double-byte character.
PackedName packName83(std::string_view sjisName);

// Unpacks the header name as stored: base up to its first blank (its first
// byte always kept), '.', extension up to its first blank. No case change.
std::string unpackName83(const PackedName& packed);

struct HeaderName {
  PackedName packed{};     // for the header
  std::string titleName;   // for the title lines: the Shift-JIS form of the
                           // whole name, or the name's own bytes when it has none
};
// From a local file name (last path component, in `charset`). A name that
// does not convert to Shift-JIS keeps its bytes in the title line, and the
// bytes that cannot be taken into the header become '_'.
HeaderName makeHeaderName(std::string_view localName, const char* charset = "UTF-8");

// Shift-JIS (CP932) <-> local charset. nullopt when the text does not convert.
std::optional<std::string> sjisToLocal(std::string_view sjis, const char* charset = "UTF-8");
std::optional<std::string> localToSjis(std::string_view local, const char* charset = "UTF-8");

// ---------------------------------------------------------------------------
// Time stamps

struct DosStamp {
  uint32_t dosTime = 0;              // MS-DOS date and time, local time of the encoder
  std::optional<int32_t> zoneWest;   // seconds west of UTC (JST: -32400)
};
// From a time_t, in the current TZ (daylight saving included in the zone).
// Times before 1980 are clamped to 1980-01-01 00:00:00, after 2107 to the end of 2107.
DosStamp dosStampFromTime(time_t t);
// With zone bytes: the DOS fields taken in the sender's zone. Without: local
// time of this machine, daylight saving decided by the zone rules.
time_t timeFromDosStamp(const DosStamp& s);

// ---------------------------------------------------------------------------
// What the header (and the opening title line) says about one file.

struct FileInfo {
  std::string name;          // header name unpacked (unpackName83), Shift-JIS bytes, case as stored
  std::string longName;      // long name from the opening title line, already in
                             // the local charset of the decode call; empty unless
                             // its 8.3 form equals the header's name field
  PackedName packedName{};   // header bytes 12-22
  uint64_t size = 0;         // size of the whole file
  bool hasTime = false;      // header flags say the time stamp is valid
  DosStamp stamp;            // zoneWest set only when the header flags say so
  uint8_t os = os::MsDos;
  Coding coding = Coding::Jis7;
  unsigned volume = 0;       // 0 single text; 1.. in a multi-volume set
  unsigned volumeCount = 0;  // ceil(size / volumeBytes) in a set, else 0
  uint64_t volumeBytes = 0;  // file bytes per volume in a set

  // Modification time to give the restored file (time(nullptr)-independent):
  // timeFromDosStamp(stamp) when hasTime, else nullopt.
  std::optional<time_t> mtime() const;
  // The name to restore under, in the decode call's local charset, NOT made
  // safe for the file system (that is the caller's job): longName if set,
  // else `name` converted from Shift-JIS with single-byte A-Z lower-cased
  // (never half of a double-byte character); bytes that do not convert
  // become '_'.
  std::string localName() const;
  std::string charset = "UTF-8";  // the charset localName() and longName use
  // The mail the text came in (an input that is a mail or a mailbox): its
  // Subject and Date (2024-05-06T07:30:00+09:00), UTF-8; empty outside a mail
  // and unless DecodeOptions::mailFields asks for them.
  std::string mailSubject, mailDate;
};

// ---------------------------------------------------------------------------
// Encoding

struct EncodeParams {
  Coding coding = Coding::Jis7;
  uint8_t os = os::MsDos;
  unsigned titleInterval = 50;  // a title line every N lines; 0 = none at all
  bool escape = false;          // ESC[32m ... ESC[m around title lines
  std::string signature = std::string(kOwnSignature);  // end of the opening title line
  // The classic converter keeps its line counter running across the files
  // of one text. False resets it per file (the clean form); true copies it.
  bool carryLineCounter = false;
  // Threads that code a large input at once (0: ISH32_THREADS if set, else
  // the processors this process may run on, at most 4; 1: the calling thread
  // alone), and the blocks of records each takes at a time (0: about 1 MiB of
  // the file). Setting the blocks spreads even a small input (tests).
  unsigned coders = 0;
  unsigned itemBlocks = 0;
};

struct Header;

struct EncodeSource {
  PackedName headerName{};  // from makeHeaderName
  std::string titleName;    // bytes for the title lines (from makeHeaderName)
  uint64_t size = 0;        // exact number of bytes the reader will give
  DosStamp stamp;           // from dosStampFromTime(mtime); zone written when set
};

// A multi-volume set (volumes.h cuts it): what each volume's header says of
// the whole file.
struct VolumeSet {
  uint64_t volumeBytes = 0;           // file bytes of each volume but the last
  unsigned count = 0;                 // volumes, 2 ... 255
  uint16_t crc16 = 0;                 // of the whole file
  uint32_t crc32 = 0;
  std::vector<uint16_t> volumeCrc16;  // of each volume's bytes
};

// The sums of a set cut for `size` bytes, from the file's bytes (read once,
// in order): ReadError when they fall short, Cancelled when progress (told in
// bytes of `size`) says stop.
Result sumVolumes(VolumeSet& set, uint64_t size, const Reader& in, const Progress& progress = {});

// Writes one or more files as ISH texts, one after the other, to one writer.
// Memory stays flat (a block of records and an output buffer; for a large
// file coded on several threads, an input and an output buffer of about a
// MiB each for each thread). The reader and the writer may then be called on
// threads of the encoder's own, one call at a time, in the order of the file.
class Encoder {
 public:
  Encoder(Writer out, EncodeParams params);
  // Reads exactly src.size bytes. A reader that ends early or fails gives
  // ReadError; a file of 4 GiB or more TooLarge; a failing writer
  // DiskFull/WriteError with its errno. Output already handed to the writer
  // is not taken back: write into a temporary file and rename on success.
  Result encode(const EncodeSource& src, const Reader& in, const Progress& progress = {});
  // Volume v (1-based) of a set as a text of its own: src as for the whole
  // file (its size the whole file's), in giving this volume's bytes only,
  // progress in bytes of the volume.
  Result encodeVolume(const EncodeSource& src, const VolumeSet& set, unsigned v, const Reader& in,
                      const Progress& progress = {});
  // Convenience: a file by path (name from its last component, size and
  // mtime from fstat; the local name taken in `charset`).
  Result encodePath(const std::string& path, const Progress& progress = {},
                    const char* charset = "UTF-8");

 private:
  // The opening title line, showing `count` lines.
  std::string openingLine(const EncodeSource& src, uint64_t count) const;
  // A text of `bytes` stream bytes under header h, with its opening lines and
  // `count` in its title lines.
  Result encodeText(const EncodeSource& src, uint64_t bytes, const Header& h, const std::string& opening,
                    uint64_t count, const Reader& in, const Progress& progress);
  Writer out_;
  EncodeParams params_;
  unsigned counter_ = 0;
};

// ---------------------------------------------------------------------------
// Decoding and listing

enum class Outcome {
  Ok,           // intact, file CRC right
  Repaired,     // lost records rebuilt, file CRC right (repairedRecords > 0)
  Damaged,      // a block cannot be rebuilt (three unknown rows, or two without D),
                // no choice of its records agrees with its V and D, or the
                // title lines put the blocks out of order
  CrcMismatch,  // every block complete, but the file CRC (or a volume CRC) is wrong
  Truncated,    // the text ends (or another header starts) before the file's last
                // block; for a multi-volume set also: a volume cannot be found
  WriteFailed,  // the handler's write returned an errno (see sysErrno)
  Incomplete,   // a set of which volumes are in no input yet (FileResult::missing);
                // those read are good (and kept where the handler keeps a piece)
};

struct FileResult {
  FileResult() = default;
  FileResult(Outcome o, unsigned repaired = 0, int err = 0) : outcome(o), repairedRecords(repaired), sysErrno(err) {}
  Outcome outcome = Outcome::Ok;
  unsigned repairedRecords = 0;  // data records rebuilt (a lost V or D alone is not counted)
  int sysErrno = 0;              // for WriteFailed
  // Incomplete: the volumes of the set not found, and each found with its state
  std::vector<unsigned> missing;
  struct Volume {
    unsigned volume;
    Outcome outcome;
    unsigned repairedRecords;
  };
  std::vector<Volume> found;
  bool good() const { return outcome == Outcome::Ok || outcome == Outcome::Repaired; }
};

// What a restore keeps of a set between calls (the pending piece): the
// file's bytes of the volumes it holds, at their places in the file.
class SetPiece {
 public:
  virtual ~SetPiece() = default;
  virtual bool holds(unsigned volume) const = 0;
  // The header record the kept volumes came with (bytes 2-43 are the
  // set's), or nullptr when it holds none.
  virtual const uint8_t* header() const = 0;
  // n bytes of the file at offset, of volumes it holds; 0 or an errno value.
  virtual int read(uint64_t offset, uint8_t* buf, size_t n) = 0;
  // Bytes of a volume being read; 0 or an errno value.
  virtual int write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  // The volume last written is whole, its CRC good.
  virtual void kept(unsigned volume, const uint8_t* headerRecord) = 0;
};

// Told about every ISH file found in the input, in order.
class DecodeHandler {
 public:
  virtual ~DecodeHandler() = default;
  // A header was found. Return false to skip this file (no write, no end).
  // In list mode the return value decides whether the file is checked
  // (true: its records are read and end() tells the state) or just skipped.
  virtual bool begin(const FileInfo& info) = 0;
  // The next bytes of the file, in order, at most the header's size in total.
  // Return 0, or an errno value: the file then ends as WriteFailed and the
  // decoder goes on with the next file.
  // Bytes come before the file CRC is known: keep them in a temporary file
  // and rename it only when end() says good(). For a file of more than 1 MiB
  // write() may be called on a thread of the decoder's own, one call at a
  // time, in order, all done before end().
  virtual int write(const uint8_t* data, size_t n) = 0;
  // Always called after a begin() that returned true.
  virtual void end(const FileInfo& info, const FileResult& result) = 0;
  // Checked after each file: true stops the decode with Status::Cancelled.
  virtual bool stopRequested() { return false; }
  // After a begin() of a set (volume != 0), read from a path: what is kept
  // of it from before, where its volumes missing here are kept; nullptr
  // when the handler keeps none. Valid up to end().
  virtual SetPiece* piece(const FileInfo& /*info*/, const uint8_t* /*headerRecord*/) { return nullptr; }
  // Drops what write() was given since begin(): the file is to come once
  // more from its start. False when it cannot.
  virtual bool rewind() { return false; }
  // About once per MiB of the input and at its end. False stops the decode
  // at once with Status::Cancelled; a file it was in ends as Truncated.
  virtual bool progress(uint64_t /*done*/, uint64_t /*total*/) { return true; }
};

struct DecodeOptions {
  bool listOnly = false;          // never call write(); end() still tells the state
  const char* charset = "UTF-8";  // for FileInfo::longName / localName()
  // Multi-volume sets: volume v of a set is looked for in the path this
  // callback returns (if set and non-empty), then in the sibling of the
  // input path whose last two characters are v as two digits (X.i01, X.i02,
  // ...; the name's case kept), then in the input itself; a volume the
  // handler's piece holds is taken from there. Volumes go to the handler
  // in order 1..N as one file; each set is reported once per decode. A set
  // with volumes in none of these ends Incomplete, the good ones found given
  // to the piece; a volume whose header disagrees with the set's in any field
  // but its number and CRC is refused, and the set with it (Damaged).
  std::function<std::string(const FileInfo& info, unsigned volume)> volumePath;
  // Name each text's mail in FileInfo (a look at that mail's headers).
  bool mailFields = false;
  // The descriptor a stream's reader reads, when it is a pipe or a terminal,
  // or -1: the look at its first bytes then takes what has come, rather than
  // waiting for more that may be long in coming (tail -f of a log).
  int streamFd = -1;
  // Threads that read the input and decode its lines ahead (tests, fuzzing):
  // -1 as the input's size says; 0 none; else that many from the start, in
  // pieces of readAheadPiece bytes (0: the usual size).
  int readAheadWorkers = -1;
  size_t readAheadPiece = 0;
};

// Scans the text at `path` (any text: mails, logs; LF, CR LF or CR line
// ends; trailing blanks; several ISH texts; UTF-16 too) and reports every
// file found. An input that is a mail or a mailbox is read as it stands
// first, then each of its parts in base64 or uuencode, decoded, as a text
// of its own (by the mail reader, mail.h).
// Status: Ok when at least one ISH header was found (the handler's end()
// results tell each file's fate), NoIshData when none, OpenInputFailed /
// ReadError for the input, Cancelled when the handler asked to stop,
// NoMailReader when a mail's parts need the mail reader and it is missing
// (what the mail held as it stands was read and reported all the same).
Result decodePath(const std::string& path, DecodeHandler& handler,
                  const DecodeOptions& options = {});
// The same over a stream (no sibling volumes: a multi-volume set restores
// only when its volumes follow one another in order 1..N in the stream,
// else it ends as Truncated; a mail is kept in an unnamed temporary file as
// it is read, for its parts). `total` is for progress only (0 if unknown).
Result decodeStream(const Reader& in, uint64_t total, DecodeHandler& handler,
                    const DecodeOptions& options = {});

}  // namespace ish32
