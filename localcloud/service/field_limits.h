// Size limits of the texts a client hands the service to store or to pass
// on to others. A request with a longer text is refused whole (414, the
// reason names the member), so nothing oversized is ever kept or relayed,
// and the replies and pages built from these texts stay well inside a frame.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include <json/value.h>

namespace localcloud::limits {

constexpr size_t kNick = 128;               // chat-room member nick
constexpr size_t kUrl = 1024;               // avatar, broadcast address
constexpr size_t kExt = 4096;               // extension texts of members, messages and notices
constexpr size_t kAntiSpam = 4096;          // anti-spam content
constexpr size_t kRoomName = 256;
constexpr size_t kAnnouncement = 4096;
constexpr size_t kPushText = 1024;          // push prefix, push content, APNs text
constexpr size_t kPushPayload = 4096;       // push payload, forced-push list
constexpr size_t kFlag = 32;                // a flag member sent as text
constexpr size_t kSysmsgText = 4096;        // the text of a custom notification
constexpr size_t kReason = 1024;            // why a request was refused
constexpr size_t kLessonReport = 16 * 1024;   // the whole body of a lesson report
constexpr size_t kServerApiBody = 64 * 1024;  // the whole body of a server API request

// A page of history (chat room or message log) stops growing once its
// messages hold this many bytes, whatever the asked count: a page always
// fits in a frame. It holds at least one message.
constexpr size_t kPageBytes = 2 * 1024 * 1024;

// The first member of obj, of those listed with their limits, that is a text
// longer than its limit; "" when all fit (absent members fit).
inline std::string FirstOversized(const Json::Value& obj,
                                  std::initializer_list<std::pair<const char*, size_t>> members) {
  if (!obj.isObject()) return "";
  for (const auto& [key, max] : members) {
    const Json::Value* v = obj.find(key, key + std::char_traits<char>::length(key));
    const char* begin = nullptr;
    const char* end = nullptr;
    if (v && v->isString() && v->getString(&begin, &end) && size_t(end - begin) > max) return key;
  }
  return "";
}

inline std::string TooLongReason(const std::string& member) { return member + " is too long"; }

}  // namespace localcloud::limits
