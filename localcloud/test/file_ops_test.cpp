// The file store through the hub and over HTTP: chunked uploads with their
// md5, reads by URL, and ids or names from outside that never become paths.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include <asio.hpp>
#include <httplib.h>

#include "localcloud/service/background_queue.h"
#include "localcloud/service/file_ops.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/web_server.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;

// Keeps the data of replies that carry some, by request number.
class BlobPeer : public FakePeer {
 public:
  void Send(std::shared_ptr<const std::string> frame) override {
    // A fresh reader for each call works because the hub passes one whole frame at a time.
    FrameReader reader;
    reader.Feed(frame->data(), frame->size());
    Frame f;
    if (reader.Next(&f) == FrameReader::Result::kFrame && f.kind == FrameKind::kJsonWithBlob) {
      // "re" repeats the number of the request being answered, which lets Read pick out its own
      // data later.
      blobs[f.json["re"].asInt64()] = f.blob;
    }
    // Passed on so that the base class still records the reply; the helpers below look for it in
    // received.
    FakePeer::Send(frame);
  }
  std::map<int64_t, std::string> blobs;
};

// Puts a file store behind the hub and wraps each transfer step in a helper that returns the hub's
// JSON reply. The helpers judge nothing themselves, so the same ones serve for uploads that
// succeed and for those that must be refused.
class FileOpsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    files_ = std::make_unique<FileStore>((dir_ / "files").string());
    // Dropped first, as it was built on the pointer of the hub replaced on the next line.
    api_.reset();
    hub_ = std::make_unique<Hub>(store_.get(), HubConfig{app_key_, "127.0.0.1:1", [this] { return now_ms_; },
                                                         files_.get(), "http://127.0.0.1:9"});
    api_ = std::make_unique<WebApi>(hub_.get());
  }
  void TearDown() override {
    // The API goes before the hub it points at, and the hub before the file store.
    api_.reset();
    hub_.reset();
    files_.reset();
    HubTest::TearDown();
  }

  std::unique_ptr<BlobPeer> SignInBlob(const std::string& user) {
    // Two steps: the web login hands out the account id and token, and the hub's login op then
    // binds them to this peer.
    const Json::Value login = LessonLogin(user, "velmora01", "1001");
    auto peer = std::make_unique<BlobPeer>();
    Json::Value req;
    req["op"] = op::kLogin;
    req["app_key"] = app_key_;
    req["accid"] = login["ACCID"];
    req["token"] = login["TOKEN"];
    EXPECT_EQ(Call(peer.get(), req)["code"].asInt(), 200);
    return peer;
  }
  Json::Value Begin(FakePeer* peer, const std::string& name, int64_t size) {
    Json::Value req;
    req["op"] = op::kVosUploadBegin;
    req["name"] = name;
    req["size"] = Json::Int64(size);
    return Call(peer, req);
  }
  Json::Value Chunk(FakePeer* peer, const std::string& id, int64_t offset, const std::string& data, bool blob = true) {
    Json::Value req;
    req["op"] = op::kVosUploadChunk;
    req["upload_id"] = id;
    req["offset"] = Json::Int64(offset);
    req["sn"] = ++sn_;
    Frame frame;
    // With blob false the frame is marked as plain JSON, which is how a test sends a chunk that
    // carries no data.
    frame.kind = blob ? FrameKind::kJsonWithBlob : FrameKind::kJson;
    frame.json = req;
    frame.blob = data;
    hub_->OnFrame(peer, frame);
    // The hub answers a chunk before OnFrame returns, so the last frame received is its reply.
    return peer->received.back();
  }
  Json::Value End(FakePeer* peer, const std::string& id) {
    Json::Value req;
    req["op"] = op::kVosUploadEnd;
    req["upload_id"] = id;
    return Call(peer, req);
  }
  Json::Value Read(BlobPeer* peer, const std::string& url, int64_t offset, int64_t length, std::string* data) {
    Json::Value req;
    req["op"] = op::kVosRead;
    req["url"] = url;
    req["offset"] = Json::Int64(offset);
    req["length"] = Json::Int64(length);
    // After the call sn_ is the number of this request, the key under which the peer kept the
    // data. A refused read carries none, and the map's operator[] then yields an empty string, so
    // *data never keeps bytes from an earlier read.
    const Json::Value reply = Call(peer, req);
    *data = peer->blobs[sn_];
    return reply;
  }

  std::unique_ptr<FileStore> files_;
};

TEST_F(FileOpsTest, UploadInChunksThenReadBackOverTheLinkAndHttp) {
  auto a = SignInBlob("student01");
  std::string content;
  // Multiplying by 7 and cutting to a byte runs through all 256 values, zero bytes included: i =
  // 37 gives 259, stored as 3. Any step that treated the data as text would show.
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i * 7);
  const Json::Value begin = Begin(a.get(), "照片 1.png", static_cast<int64_t>(content.size()));
  ASSERT_EQ(begin["code"].asInt(), 200);
  const std::string id = begin["upload_id"].asString();
  // Three chunks, at offsets 0, 1000 and 2000.
  for (size_t at = 0; at < content.size(); at += 1000) {
    ASSERT_EQ(Chunk(a.get(), id, static_cast<int64_t>(at), content.substr(at, 1000))["code"].asInt(), 200);
  }
  const Json::Value end = End(a.get(), id);
  ASSERT_EQ(end["code"].asInt(), 200);
  // The md5 in the reply is checked against one worked out from the file on disk, not from the
  // bytes sent.
  EXPECT_EQ(end["md5"].asString(), Md5HexOfFile(files_->PathOf(FileOps::IdFromUrl(end["url"].asString()))));
  EXPECT_EQ(end["md5"].asString().size(), 32u);
  EXPECT_EQ(end["size"].asInt64(), 3000);
  const std::string url = end["url"].asString();
  EXPECT_EQ(url.rfind("http://127.0.0.1:9/vos/", 0), 0u) << url;

  // Another account reads it by its URL, in pieces.
  auto b = SignInBlob("student02");
  std::string got, piece;
  while (got.size() < content.size()) {
    // Reads of 1024 do not line up with the chunks of 1000: the pieces are 1024, 1024 and 952
    // bytes.
    const Json::Value r = Read(b.get(), url, static_cast<int64_t>(got.size()), 1024, &piece);
    ASSERT_EQ(r["code"].asInt(), 200);
    // An empty piece would leave the offset where it is and keep the loop going for ever.
    ASSERT_FALSE(piece.empty());
    got += piece;
  }
  EXPECT_EQ(got, content);

  asio::io_context io(1);
  WebServer web(&io, api_.get(), 0, files_.get());
  // Port 0 lets the system choose a free port, which the server then reports.
  httplib::Client http("127.0.0.1", web.port());
  // The URL names the address from the hub's config, not this server's, so only its path is used.
  const std::string path = url.substr(url.find("/vos/"));
  auto res = http.Get(path);
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, content);
  // Parent folders written plainly and percent-encoded, an id of the right length that is not hex,
  // a well-formed id nobody stored, and a real id with an ending added: all must look like a
  // missing file.
  for (const std::string& bad : std::vector<std::string>{"/vos/../localcloud.db", "/vos/%2e%2e/db.sqlite", "/vos/" + std::string(32, 'g'),
                                "/vos/" + std::string(32, 'a'), "/vos/" + FileOps::IdFromUrl(url) + ".json"}) {
    auto r = http.Get(bad);
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->status, 404) << bad;
  }
  web.Stop();
}

TEST_F(FileOpsTest, MalformedTransfersAreRefused) {
  auto a = SignInBlob("student01");
  auto b = SignInBlob("student02");
  // Sizes are checked when the upload is announced: a negative one, one byte over the limit and,
  // below, a number sent as a string.
  EXPECT_EQ(Begin(a.get(), "x", -1)["code"].asInt(), 414);
  EXPECT_EQ(Begin(a.get(), "x", FileStore::kMaxFileBytes + 1)["code"].asInt(), 414);
  Json::Value no_size;
  no_size["op"] = op::kVosUploadBegin;
  no_size["size"] = "12";
  EXPECT_EQ(Call(a.get(), no_size)["code"].asInt(), 414);

  // A name with folders in it is not refused; it is cut down to its last part, as the reply to the
  // end shows.
  const std::string id = Begin(a.get(), "../../escape.txt", 4)["upload_id"].asString();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Chunk(a.get(), id, 1, "ab")["code"].asInt(), 414);         // not where the last chunk ended
  EXPECT_EQ(Chunk(b.get(), id, 0, "ab")["code"].asInt(), 404);         // not the other account's upload
  EXPECT_EQ(Chunk(a.get(), id, 0, "ab", false)["code"].asInt(), 414);  // no data
  EXPECT_EQ(Chunk(a.get(), id, 0, "abcdef")["code"].asInt(), 414);     // more than announced
  EXPECT_EQ(Chunk(a.get(), "../" + id, 0, "ab")["code"].asInt(), 404);
  // Offset 0 is still the right one: none of the refused chunks above moved the upload forward.
  ASSERT_EQ(Chunk(a.get(), id, 0, "ab")["code"].asInt(), 200);
  // Ending too early is refused but does not drop the upload, so the missing bytes can still
  // follow at offset 2.
  EXPECT_EQ(End(a.get(), id)["code"].asInt(), 414);  // two bytes missing
  EXPECT_EQ(End(b.get(), id)["code"].asInt(), 404);
  ASSERT_EQ(Chunk(a.get(), id, 2, "cd")["code"].asInt(), 200);
  const Json::Value end = End(a.get(), id);
  ASSERT_EQ(end["code"].asInt(), 200);
  EXPECT_EQ(end["name"].asString(), "escape.txt");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escape.txt"));
  EXPECT_EQ(End(a.get(), id)["code"].asInt(), 404);  // once only

  std::string data;
  for (const std::string& url : std::vector<std::string>{"http://127.0.0.1:9/vos/../db.sqlite", "http://127.0.0.1:9/vos/" + std::string(32, 'a'),
                                "../../etc/passwd", ""}) {
    EXPECT_EQ(Read(b.get(), url, 0, 10, &data)["code"].asInt(), 404) << url;
  }
  // The file has four bytes, so offset 99 lies past its end; a length of zero is refused with the
  // same code.
  EXPECT_EQ(Read(b.get(), end["url"].asString(), 99, 10, &data)["code"].asInt(), 414);
  EXPECT_EQ(Read(b.get(), end["url"].asString(), 0, 0, &data)["code"].asInt(), 414);

  // This peer never logged in, so the request is turned down before its content matters.
  FakePeer stranger;
  EXPECT_EQ(Begin(&stranger, "x", 1)["code"].asInt(), 1001);
}

// A student who fills the school's disk: each account keeps at most its
// quota, uploads under way counted in full; a refusal says why and leaves
// what was stored before.
using HostileNetworkUploadTest = FileOpsTest;

TEST_F(HostileNetworkUploadTest, UploadsBeyondTheAccountsQuotaAreRefusedAndKeepWhatWasStored) {
  constexpr int64_t kMiB = 1024 * 1024;
  // The numbers below: 1.5 MiB under way plus 1 MiB makes 2.5 and is refused, while 0.5 MiB more
  // fills the 2 MiB exactly and is let in.
  files_->SetQuota(2 * kMiB);
  auto a = SignInBlob("student01");
  const std::string content(3 * kMiB / 2, 'x');
  const int64_t size = static_cast<int64_t>(content.size());
  const std::string id = Begin(a.get(), "first.bin", size)["upload_id"].asString();
  ASSERT_FALSE(id.empty());
  // An upload under way already counts.
  const Json::Value early = Begin(a.get(), "second.bin", kMiB);
  EXPECT_EQ(early["code"].asInt(), code::kOverQuota);
  EXPECT_EQ(early["reason"].asString(), "upload quota exceeded: 1.5 MiB of 2 MiB in use, the file needs 1 MiB");
  // Three chunks of half a MiB each.
  for (int64_t at = 0; at < size; at += kMiB / 2) {
    ASSERT_EQ(Chunk(a.get(), id, at, content.substr(at, kMiB / 2))["code"].asInt(), 200);
  }
  const Json::Value stored = End(a.get(), id);
  ASSERT_EQ(stored["code"].asInt(), 200);

  // Once stored, the file takes the place of its own reservation: usage stays at 1.5 MiB rather
  // than counting it twice.
  EXPECT_EQ(Begin(a.get(), "second.bin", kMiB)["code"].asInt(), code::kOverQuota);
  EXPECT_EQ(files_->UsedBy("student01"), size);
  std::string data;
  // The last ten bytes, which would be missing had the refused uploads cut the stored file short.
  ASSERT_EQ(Read(a.get(), stored["url"].asString(), size - 10, 10, &data)["code"].asInt(), 200);
  EXPECT_EQ(data, content.substr(size - 10));
  EXPECT_EQ(Md5HexOfFile(files_->PathOf(FileOps::IdFromUrl(stored["url"].asString()))), stored["md5"].asString());
  // Another account has a quota of its own, and a fresh store counts what
  // the folder holds.
  auto b = SignInBlob("student02");
  EXPECT_EQ(Begin(b.get(), "theirs.bin", kMiB)["code"].asInt(), 200);
  EXPECT_EQ(FileStore((dir_ / "files").string()).UsedBy("student01"), size);
  // What fits still goes in.
  EXPECT_EQ(Begin(a.get(), "small.bin", kMiB / 2)["code"].asInt(), 200);
}

TEST(FileStoreNames, AreCleanedOfFoldersAndReservedCharacters) {
  struct Case { std::string in, out; };
  // Both kinds of slash part folders, on any platform. Leading dots go, so ".." has nothing left
  // and becomes "file"; the newline and the angle brackets are dropped, while letters beyond ASCII
  // stay.
  for (const auto& c : std::vector<Case>{{"a.txt", "a.txt"}, {"../../x", "x"}, {"..\\..\\y.doc", "y.doc"},
                                         {"", "file"}, {"..", "file"}, {"a\nb<c>.png", "abc.png"},
                                         {"C:\\dir\\文档.pdf", "文档.pdf"}, {".hidden", "hidden"}}) {
    EXPECT_EQ(FileStore::CleanName(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace localcloud::testing

namespace localcloud::testing {
namespace {

// With a hasher, the md5 is worked out off the hub's thread: the hub serves
// other requests meanwhile and answers the upload's end once it is known,
// unless its link has gone by then.
TEST_F(FileOpsTest, UploadsAreHashedOffTheHubsThread) {
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> to_hub;  // what the hasher hands back to the hub's thread
  auto hasher = std::make_unique<BackgroundQueue>();
  // The second argument is called from the hasher's thread, so it only queues the finished work
  // under the lock; the test thread later runs it in the hub's place.
  files_->UseHasher(hasher.get(), [&](std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    to_hub.push_back(std::move(task));
    posted.notify_one();
  });
  auto next_for_hub = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(posted.wait_for(lock, std::chrono::seconds(20), [&] { return !to_hub.empty(); }));
    // If the wait timed out, a task that does nothing is returned: the EXPECT has already marked
    // the failure, and calling an empty std::function would throw.
    auto task = to_hub.empty() ? std::function<void()>([] {}) : std::move(to_hub.front());
    if (!to_hub.empty()) to_hub.erase(to_hub.begin());
    return task;
  };
  // Returns the request's number, since the reply comes later and can only be told by its "re".
  auto end_without_waiting = [&](FakePeer* peer, const std::string& id) {
    Frame frame;
    frame.json["op"] = op::kVosUploadEnd;
    frame.json["upload_id"] = id;
    frame.json["sn"] = ++sn_;
    hub_->OnFrame(peer, frame);
    return sn_;
  };

  auto a = SignInBlob("student01");
  const std::string content(3 * 1024 * 1024, 'v');
  const std::string id = Begin(a.get(), "big.bin", static_cast<int64_t>(content.size()))["upload_id"].asString();
  for (size_t at = 0; at < content.size(); at += FileStore::kMaxChunkBytes) {
    ASSERT_EQ(Chunk(a.get(), id, static_cast<int64_t>(at), content.substr(at, FileStore::kMaxChunkBytes))["code"].asInt(), 200);
  }
  const int64_t end_sn = end_without_waiting(a.get(), id);
  // The last frame is still the answer to the final chunk.
  EXPECT_NE(a->received.back()["re"].asInt64(), end_sn);  // no answer yet
  Json::Value ping;
  ping["op"] = op::kPing;
  EXPECT_EQ(Call(a.get(), ping)["code"].asInt(), 200);  // the hub serves on meanwhile
  // The task runs here, on the test thread, after next_for_hub has released the lock; only now is
  // the reply sent.
  next_for_hub()();
  const Json::Value end = a->received.back();
  ASSERT_EQ(end["re"].asInt64(), end_sn);
  EXPECT_EQ(end["code"].asInt(), 200);
  EXPECT_EQ(end["md5"].asString(), Md5HexOfFile(files_->PathOf(FileOps::IdFromUrl(end["url"].asString()))));

  // A link that goes before its answer is ready gets none, and nothing breaks.
  auto b = SignInBlob("student02");
  const std::string other = Begin(b.get(), "small.bin", 5)["upload_id"].asString();
  ASSERT_EQ(Chunk(b.get(), other, 0, "12345")["code"].asInt(), 200);
  end_without_waiting(b.get(), other);
  // Counted before the link closes. The peer object itself outlives the close, so a late answer
  // would show up as one more frame.
  const size_t seen = b->received.size();
  hub_->OnClosed(b.get());
  next_for_hub()();
  EXPECT_EQ(b->received.size(), seen);
  // Ends the hasher while the mutex and the queue its callback refers to still exist.
  hasher.reset();
}

}  // namespace
}  // namespace localcloud::testing
