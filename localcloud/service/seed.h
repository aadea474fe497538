// Loads the seed file into the store at start-up: accounts, lessons with
// their teacher and students, and each lesson's chat room. What already
// exists is left alone, so a restart keeps changes made while running.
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
