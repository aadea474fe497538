// Document transcoding through the hub: a PDF uploaded for transcoding
// becomes page images in the file store, reported as states 2 then 4; a
// broken file ends in the failure state; presentations without LibreOffice
// end in state 5; lists page by 30; only the owner deletes.
#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "localcloud/protocol/doc_pages.h"
#include "localcloud/service/doc_transcoder.h"
#include "localcloud/service/file_store.h"
#include "localcloud/test/hub_fixture.h"
#include "localcloud/test/test_pdf.h"

namespace localcloud::testing {
namespace {

using namespace protocol;
namespace dop = protocol::doctrans::op;
namespace dt = protocol::doctrans;

// Drives document transcoding through a real hub, with conversion on the transcoder's own thread.
// A test announces a document, uploads its bytes to the file store and hands the URL over. The
// finished conversion is not applied at once: it is posted to a queue, and the test thread plays
// the hub's thread by running one task at a time, after which the owner's last notice tells the
// outcome. The last two tests drive the transcoder without a hub. This helper gives lowercase hex,
// the form in which page images are looked up in the store.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static const char* kHex = "0123456789abcdef";
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

class DocTransOpsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    files_ = std::make_unique<FileStore>((dir_ / "files").string());
    // The API was built on the hub's raw pointer, so it goes before that hub is replaced below.
    api_.reset();
    HubConfig config{app_key_, "127.0.0.1:1", [this] { return now_ms_; }, files_.get(), "http://127.0.0.1:9"};
    config.data_dir = dir_.string();
    // Called from the conversion's thread, so it may only queue the task under the lock. Running
    // it here would touch the hub from a second thread while the test is using it.
    config.post_to_hub = [this](std::function<void()> task) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(task));
      }
      cv_.notify_all();
    };
    hub_ = std::make_unique<Hub>(store_.get(), config);
    api_ = std::make_unique<WebApi>(hub_.get());
  }
  void TearDown() override {
    // Reverse order of SetUp: the API points at the hub, and the hub points at the file store.
    api_.reset();
    hub_.reset();  // stops the transcoder before the queue goes
    files_.reset();
    HubTest::TearDown();
  }

  // Runs the next piece of work a conversion posted to the hub's thread.
  bool RunPosted() {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate covers a task posted before the wait began as well as spurious wakeups.
      // After 60 seconds the result is false, so a stuck conversion fails the test instead of
      // hanging it.
      if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return !posted_.empty(); })) return false;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    // Runs with the lock released: a task that posts another one would otherwise block on the same
    // mutex.
    task();
    return true;
  }

  // Uploads bytes through the file store; the URL.
  std::string Upload(FakePeer* peer, const std::string& name, const std::string& data) {
    Json::Value begin;
    begin["op"] = op::kVosUploadBegin;
    begin["name"] = name;
    begin["size"] = Json::Int64(data.size());
    const std::string id = Call(peer, begin)["upload_id"].asString();
    // All the data goes as a single chunk at offset 0, so this helper is meant for small files.
    Json::Value chunk;
    chunk["op"] = op::kVosUploadChunk;
    chunk["upload_id"] = id;
    chunk["offset"] = 0;
    chunk["sn"] = ++sn_;
    // The bytes travel beside the JSON in the same frame, so the frame is built by hand and takes
    // its own request number from sn_.
    Frame frame;
    frame.kind = FrameKind::kJsonWithBlob;
    frame.json = chunk;
    frame.blob = data;
    hub_->OnFrame(peer, frame);
    Json::Value end;
    end["op"] = op::kVosUploadEnd;
    end["upload_id"] = id;
    return Call(peer, end)["url"].asString();
  }

  // Announces, uploads and hands over a document; its id.
  std::string Transcode(FakePeer* peer, const std::string& name, int source_type, const std::string& data) {
    Json::Value begin;
    begin["name"] = name;
    begin["source_type"] = source_type;
    begin["pic_type"] = kPicTypePng;
    begin["size"] = Json::Int64(data.size());
    // The id handed out here ties the steps together: the upload knows nothing of the document
    // until kUploaded names both the id and the URL. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    const Json::Value begun = Op(peer, dop::kBegin, begin);
    EXPECT_EQ(begun["code"].asInt(), 200);
    Json::Value uploaded;
    uploaded["id"] = begun["id"];
    uploaded["url"] = Upload(peer, name, data);
    EXPECT_EQ(Op(peer, dop::kUploaded, uploaded)["code"].asInt(), 200);
    return begun["id"].asString();
  }

  // Keeps only the notices of one document, so tests can index them as its state history: [0] is
  // the start of converting, [1] the end.
  std::vector<Json::Value> Notices(const FakePeer& peer, const std::string& id) {
    std::vector<Json::Value> out;
    for (const auto& ev : peer.Events(dt::ev::kNotify)) {
      if (ev["info"]["id"].asString() == id) out.push_back(ev);
    }
    return out;
  }

  // Owned here; the hub's config holds only a raw pointer to it.
  std::unique_ptr<FileStore> files_;
  // Guards posted_, which the conversion's thread fills and the test thread drains.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> posted_;
};

TEST_F(DocTransOpsTest, PdfBecomesPageImagesThatReadBackByUrl) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  // In these tests source type 3 goes with PDF files and 2 with .pptx files.
  const std::string id = Transcode(teacher.get(), "lesson.pdf", 3, localcloud_test::MakeTestPdf(3));
  // The first notice is sent while kUploaded is handled, so it is there before any posted task
  // runs. The second one can only come from RunPosted.
  ASSERT_EQ(Notices(*teacher, id).size(), 1u);
  EXPECT_EQ(Notices(*teacher, id)[0]["info"]["state"].asInt(), dt::kStateConverting);
  ASSERT_TRUE(RunPosted());

  const auto notices = Notices(*teacher, id);
  ASSERT_EQ(notices.size(), 2u);
  const Json::Value info = notices[1]["info"];
  EXPECT_EQ(notices[1]["code"].asInt(), 200);
  ASSERT_EQ(info["state"].asInt(), dt::kStateDone);
  EXPECT_EQ(info["page_num"].asInt(), 3);
  EXPECT_EQ(info["name"].asString(), "lesson.pdf");
  EXPECT_EQ(info["upload_status"].asInt(), dt::kUploaded);
  EXPECT_EQ(info["url_prefix"].asString(), "http://127.0.0.1:9/vos/doc/" + id);
  // One entry serves the whole document, though it has three pages.
  ASSERT_EQ(info["pic_info"].size(), 1u);
  EXPECT_GT(info["pic_info"][0]["width"].asInt(), info["pic_info"][0]["height"].asInt());  // 400 x 300 pages
  EXPECT_TRUE(student->Events(dt::ev::kNotify).empty());  // only the owner hears

  // Every page reads back by its URL, over the link, as a PNG; a member of
  // the class reads the document too.
  std::set<std::string> md5s;
  for (int page = 1; page <= 3; ++page) {
    // A page's file id is the MD5 of its page key, so anyone who knows the document id, the
    // picture type and the page number can work out the URL without asking for a list.
    const std::string url = "http://127.0.0.1:9/vos/" + Md5Hex(DocPageKey(id, 1, page, kPicTypePng)) + "/" +
                            DocPageName(1, page, kPicTypePng);
    Json::Value read;
    read["url"] = url;
    read["offset"] = 0;
    read["length"] = 1 << 20;
    const Json::Value reply = Op(student.get(), op::kVosRead, read);
    ASSERT_EQ(reply["code"].asInt(), 200) << url;
    // Collected in a set, where equal pages would collapse into one entry; three entries at the
    // end prove that no page was rendered twice.
    md5s.insert(reply["md5"].asString());
    const auto file = files_->Describe(FileOps::IdFromUrl(url));
    ASSERT_TRUE(file);
    std::string head;
    ASSERT_TRUE(files_->Read(file->id, 0, 8, &head));
    // The eight bytes of the PNG signature. None of them is zero, so comparing with a plain
    // literal covers them all.
    EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  }
  EXPECT_EQ(md5s.size(), 3u) << "three different pages";
  Json::Value get;
  get["id"] = id;
  EXPECT_EQ(Op(student.get(), dop::kGetInfo, get)["info"]["page_num"].asInt(), 3);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "doc_work" / id)) << "the work folder is cleaned up";
}

TEST_F(DocTransOpsTest, BrokenFileEndsInTheFailureState) {
  auto teacher = SignIn("teacher01");
  // The upload itself is accepted with 200, as Transcode expects; that the content is unusable
  // only comes out in the conversion, and so in the second notice.
  const std::string id = Transcode(teacher.get(), "broken.pdf", 3, "%PDF-1.4\nthis is not a document\n");
  ASSERT_TRUE(RunPosted());
  const auto notices = Notices(*teacher, id);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1]["info"]["state"].asInt(), dt::kStateFailed);
  EXPECT_EQ(notices[1]["info"]["page_num"].asInt(), 0);
  EXPECT_EQ(notices[1]["info"]["url_prefix"].asString(), "");
}

// Points PATH at an empty folder for its life: the programs looked up on it
// are not there.
class EmptyPath {
 public:
  explicit EmptyPath(const std::filesystem::path& folder) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    // Copied before setenv below, which may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    std::filesystem::create_directories(folder);
    ::setenv("PATH", folder.c_str(), 1);
  }
  // An unset PATH and an empty one are different states, so had_ decides between restoring the old
  // value and removing the variable.
  ~EmptyPath() {
    if (had_)
      ::setenv("PATH", old_.c_str(), 1);
    else
      ::unsetenv("PATH");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(DocTransOpsTest, PresentationWithoutLibreOfficeIsUnsupported) {
  // The setup installs LibreOffice: the transcoder is kept from finding it.
  EmptyPath no_programs(dir_ / "empty_bin");
  // Checks the precondition first: were the program still found, the state below would say nothing
  // about a missing LibreOffice.
  ASSERT_EQ("", DocTranscoder::FindProgram("soffice"));
  auto teacher = SignIn("teacher01");
  const std::string id = Transcode(teacher.get(), "slides.pptx", 2, "PK\x03\x04 not really a presentation");
  ASSERT_TRUE(RunPosted());
  // The change of PATH holds for the whole process, the conversion's thread included, and
  // no_programs lives until the test ends, so it covers the conversion.
  EXPECT_EQ(Notices(*teacher, id).back()["info"]["state"].asInt(), dt::kStateUnsupported);
}

TEST_F(DocTransOpsTest, PowerPointSlidesBecomePageImages) {
#ifndef VELCLOUD_TEST_SLIDES
  GTEST_SKIP() << "LibreOffice is not installed here (tools/setup.sh installs it)";
#else
  std::ifstream in(VELCLOUD_TEST_SLIDES, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string pptx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(pptx.empty()) << VELCLOUD_TEST_SLIDES;
  auto teacher = SignIn("teacher01");
  const std::string id = Transcode(teacher.get(), "lesson.pptx", 2, pptx);
  ASSERT_TRUE(RunPosted());
  const auto notices = Notices(*teacher, id);
  ASSERT_EQ(notices.size(), 2u);
  const Json::Value info = notices[1]["info"];
  ASSERT_EQ(info["state"].asInt(), dt::kStateDone) << info.toStyledString();
  EXPECT_EQ(info["page_num"].asInt(), 3);
  EXPECT_GT(info["pic_info"][0]["width"].asInt(), info["pic_info"][0]["height"].asInt());  // 4:3 slides
  std::set<std::string> md5s;
  for (int page = 1; page <= 3; ++page) {
    // Looks the page up in the store directly by its id, without a read through the hub.
    const auto file = files_->Describe(Md5Hex(DocPageKey(id, 1, page, kPicTypePng)));
    ASSERT_TRUE(file) << "page " << page;
    md5s.insert(file->md5);
  }
  EXPECT_EQ(md5s.size(), 3u) << "three different slides";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "doc_work" / id)) << "the work folder is cleaned up";
#endif
}

TEST_F(DocTransOpsTest, ListsPageByThirtyNewestFirstAndOnlyTheOwnerDeletes) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  std::vector<std::string> ids;
  // One more than a page holds, so the second page has exactly one entry.
  for (int i = 0; i < 31; ++i) {
    Json::Value begin;
    begin["name"] = "doc" + std::to_string(i) + ".pdf";
    begin["source_type"] = 3;
    ids.push_back(Op(teacher.get(), dop::kBegin, begin)["id"].asString());
  }
  Json::Value list;
  list["id"] = "";
  list["limit"] = 100;  // never more than a page
  const Json::Value first = Op(teacher.get(), dop::kList, list);
  // The count is of all the owner's documents, not of the entries returned: 31 against 30.
  EXPECT_EQ(first["count"].asInt(), 31);
  ASSERT_EQ(first["infos"].size(), 30u);
  EXPECT_EQ(first["infos"][0]["id"].asString(), ids[30]);
  // The last id of a page is the cursor for the next. Newest first, the page runs from ids[30]
  // down to ids[1], so what follows it is ids[0] alone.
  list["id"] = first["infos"][29]["id"];
  const Json::Value second = Op(teacher.get(), dop::kList, list);
  ASSERT_EQ(second["infos"].size(), 1u);
  EXPECT_EQ(second["infos"][0]["id"].asString(), ids[0]);
  EXPECT_EQ(Op(student.get(), dop::kList, Json::Value(Json::objectValue))["count"].asInt(), 0);

  Json::Value del;
  del["id"] = ids[5];
  // The refused delete must leave the document in place: the owner's delete right after still
  // finds it.
  EXPECT_EQ(Op(student.get(), dop::kDelete, del)["code"].asInt(), 403);
  const Json::Value deleted = Op(teacher.get(), dop::kDelete, del);
  EXPECT_EQ(deleted["code"].asInt(), 200);
  EXPECT_EQ(deleted["info"]["id"].asString(), ids[5]);
  // The same request serves here, since both operations need only the id.
  EXPECT_EQ(Op(teacher.get(), dop::kGetInfo, del)["code"].asInt(), 404);
  EXPECT_EQ(Op(teacher.get(), dop::kList, Json::Value(Json::objectValue))["count"].asInt(), 30);

  // Somebody else's upload never becomes one's document.
  Json::Value uploaded;
  uploaded["id"] = ids[6];
  uploaded["url"] = Upload(student.get(), "x.pdf", localcloud_test::MakeTestPdf(1));
  // The document is the teacher's but the file is the student's, so the hub answers as if the file
  // did not exist.
  EXPECT_EQ(Op(teacher.get(), dop::kUploaded, uploaded)["code"].asInt(), 404);
}

TEST(DocTranscoderTest, PagesComeInTheAskedPictureType) {
  // The process id keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("doc-transcoder-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string pdf = (dir / "in.pdf").string();
  { std::ofstream(pdf, std::ios::binary) << localcloud_test::MakeTestPdf(2); }
  struct Case {
    int pic_type;
    const char* magic;
  };
  for (const Case& c : {Case{kPicTypeJpeg, "\xff\xd8"}, Case{kPicTypePng, "\x89P"}}) {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<DocTranscoder::Result> result;
    DocTranscoder::Options options;
    options.work_root = (dir / "work").string();
    options.page_size_px = 200;
    DocTranscoder transcoder(options);  // stopped (its thread joined) before the above go
    DocTranscoder::Job job;
    job.doc_id = std::string(32, 'a');
    job.source_path = pdf;
    job.source_type = 3;
    job.pic_type = c.pic_type;
    // Runs on the transcoder's thread, so the result is written under the mutex the test waits
    // with.
    job.done = [&](const DocTranscoder::Result& r) {
      std::lock_guard<std::mutex> lock(mutex);
      result = r;
      cv.notify_all();
    };
    transcoder.Submit(job);
    // Declared after the transcoder, so the lock is released before the transcoder's destructor
    // joins a thread that may want it.
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return result.has_value(); }));
    ASSERT_EQ(result->outcome, DocTranscoder::Outcome::kDone) << result->why;
    ASSERT_EQ(result->pages.size(), 2u);
    for (const auto& page : result->pages) {
      std::ifstream in(page.path, std::ios::binary);
      std::string head(2, '\0');
      in.read(&head[0], 2);
      EXPECT_EQ(head, std::string(c.magic, 2)) << page.path;
      EXPECT_EQ(page.width, 200);  // 400 x 300 pages, the longer side scaled to 200
      // The shorter side keeps the proportion: 300 * 200 / 400 = 150.
      EXPECT_EQ(page.height, 150);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(DocTranscoderTest, ConverterPastItsTimeOutIsKilled) {
  EXPECT_EQ(DocTranscoder::RunProcess({"sleep", "30"}, "", 200), -1);  // "sleep" itself would end with 0
  // A program that ends in time gives its own exit code; -1 stands both for one that was killed
  // and for one that could not be started.
  EXPECT_EQ(DocTranscoder::RunProcess({"true"}, "", 10000), 0);
  EXPECT_EQ(DocTranscoder::RunProcess({"/no/such/program"}, "", 10000), -1);
}

}  // namespace
}  // namespace localcloud::testing
