// The listing calls' handler: what a text holds, as entries, or told to the
// host one by one.
#include <string>

#include "ansi.h"
#include "jobs.h"
#include "placement.h"

namespace ish32 {

// Pushes the entry with what is known before decoding; its state stays at the default Intact until
// end() settles it, so each begin() needs its end().
bool ListHandler::begin(const FileInfo& info) {
  ListEntry e;
  e.name = safeFileName(info.localName(), charset_);
  e.size = info.size;
  e.mtime = info.mtime();
  e.system = std::string(osDisplayName(info.os));
  e.coding = std::string(codingTitleWord(info.coding));
  entries.push_back(std::move(e));
  return true;
}

namespace {
// Every outcome but Ok and Repaired counts as Damaged.
FileState stateOf(Outcome o) {
  return o == Outcome::Ok ? FileState::Intact : o == Outcome::Repaired ? FileState::Repairable : FileState::Damaged;
}
}  // namespace

// Completes the entry begin() left at the back. An incomplete set is replaced by one entry per
// volume found: with volumes 1 and 3 present, two entries follow, each carrying the same missing
// list.
void ListHandler::end(const FileInfo& info, const FileResult& result) {
  if (entries.empty()) return;
  if (result.outcome == Outcome::Incomplete) {
    // each volume the input holds, as what it is
    const ListEntry set = std::move(entries.back());
    // The shared entry leaves the list first, so if no volume was found nothing remains of it.
    entries.pop_back();
    for (const FileResult::Volume& v : result.found) {
      ListEntry e = set;
      e.state = stateOf(v.outcome);
      e.volume = v.volume;
      e.repairedRecords = v.repairedRecords;
      e.missing.assign(result.missing.begin(), result.missing.end());
      entries.push_back(std::move(e));
    }
  } else {
    entries.back().state = stateOf(result.outcome);
    entries.back().repairedRecords = result.repairedRecords;
  }
  // With a host callback the list holds just the current file's entries, and clearing it keeps
  // them from being told again at the next end().
  if (each_) {
    for (const ListEntry& e : entries) tellEntry(info, e);
    entries.clear();
  }
}

// The pointers in out borrow from e, info and the local strings, so they hold only while the
// callback runs.
void ListHandler::tellEntry(const FileInfo& info, const ListEntry& e) {
  const std::string headerName = convertText(info.name, "CP932", charset_.c_str(), '_');
  IshFileEntry out{};
  out.struct_size = sizeof out;
  out.name = e.name.c_str();
  out.header_name = headerName.c_str();
  out.long_name = info.longName.c_str();
  out.size = e.size;
  out.has_time = e.mtime ? 1 : 0;
  out.mtime = e.mtime ? int64_t(*e.mtime) : 0;
  out.os = info.os;
  out.system = e.system.c_str();
  out.coding = e.coding.c_str();
  out.volumes = info.volume ? info.volumeCount : 1;
  out.state = e.state == FileState::Intact       ? ISH32_STATE_INTACT
              : e.state == FileState::Repairable ? ISH32_STATE_REPAIRABLE
                                                 : ISH32_STATE_DAMAGED;
  out.repaired_records = e.repairedRecords;
  out.volume = e.volume;
  out.missing = e.missing.data();
  out.missing_count = uint32_t(e.missing.size());
  const std::string subject = convertText(info.mailSubject, "UTF-8", charset_.c_str(), '?');
  const std::string date = convertText(info.mailDate, "UTF-8", charset_.c_str(), '?');
  out.mail_subject = subject.c_str();
  out.mail_date = date.c_str();
  // An answer of 0 sets stop_, which also silences the remaining volumes of the same set.
  if (!stop_ && each_(&out, eachUser_) == 0) stop_ = true;
}

}  // namespace ish32
