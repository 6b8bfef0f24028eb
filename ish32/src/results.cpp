/*
 * Turns failures into the int16_t codes of the exported calls, and those codes into text. Codec
 * results and errno values take separate paths, and the job decides the code where creating and
 * restoring report the same failure differently. Nothing here keeps state, so the functions can be
 * called in any order.
 */
#include "results.h"

#include <cerrno>

#include "ish32.h"
#include "placement.h"

namespace ish32 {

namespace {
struct Entry {
  int16_t code;
  std::string_view text;
};
// Searched from the top, so order matters only if a code is listed twice: the first entry wins.
constexpr Entry kTexts[] = {
    {ISH32_DISK_FULL, "Diskの空きがありません(解凍時)"},
    {ISH32_READ_ONLY, "解凍先のファイルがリードオンリー(Replaceできない)"},
    {ISH32_USER_SKIP, "ユーザーによって解凍をスキップされました"},
    {ISH32_UNKNOWN_TYPE, "UNKOWN_TYPE"},
    {ISH32_METHOD, "METHOD"},
    {ISH32_PASSWORD_FILE, "PASSWORD_FILE"},
    {ISH32_VERSION_ERROR, "VERSION"},
    {ISH32_CANNOT_CORRECT, "エラー訂正不可"},
    {ISH32_CANNOT_OPEN, "解凍時にファイルがオープンできない"},
    {ISH32_MORE_FRESH, "MORE_FRESH"},
    {ISH32_NOT_EXIST, "NOT_EXIST"},
    {ISH32_ALREADY_EXIST, "ALREADY_EXIST"},
    {ISH32_TOO_MANY_FILES, "TOO_MANY_FILES"},
    {ISH32_DIRECTORY, "DIRECTORY"},
    {ISH32_CANNOT_WRITE, "CANNOT_WRITE"},
    {ISH32_HUFFMAN_CODE, "HUFFMAN_CODE"},
    {ISH32_COMMENT_HEADER, "COMMENT_HEADER"},
    {ISH32_HEADER_CRC, "HEADER_CRC"},
    {ISH32_HEADER_BROKEN, "HEADER_BROKEN"},
    {ISH32_NO_HEADER, "Headerがない"},
    {ISH32_NOT_ARCHIVE_FILE, "NOT_ARCHIVE_FILE"},
    {ISH32_CANNOT_READ, "CANNOT_READ"},
    {ISH32_FILE_STYLE, "FILE_STYLE"},
    {ISH32_COMMAND_NAME, "COMMAND_NAME"},
    {ISH32_MORE_HEAP_MEMORY, "MORE_HEAP_MEMORY"},
    {ISH32_ENOUGH_MEMORY, "ENOUGH_MEMORY"},
    {ISH32_ALREADY_RUNNING, "ALREADY_RUNNING"},
    {ISH32_USER_CANCEL, "USER_CANCEL"},
    {ISH32_NOT_SUPPORT, "NOT_SUPPORT"},
    {ISH32_CANNOT_CREATE, "ISHファイルが作成できません"},
    {ISH32_CANNOT_OPEN_INPUT, "ファイルがオープンできない(作成時)"},
    {ISH32_CANCELLED, "ユーザーによって中止されました"},
    {ISH32_NO_MAIL_READER, "メールの添付を読むモジュール(libish32-mail.so と GMime)がありません"},
};
}  // namespace

// The view points at string literals and stays valid for the whole run. For an unlisted code its
// data() is null, so check for empty before handing it to a C string function.
std::string_view resultText(int16_t code) {
  if (code == ISH32_OK) return "OK";
  for (const Entry& e : kTexts)
    if (e.code == code) return e.text;
  return {};
}

// Works on signed values: 0x8012 is -32750 as int16_t, so 0x8011 (-32751) is a warning and 0x8012
// itself is not.
bool isWarning(int16_t code) { return code < ISH32_DIRECTORY; }

int16_t codeForStatus(const Result& r, Job job) {
  const bool create = job == Job::Create;
  switch (r.status) {
    case Status::Ok: return ISH32_OK;
    case Status::NoIshData: return ISH32_NOT_ARCHIVE_FILE;
    case Status::Damaged: return ISH32_CANNOT_CORRECT;
    case Status::ReadError: return create ? ISH32_CANNOT_OPEN_INPUT : ISH32_CANNOT_READ;
    case Status::OpenInputFailed: return create ? ISH32_CANNOT_OPEN_INPUT : ISH32_CANNOT_READ;
    case Status::DiskFull: return ISH32_DISK_FULL;
    case Status::WriteError:
      // Tested before the job, so a refused write gives the same code for both jobs. Other errno
      // values, ENOENT included, are not told apart here as codeForErrno does.
      if (r.sysErrno == EROFS || r.sysErrno == EACCES || r.sysErrno == EPERM) return ISH32_READ_ONLY;
      return create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
    case Status::TooLarge: return ISH32_NOT_SUPPORT;
    case Status::BadParameter: return ISH32_COMMAND_NAME;
    case Status::Cancelled: return ISH32_CANCELLED;
    case Status::NoMailReader: return ISH32_NO_MAIL_READER;
  }
  // Reached only by a status value outside the cases above; it still reports a failure.
  return create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
}

// Call only after a failure: an err of 0 lands in the default and yields an error code.
int16_t codeForErrno(int err, Job job) {
  switch (err) {
    case ENOSPC: case EDQUOT: case EFBIG: return ISH32_DISK_FULL;
    case EROFS: case EACCES: case EPERM: return ISH32_READ_ONLY;
    case ENOENT: case ENOTDIR: return ISH32_DIRECTORY;
    default: return job == Job::Create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
  }
}

int16_t placingCode(int err, const std::string& folder, Job job) {
  // With the folder still present, ENOENT would wrongly become ISH32_DIRECTORY in codeForErrno, so
  // the job's general code is returned first.
  if ((err == ENOENT || err == ENOTDIR) && isFolder(folder))
    return job == Job::Create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
  return codeForErrno(err, job);
}

}  // namespace ish32
