// Loads the seed file into the store at start-up: accounts, lessons with
// their teacher and students, and each lesson's chat room. The seed is the
// school's word: an account it names is created, or made the school's with
// the seed's password and nick (an account somebody registered under that
// name first loses its password and its tokens; one whose seed password
// changed keeps no token either); a lesson's members get the roles it names.
// Rooms' other state and what members changed while running stay.
//
// Passwords are checked against the stored hashes only when the seed file
// changed since it was last applied (hashing is slow on purpose), on all
// processors at once.
//
// {
//   "app_key": "<32 hex digits>",
//   "app_secret": "<hex>",       (optional: without it the server API is off)
//   "accounts": [{"accid": "teacher01", "password": "...", "nick": "..."}],
//   "lessons": [{"lesson_id": "1001", "room_id": 10001, "name": "...",
//                "teacher": "teacher01", "students": ["student01"],
//                "managers": ["student01"]}]     (managers: optional)
// }
#pragma once

#include <string>

#include "localcloud/service/store.h"

namespace localcloud {

struct SeedResult {
  std::string app_key;
  std::string app_secret;
};

// Throws std::runtime_error with a readable reason when the file is unusable.
SeedResult ApplySeedFile(const std::string& path, Store* store);

}  // namespace localcloud
