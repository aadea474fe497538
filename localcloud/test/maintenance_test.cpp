// Guessing passwords is slowed down per account and per address; what has
// expired or was abandoned (tokens, entry tickets, uploads) is forgotten.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "localcloud/service/file_store.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

class MaintenanceTest : public HubTest {
 protected:
  std::string Attempt(const std::string& user, const std::string& password, const std::string& address) {
    Json::Value body;
    body["class_lesson_id"] = "1001";
    body["username"] = user;
    body["password"] = password;
    Json::Value reply;
    ParseJson(api_->LessonLogin(app_key_, ToCompactJson(body), true, address).body, &reply);
    return reply["RST"].asBool() ? "ok" : reply["ERR"].asString();
  }
  // A sign-in on the link from `address`; the reply's code.
  int LinkAttempt(const std::string& user, const std::string& token, const std::string& address) {
    FakePeer peer;
    peer.address = address;
    Json::Value req = Req(op::kLogin);
    req["accid"] = user;
    req["token"] = token;
    req["app_key"] = app_key_;
    return Call(&peer, req)["code"].asInt();
  }
  int64_t Count(const char* table) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store_->handle(), (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &s, nullptr);
    sqlite3_step(s);
    const int64_t n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
  }
};

constexpr const char* kWrong = "Wrong account or password";
constexpr const char* kThrottled = "Too many sign-in attempts, please try again later";

TEST_F(MaintenanceTest, WrongPasswordsSlowDownSignInPerAccountAndPerAddress) {
  // Per account and address: five wrong passwords, then even the right one
  // waits there; the account's owner elsewhere does not.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Attempt("student01", "guess", "10.0.0.1"), kWrong);
  EXPECT_EQ(Attempt("student01", "velmora01", "10.0.0.1"), kThrottled);
  EXPECT_EQ(Attempt("student01", "velmora01", "10.0.0.2"), "ok");
  EXPECT_EQ(Attempt("student02", "velmora01", "10.0.0.1"), "ok");  // others are not held up
  now_ms_ += 60 * 1000;
  EXPECT_EQ(Attempt("student01", "velmora01", "10.0.0.1"), "ok");

  // Per account over many addresses: beyond twenty failures an address that
  // failed for the account waits; one that did not is still checked.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Attempt("student02", "guess", "10.0.1." + std::to_string(i)), kWrong);
  EXPECT_EQ(Attempt("student02", "velmora01", "10.0.1.3"), kThrottled);
  EXPECT_EQ(Attempt("student02", "velmora01", "10.0.2.1"), "ok");

  // Per address: many accounts tried from one place (unknown ones count too).
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Attempt("ghost" + std::to_string(i), "guess", "10.0.0.9"), kWrong);
  EXPECT_EQ(Attempt("student03", "velmora01", "10.0.0.9"), kThrottled);
  EXPECT_EQ(Attempt("student03", "velmora01", "10.0.0.8"), "ok");
}

TEST_F(MaintenanceTest, TheLinkSignInCountsFailuresWithTheLessonLogin) {
  const std::string token = LessonLogin("student01", "velmora01", "1001")["TOKEN"].asString();
  const std::string other = LessonLogin("student02", "velmora01", "1001")["TOKEN"].asString();
  // Wrong tokens on the link hold up the account at both doors.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LinkAttempt("student01", "guess" + std::to_string(i), "10.0.0.1"), code::kWrongCredentials);
  EXPECT_EQ(LinkAttempt("student01", token, "10.0.0.1"), code::kTooFrequent);
  EXPECT_EQ(Attempt("student01", "velmora01", "10.0.0.1"), kThrottled);
  EXPECT_EQ(LinkAttempt("student01", token, "10.0.0.2"), 200);  // from elsewhere the owner is let in
  EXPECT_EQ(LinkAttempt("student02", other, "10.0.0.1"), 200);  // others are not held up
  now_ms_ += 60 * 1000;
  EXPECT_EQ(LinkAttempt("student01", token, "10.0.0.1"), 200);

  // Per address, failures at either door add up.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Attempt("ghost" + std::to_string(i), "guess", "10.0.0.9"), kWrong);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(LinkAttempt("ghost" + std::to_string(i), "guess", "10.0.0.9"), code::kWrongCredentials);
  EXPECT_EQ(LinkAttempt("student02", other, "10.0.0.9"), code::kTooFrequent);
  EXPECT_EQ(Attempt("student03", "velmora01", "10.0.0.9"), kThrottled);
  EXPECT_EQ(LinkAttempt("student02", other, "10.0.0.8"), 200);
}

TEST_F(MaintenanceTest, ExpiredTokensAndTicketsArePruned) {
  auto client = SignIn("student01");
  Json::Value enter;
  enter["op"] = op::kChatroomRequestEnter;
  enter["room_id"] = 10001;
  ASSERT_EQ(Call(client.get(), enter)["code"].asInt(), 200);
  ASSERT_EQ(Count("tokens"), 1);
  ASSERT_EQ(Count("entry_tickets"), 1);
  hub_->Prune();
  EXPECT_EQ(Count("tokens"), 1);
  EXPECT_EQ(Count("entry_tickets"), 1);

  now_ms_ += 13LL * 3600 * 1000;  // the token (twelve hours) has expired, the ticket (a day) not
  LessonLogin("student02", "velmora01", "1001");
  hub_->Prune();
  EXPECT_EQ(Count("tokens"), 1);  // student02's is younger
  EXPECT_EQ(Count("entry_tickets"), 1);
  now_ms_ += 12LL * 3600 * 1000;
  hub_->Prune();
  EXPECT_EQ(Count("tokens"), 0);
  EXPECT_EQ(Count("entry_tickets"), 0);
}

TEST_F(MaintenanceTest, AbandonedUploadsAreDropped) {
  const std::filesystem::path root = dir_ / "files";
  std::filesystem::create_directories(root);
  const std::filesystem::path orphan = root / "0123456789abcdef0123456789abcdef.part";
  const std::filesystem::path kept = root / "notes.part";
  std::ofstream(orphan) << "left by an earlier run";
  std::ofstream(kept) << "not the store's";
  FileStore files(root.string());
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_TRUE(std::filesystem::exists(kept));

  const std::string id = files.Begin("student01", "a.txt", 10, now_ms_);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(files.Append("student01", id, 0, "12345"), FileStore::Result::kOk);
  files.PruneAbandoned(now_ms_ + 60 * 1000);
  EXPECT_TRUE(std::filesystem::exists(root / (id + ".part")));
  files.PruneAbandoned(now_ms_ + 31 * 60 * 1000);
  EXPECT_FALSE(std::filesystem::exists(root / (id + ".part")));
  EXPECT_EQ(files.Append("student01", id, 5, "67890"), FileStore::Result::kNotFound);
}

// The md5 grows with each chunk as it arrives: finishing an upload, however
// large, reads nothing back on the hub's thread (here the part on disk is
// changed behind the store's back, and the md5 is still that of what came).
TEST_F(MaintenanceTest, TheMd5OfAnUploadIsWorkedOutAsItsChunksArrive) {
  const std::filesystem::path root = dir_ / "files";
  FileStore files(root.string());
  const std::string id = files.Begin("student01", "a.txt", 6, now_ms_);
  ASSERT_EQ(files.Append("student01", id, 0, "abc"), FileStore::Result::kOk);
  ASSERT_EQ(files.Append("student01", id, 3, "def"), FileStore::Result::kOk);
  std::ofstream(root / (id + ".part"), std::ios::binary | std::ios::trunc) << "zzzzzz";
  StoredFile stored;
  files.Finish("student01", id, [&](FileStore::Result result, const StoredFile& file) {
    EXPECT_EQ(result, FileStore::Result::kOk);
    stored = file;
  });
  EXPECT_EQ(stored.md5, "e80b5017098950fc58aad83c8c14978e");  // md5("abcdef")
}

}  // namespace
}  // namespace localcloud::testing
