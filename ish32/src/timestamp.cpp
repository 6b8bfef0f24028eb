/*
 * Packs a time_t into a 32-bit DOS date and time of local wall-clock fields, with the zone offset
 * beside it, and unpacks it again, losing an odd second on the way.
 */
#include <ctime>

#include "codec.h"

namespace ish32 {

DosStamp dosStampFromTime(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  DosStamp s;
  s.zoneWest = static_cast<int32_t>(-tm.tm_gmtoff);
  const int year = tm.tm_year + 1900;
  if (year < 1980) {
    s.dosTime = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
  } else if (year > 2107) {
    s.dosTime = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  } else {
    // Seconds are stored halved: 10:20:31 keeps 15 and reads back as 10:20:30.
    s.dosTime = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
                (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
                (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
  }
  return s;
}

time_t timeFromDosStamp(const DosStamp& s) {
  struct tm tm {};
  const uint32_t d = s.dosTime;
  tm.tm_year = static_cast<int>(d >> 25) + 80;
  tm.tm_mon = static_cast<int>((d >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((d >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((d >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((d >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(d & 0x1F) * 2;
  // The fields are taken as UTC, then shifted: 09:00 with zoneWest -32400 gives 00:00 UTC. An
  // offset of 0 still counts as a zone.
  if (s.zoneWest) return timegm(&tm) + *s.zoneWest;
  // -1 lets mktime work out summer time for that date.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

std::optional<time_t> FileInfo::mtime() const {
  if (!hasTime) return std::nullopt;
  return timeFromDosStamp(stamp);
}

}  // namespace ish32
