/*
 * Reads a JSON file and merges it into the store: accounts first, then lessons with their members
 * and rooms. Accounts that need password work are gathered in a list, checked or hashed on several
 * threads, and then written by the calling thread, so the workers never touch the store. The
 * lessons come after that because they look up the accounts just written.
 */
#include "localcloud/service/seed.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"

namespace localcloud {

using protocol::GetInt64;
using protocol::GetString;

namespace {

// Account names are lower-cased wherever the seed gives them, so "Teacher01" in a lesson finds the
// account "teacher01". The unsigned char parameter matters: tolower is undefined for negative
// values other than EOF.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Runs work(0..count-1) on every processor; the first failure is thrown here.
void ParallelFor(size_t count, const std::function<void(size_t)>& work) {
  // hardware_concurrency may return 0, hence the lower bound of 1. A count of 0 starts no thread.
  const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      // The atomic counter gives each index to one thread only, so work may change item i without
      // a lock. After an exception the thread goes on with the next index, so one failure does not
      // stop the rest.
      for (size_t i = next++; i < count; i = next++) {
        try {
          work(i);
        } catch (...) {
          std::lock_guard<std::mutex> lock(failure_mutex);
          if (!failure) failure = std::current_exception();
        }
      }
    });
  }
  // All threads must end before failure is read without the lock, and before the locals they hold
  // by reference go away.
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// Which version of the seed file was applied last: its path, size and time
// of change (no digest of its content, which holds passwords).
std::string FileVersion(const std::string& path) {
  struct stat st {};
  // An empty version means unknown: it never counts as seen before, and ApplySeedFile does not
  // save it.
  if (stat(path.c_str(), &st) != 0) return "";
  return path + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

struct SeedAccount {
  Account account;
  std::string password;
  bool needs_hash = false;  // new, or somebody else's until now
  bool changed = false;     // outcome: stored anew
};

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
  // An empty secret passes; a given one needs at least 16 characters, the same limit as the
  // app_secret setting.
  if (!result.app_secret.empty() && result.app_secret.size() < 16) throw std::runtime_error("seed file's app_secret is too short");

  const std::string version = FileVersion(path);
  const bool seen_before = !version.empty() && store->Setting("seed_applied") == version;
  std::vector<SeedAccount> accounts;
  for (const auto& a : seed["accounts"]) {
    SeedAccount entry;
    entry.account.accid = Lower(GetString(a, "accid"));
    entry.password = GetString(a, "password");
    entry.account.nick = GetString(a, "nick", entry.account.accid);
    if (entry.account.accid.empty() || entry.password.empty()) {
      throw std::runtime_error("seed account without accid or password");
    }
    const auto stored = store->FindAccount(entry.account.accid);
    // Both conditions are needed to skip the password work. In an unchanged file, an account that
    // is missing from the store or is not the school's still goes through hashing, while a school
    // account only has its nick brought up to date.
    if (stored && stored->school && seen_before) {
      if (stored->nick != entry.account.nick) store->SetNick(entry.account.accid, entry.account.nick);
      continue;
    }
    // For somebody else's account the old hash is not even checked. It is replaced although the
    // passwords might match, which sets changed and so leads to the revocation below.
    entry.needs_hash = !stored || !stored->school;
    entry.account.password_hash = stored ? stored->password_hash : "";
    accounts.push_back(std::move(entry));
  }
  // Each account costs one slow hash or check: on all processors.
  ParallelFor(accounts.size(), [&](size_t i) {
    SeedAccount& entry = accounts[i];
    // A matching password keeps its stored hash and leaves changed false, so its tokens survive a
    // changed seed file.
    if (!entry.needs_hash && VerifyPassword(entry.password, entry.account.password_hash)) return;
    entry.account.password_hash = HashPassword(entry.password);
    entry.changed = true;
  });
  for (const SeedAccount& entry : accounts) {
    // The lookup comes before the write because it tells whether the name existed, and whose it
    // was, before this run. A brand-new account has nothing to revoke.
    const auto stored = store->FindAccount(entry.account.accid);
    store->PutSchoolAccount(entry.account);
    if (stored && entry.changed) {
      // Whoever held the old password (an outsider who registered the name
      // first, or a holder of a changed password) keeps no way in.
      store->RevokeAccount(entry.account.accid);
      LogLine(std::string("seed: ") + (stored->school ? "password changed for " : "the school takes over ") +
              entry.account.accid);
    }
  }
  for (const auto& l : seed["lessons"]) {
    Lesson lesson{GetString(l, "lesson_id"), GetInt64(l, "room_id"), GetString(l, "name")};
    const std::string teacher = Lower(GetString(l, "teacher"));
    if (lesson.lesson_id.empty() || lesson.room_id <= 0 || teacher.empty()) {
      throw std::runtime_error("seed lesson needs lesson_id, room_id and teacher");
    }
    store->AddLesson(lesson);
    std::vector<std::string> members = {teacher};
    store->AddLessonMember(lesson.lesson_id, teacher, "teacher");
    for (const auto& s : l["students"]) {
      if (!s.isString()) continue;
      members.push_back(Lower(s.asString()));
      store->AddLessonMember(lesson.lesson_id, members.back(), "student");
    }
    for (const std::string& member : members) {
      const auto account = store->FindAccount(member);
      // What remains is either a name with no account, which is only logged, or an account that is
      // not the school's, which is revoked too.
      if (account && account->school) continue;
      LogLine("seed: lesson " + lesson.lesson_id + " names " + member +
              ", whom the seed's accounts do not name: that member cannot sign in to it");
      // Somebody registered the name before the lesson named it: whatever
      // the lesson gives that name (its room, say) is not for them.
      if (account) store->RevokeAccount(member);
    }
    Room room;
    room.id = lesson.room_id;
    room.name = lesson.name;
    room.creator = teacher;
    room.lesson_id = lesson.lesson_id;
    store->AddRoom(room);
    // A room under this id that belongs to another lesson keeps its creator.
    if (auto existing = store->FindRoom(room.id); existing && existing->lesson_id == lesson.lesson_id &&
                                                  existing->creator != teacher) {
      existing->creator = teacher;  // the lesson's teacher changed
      store->SaveRoom(*existing);
    }
    // Room managers of the lesson's chat room (students the school named).
    for (const auto& m : l["managers"]) {
      if (!m.isString()) continue;
      const std::string manager = Lower(m.asString());
      // The teacher is passed over, and somebody who is already a manager is not written again.
      // This loop only adds managers: a name taken out of the list keeps its role.
      if (manager != teacher && store->MemberRole(room.id, manager) != RoomRole::kManager) {
        store->SetMemberRole(room.id, manager, RoomRole::kManager);
      }
    }
  }
  // Saved last, so that a run that throws midway leaves the earlier value and the next start does
  // not take this file as applied.
  if (!version.empty()) store->SetSetting("seed_applied", version);
  return result;
}

}  // namespace localcloud
