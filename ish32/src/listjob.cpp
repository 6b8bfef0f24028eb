// The listing calls' handler: what a text holds, as entries, or told to the
// host one by one.
#include <string>

#include "ansi.h"
#include "jobs.h"
#include "placement.h"

namespace ish32 {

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

void ListHandler::end(const FileInfo& info, const FileResult& result) {
  if (entries.empty()) return;
  ListEntry& e = entries.back();
  e.state = result.outcome == Outcome::Ok         ? FileState::Intact
            : result.outcome == Outcome::Repaired ? FileState::Repairable
                                                  : FileState::Damaged;
  if (each_) {
    tellEntry(info, result, e);
    entries.clear();
  }
}

void ListHandler::tellEntry(const FileInfo& info, const FileResult& result, const ListEntry& e) {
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
  out.repaired_records = result.repairedRecords;
  const std::string subject = convertText(info.mailSubject, "UTF-8", charset_.c_str(), '?');
  const std::string date = convertText(info.mailDate, "UTF-8", charset_.c_str(), '?');
  out.mail_subject = subject.c_str();
  out.mail_date = date.c_str();
  if (each_(&out, eachUser_) == 0) stop_ = true;
}

}  // namespace ish32
