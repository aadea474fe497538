#include "localcloud/service/seed.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

using protocol::GetInt64;
using protocol::GetString;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

SeedResult ApplySeedFile(const std::string& path, Store* store) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read seed file " + path);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value seed;
  if (!protocol::ParseJson(text.str(), &seed) || !seed.isObject()) {
    throw std::runtime_error("seed file " + path + " is not a JSON object");
  }
  SeedResult result;
  result.app_key = GetString(seed, "app_key");
  if (result.app_key.empty()) throw std::runtime_error("seed file has no app_key");
  result.app_secret = GetString(seed, "app_secret");
  if (!result.app_secret.empty() && result.app_secret.size() < 16) throw std::runtime_error("seed file's app_secret is too short");

  for (const auto& a : seed["accounts"]) {
    const std::string accid = Lower(GetString(a, "accid"));
    const std::string password = GetString(a, "password");
    if (accid.empty() || password.empty()) throw std::runtime_error("seed account without accid or password");
    if (!store->FindAccount(accid)) {
      store->AddAccount(Account{accid, HashPassword(password), GetString(a, "nick", accid)});
    }
  }
  for (const auto& l : seed["lessons"]) {
    Lesson lesson{GetString(l, "lesson_id"), GetInt64(l, "room_id"), GetString(l, "name")};
    const std::string teacher = Lower(GetString(l, "teacher"));
    if (lesson.lesson_id.empty() || lesson.room_id <= 0 || teacher.empty()) {
      throw std::runtime_error("seed lesson needs lesson_id, room_id and teacher");
    }
    store->AddLesson(lesson);
    store->AddLessonMember(lesson.lesson_id, teacher, "teacher");
    for (const auto& s : l["students"]) {
      if (s.isString()) store->AddLessonMember(lesson.lesson_id, Lower(s.asString()), "student");
    }
    Room room;
    room.id = lesson.room_id;
    room.name = lesson.name;
    room.creator = teacher;
    room.lesson_id = lesson.lesson_id;
    store->AddRoom(room);
    // Room managers of the lesson's chat room (students the school named).
    for (const auto& m : l["managers"]) {
      if (!m.isString()) continue;
      const std::string manager = Lower(m.asString());
      if (manager != teacher && store->MemberRole(room.id, manager) != RoomRole::kManager) {
        store->SetMemberRole(room.id, manager, RoomRole::kManager);
      }
    }
  }
  return result;
}

}  // namespace localcloud
