// The document manager against the local service: a PDF uploaded as the
// document list uploads it is transcoded, its pages download once each
// into "doc_trans\<id>\", the page check and the deletion follow the files,
// ids that are not plain names never reach a path, and a download whose
// page could not be stored is reported as a failure.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "base/util/unicode_conversion.h"
#include "localcloud/test/test_pdf.h"
#include "module/doc/doc_manager.h"
#include "module/rts/rts_callback.h"
#include "module/video/test/media_test_support.h"

namespace vel_comp {
namespace {

using localcloud::testing::Inbox;

// True for files and folders alike.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Every path below |folder|, recursively.
std::set<std::wstring> Listing(const std::wstring& folder) {
  // The folder must end in a backslash, because both the search pattern and the found names are
  // appended to it. A folder that cannot be searched gives an empty set, and the sorted set makes
  // two listings comparable whatever order the disk returns.
  std::set<std::wstring> paths;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return paths;
  do {
    const std::wstring name = data.cFileName;
    // Following these two entries would make the recursion run into the same folder or its parent
    // without end.
    if (name == L"." || name == L"..") continue;
    paths.insert(folder + name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      std::set<std::wstring> inner = Listing(folder + name + L"\\");
      paths.insert(inner.begin(), inner.end());
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return paths;
}

// The fixture's state is static, so the static helpers and the lambdas without captures can use
// it. It therefore outlives a single case, and TearDown has to reset what the next SetUp or
// TranscodedDoc must not inherit.
class DocManagerTest : public testing::Test {
 protected:
  // Each case signs in an account of its own, so that cases may run side
  // by side.
  void SetUp() override {
    // Both threads must run before the manager is used: its calls belong on the UI thread, and
    // page checks and deletions are posted to the misc thread.
    app_test::EnsureUiThread();
    media_test::EnsureMiscThread();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Picks the lesson by a part of the case's name, first match wins: the case with
    // "StoredNoPage" gets docmgr2, the one with "Plain" docmgr3, the one with "IsStoredForBoth"
    // docmgr4, and the download case falls through to docmgr1. Renaming a case can move it to
    // docmgr1, where it would share an account with the download case.
    const char* lesson = name.find("StoredNoPage") != std::string::npos      ? "docmgr2"
                         : name.find("Plain") != std::string::npos           ? "docmgr3"
                         : name.find("IsStoredForBoth") != std::string::npos ? "docmgr4"
                                                                             : "docmgr1";
    lesson_ = localcloud::testing::LessonOf(lesson);
    ASSERT_FALSE(lesson_.teacher.empty()) << "the test seed has no lesson " << lesson;
    inbox_.reset(new Inbox());
    account_ = media_test::InitBindingAndSignIn(lesson_);
    ASSERT_FALSE(account_.empty());
    // What start-up registers: transcoding notices go to the manager.
    vel::DocTrans::RegNotifyCb(&OnDocTransNotify);
    // The manager builds its paths from this session's account; without it GetDocFolder is empty
    // and no page path exists.
    app_test::RunOnUiThread([] { LoginSession::GetInstance()->SetLoginInfo(account_, "", ""); });
    user_dir_ = GetUserAppDataDir(account_);
    ASSERT_FALSE(user_dir_.empty());
    before_ = Listing(user_dir_);
  }
  void TearDown() override {
    // The manager lives as long as the process, so its observers would outlast the case and write
    // through their raw pointer into an inbox the next SetUp replaces. The closures change the
    // manager's maps, hence the UI thread.
    app_test::RunOnUiThread([] {
      for (auto& unregister : unregister_) unregister();
      unregister_.clear();
    });
    // SetUp may have stopped early; with an empty user_dir_ this would name a "doc_trans" folder
    // relative to the working directory.
    if (!user_dir_.empty()) app_test::RemoveFolder(user_dir_ + L"doc_trans\\");
    if (!pdf_path_.empty()) ::DeleteFileW(pdf_path_.c_str());
    if (!account_.empty()) media_test::SignOutAndCleanup();
    account_.clear();
    user_dir_.clear();
    pdf_path_.clear();
    // An empty id makes the next case in this process upload a document of its own, under its own
    // account.
    doc_ = vel::DocTransInfo();
  }

  // Uploads a three-page PDF once for the suite and waits for its pages.
  static vel::DocTransInfo TranscodedDoc() {
    // Later calls within the same case reuse the document.
    if (!doc_.id.empty()) return doc_;
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes running side by side from overwriting each other's PDF.
    pdf_path_ = std::wstring(temp) + std::to_wstring(::GetCurrentProcessId()) + L"-docmgr.pdf";
    app_test::WriteTextFile(pdf_path_, localcloud_test::MakeTestPdf(3));

    Inbox* inbox = inbox_.get();
    app_test::RunOnUiThread([inbox] {
      DocManager* manager = DocManager::GetInstance();
      // Registered before the upload starts, so no transcoding notice can be missed.
      unregister_.push_back(manager->RegDocTransNotify([inbox](int32_t code, const vel::DocTransInfo& info) {
        Json::Value e(Json::objectValue);
        e["kind"] = "notify";
        e["code"] = code;
        e["id"] = info.id;
        e["state"] = info.state;
        e["page_num"] = info.page_num;
        e["url_prefix"] = info.url_prefix;
        e["pic_type"] = info.pic_type;
        inbox->Add(e);
      }));
      EXPECT_FALSE(manager->AddUploadObserver("never-started", nullptr, nullptr));
      // The observer is added in the same UI-thread task that starts the upload. OnUploadProgress
      // ignores reports without an observer, and the first report is the one that ties the
      // document to the upload.
      const std::string upload = manager->UploadDoc("", vbase::UTF16ToUTF8(pdf_path_), "docmgr.pdf", 3);
      EXPECT_TRUE(manager->AddUploadObserver(
          upload,
          [inbox, upload](int32_t code, const vel::UploadMediaResult& result) {
            Json::Value e(Json::objectValue);
            e["kind"] = "uploaded";
            e["code"] = code;
            e["res_id"] = result.res_id;
            // The upload is forgotten once its result has been handed on.
            e["upload_known"] = !DocManager::GetInstance()->GetUploadIdByDocId(result.res_id).empty();
            inbox->Add(e);
          },
          [inbox, upload](int64_t done, int64_t, const vel::ProgressData& data) {
            Json::Value e(Json::objectValue);
            e["kind"] = "progress";
            e["done"] = Json::Int64(done);
            e["res_id"] = data.res_id;
            // True already in the first report, because OnUploadProgress stores the link before it
            // calls the observer.
            e["upload_by_doc"] = DocManager::GetInstance()->GetUploadIdByDocId(data.res_id) == upload;
            inbox->Add(e);
          }));
      inbox->Add(Json::Value(Json::objectValue));  // keeps indexes stable
      Json::Value u(Json::objectValue);
      u["kind"] = "upload_id";
      u["id"] = upload;
      inbox->Add(u);
    });
    const Json::Value uploaded = inbox_->WaitForKind("uploaded", 60000);
    EXPECT_EQ(uploaded["code"].asInt(), 200);
    const std::string id = uploaded["res_id"].asString();
    const Json::Value first = inbox_->WaitForKind("progress");
    EXPECT_EQ(first["done"].asInt64(), 0);
    EXPECT_EQ(first["res_id"].asString(), id);
    EXPECT_TRUE(first["upload_by_doc"].asBool()) << "the first report names the document";
    const std::string upload = inbox_->WaitForKind("upload_id")["id"].asString();
    // The "uploaded" event is added from inside OnUploadResult, before that method erases its
    // records. Checking in a later UI-thread task sees the state after the erasing.
    app_test::RunOnUiThread([&] {
      EXPECT_TRUE(DocManager::GetInstance()->GetUploadIdByDocId(id).empty());
      EXPECT_FALSE(DocManager::GetInstance()->AddUploadObserver(upload, nullptr, nullptr));
    });

    // Any state above 2 ends the wait, so a document that ends in a state other than 4 fails the
    // next check at once instead of using up the 120 seconds. DownloadPage accepts state 4 only.
    const Json::Value done = inbox_->WaitFor(
        [&](const Json::Value& e) { return e["kind"] == "notify" && e["id"] == id && e["state"].asInt() > 2; },
        120000);
    EXPECT_EQ(done["state"].asInt(), 4);
    // These five fields are the ones the manager reads for paths, checks and downloads.
    doc_.id = id;
    doc_.state = done["state"].asInt();
    doc_.page_num = done["page_num"].asInt();
    doc_.url_prefix = done["url_prefix"].asString();
    doc_.pic_type = done["pic_type"].asInt();
    return doc_;
  }

  // Runs the page check on the UI thread and waits for its answer.
  static bool CheckPages(const vel::DocTransInfo& info, int page) {
    // -1 means no answer yet, 0 absent and 1 present. The value is shared, so an answer that
    // arrives after the wait has given up still writes to live memory.
    auto answer = std::make_shared<int>(-1);
    app_test::RunOnUiThread([&] {
      DocManager::GetInstance()->CheckDocPagesDownloaded(info, 1, page,
                                                         [answer](bool present) { *answer = present; });
    });
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([answer] { return *answer >= 0; }));
    return *answer == 1;
  }

  static localcloud::testing::TestLesson lesson_;
  static std::string account_;
  static std::wstring user_dir_;
  static std::wstring pdf_path_;
  static std::set<std::wstring> before_;
  static vel::DocTransInfo doc_;
  static std::unique_ptr<Inbox> inbox_;
  static std::vector<DocManager::UnregisterCallback> unregister_;
};

localcloud::testing::TestLesson DocManagerTest::lesson_;
std::string DocManagerTest::account_;
std::wstring DocManagerTest::user_dir_;
std::wstring DocManagerTest::pdf_path_;
std::set<std::wstring> DocManagerTest::before_;
vel::DocTransInfo DocManagerTest::doc_;
std::unique_ptr<Inbox> DocManagerTest::inbox_;
std::vector<DocManager::UnregisterCallback> DocManagerTest::unregister_;

// Follows one document through its local life: no pages, four requests served by three transfers,
// a page answered from disk, a gap found by the check, and the deletion of the folder.
TEST_F(DocManagerTest, TranscodedPagesDownloadOnceEachIntoTheDocumentFolder) {
  const vel::DocTransInfo doc = TranscodedDoc();
  ASSERT_EQ(doc.page_num, 3);
  ASSERT_EQ(doc.pic_type, 11);
  // Nothing has created the document's folder yet, and a missing folder counts as missing pages.
  EXPECT_FALSE(CheckPages(doc, 0));

  // Pages 1 to 3, page 2 asked twice before it arrives.
  Inbox downloads;
  app_test::RunOnUiThread([&] {
    // All four requests are made in one UI-thread task, so the second one for page 2 finds the
    // first still pending and joins it.
    for (int page : {1, 2, 2, 3}) {
      const bool taken = DocManager::GetInstance()->DownloadPage(
          doc, page, 1,
          [&downloads, page](int32_t code, const std::string& path, const std::string& call_id,
                             const std::string&) {
            Json::Value e(Json::objectValue);
            e["kind"] = "page";
            e["page"] = page;
            e["code"] = code;
            e["path"] = path;
            e["call_id"] = call_id;
            downloads.Add(e);
          });
      EXPECT_TRUE(taken) << page;
    }
  });
  const std::vector<Json::Value> pages = downloads.WaitForCount("page", 4, 30000);
  ASSERT_EQ(pages.size(), 4u);
  std::vector<int> twice;
  for (const Json::Value& p : pages) {
    EXPECT_EQ(p["code"].asInt(), 200) << p["page"];
    // The loop variable refers to the element itself, so the pointer difference is its position in
    // the order of arrival.
    if (p["page"].asInt() == 2) twice.push_back(static_cast<int>(&p - &pages[0]));
  }
  // OnPageDownloaded posts the answers of one address in a single loop, so the two for page 2
  // arrive next to each other and carry the same path and call id.
  ASSERT_EQ(twice.size(), 2u);
  // One transfer served both waiters, in the order they asked.
  EXPECT_EQ(twice[1], twice[0] + 1);
  EXPECT_EQ(pages[twice[0]]["path"], pages[twice[1]]["path"]);
  EXPECT_EQ(pages[twice[0]]["call_id"], pages[twice[1]]["call_id"]);

  const std::wstring folder = user_dir_ + L"doc_trans\\" + vbase::UTF8ToUTF16(doc.id) + L"\\";
  for (int page = 1; page <= 3; ++page) {
    const std::string bytes = app_test::ReadTextFile(folder + L"1-" + std::to_wstring(page) + L".png");
    // The first four bytes of the PNG signature. The hex escape ends before "P", which is not a
    // hex digit.
    EXPECT_EQ(bytes.substr(0, 4), "\x89PNG") << page;
  }
  std::wstring path;
  app_test::RunOnUiThread([&] { path = DocManager::GetInstance()->GetPagePath(doc, 2, 1); });
  EXPECT_EQ(path, folder + L"1-2.png");

  // A page on disk is answered from disk, still asynchronously.
  auto answered = std::make_shared<std::string>();
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(DocManager::GetInstance()->DownloadPage(
        doc, 3, 1, [answered](int32_t code, const std::string& p, const std::string&, const std::string&) {
          *answered = std::to_string(code) + " " + p;
        }));
    // Still empty within the same task: the callback is posted, so it cannot run before this one
    // ends.
    EXPECT_TRUE(answered->empty());
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([answered] { return !answered->empty(); }));
  EXPECT_EQ(*answered, "200 " + vbase::UTF16ToUTF8(folder + L"1-3.png"));

  EXPECT_TRUE(CheckPages(doc, 0));
  ::DeleteFileW((folder + L"1-3.png").c_str());
  // Page 0 walks to the missing third file and fails, while the check for page 2 looks at
  // "1-2.png" alone.
  EXPECT_FALSE(CheckPages(doc, 0));
  EXPECT_TRUE(CheckPages(doc, 2));

  // Deletion removes the pages and the folder.
  app_test::RunOnUiThread([&] { DocManager::GetInstance()->DeleteDocLocalFiles(doc); });
  // The folder can go because only quality-1 pages were stored in it; a thumbnail such as
  // "3-1.png" would have kept it.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !Exists(folder); }));
}

// A page's picture and its thumbnail come from one address: asked at once
// (a row shows its thumbnail while the user asks for the pages), both are
// stored, each in its own file.
TEST_F(DocManagerTest, APageAskedForAtTwoQualitiesAtOnceIsStoredForBoth) {
  const vel::DocTransInfo doc = TranscodedDoc();
  std::wstring page_path, thumbnail_path;
  app_test::RunOnUiThread([&] {
    // Gives "1-1.png" and "3-1.png" and creates the folder, without which the copies could not be
    // stored.
    page_path = DocManager::GetInstance()->GetPagePath(doc, 1, 1);
    thumbnail_path = DocManager::GetInstance()->GetPagePath(doc, 1, 3);
  });
  ASSERT_NE(page_path, thumbnail_path);
  ::DeleteFileW(page_path.c_str());
  ::DeleteFileW(thumbnail_path.c_str());
  auto codes = std::make_shared<std::vector<int>>();
  app_test::RunOnUiThread([&] {
    // The thumbnail starts the transfer and the full page joins it in the same task, so one
    // fetched file has to be copied to two paths.
    for (int quality : {3, 1}) {
      EXPECT_TRUE(DocManager::GetInstance()->DownloadPage(
          doc, 1, quality,
          [codes](int32_t code, const std::string&, const std::string&, const std::string&) {
            codes->push_back(code);
          }));
    }
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([codes] { return codes->size() == 2; }));
  EXPECT_EQ(*codes, (std::vector<int>{200, 200}));
  for (const std::wstring& path : {page_path, thumbnail_path})
    EXPECT_EQ(app_test::ReadTextFile(path).substr(0, 4), "\x89PNG") << vbase::UTF16ToUTF8(path);
}

TEST_F(DocManagerTest, ADownloadThatStoredNoPageIsAFailure) {
  const vel::DocTransInfo doc = TranscodedDoc();
  // A folder where the page file belongs: the transfer succeeds, the copy cannot.
  std::wstring blocked;
  // Asking for the path also creates the document's folder, which CreateDirectoryW below needs as
  // an existing parent.
  app_test::RunOnUiThread([&] { blocked = DocManager::GetInstance()->GetPagePath(doc, 1, 1); });
  ASSERT_FALSE(blocked.empty());
  ::DeleteFileW(blocked.c_str());
  // A folder of that name does not count as a stored page, so DownloadPage still fetches, and
  // CopyFileW cannot replace a folder with a file.
  ASSERT_TRUE(::CreateDirectoryW(blocked.c_str(), nullptr));
  auto code = std::make_shared<int>(0);
  auto sdk_file = std::make_shared<std::string>();
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(DocManager::GetInstance()->DownloadPage(
        doc, 1, 1, [code, sdk_file](int32_t c, const std::string& path, const std::string&, const std::string&) {
          *code = c;
          *sdk_file = path;
        }));
  });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([code] { return *code != 0; }, 3000));
  // EXPECT_EQ takes its arguments by reference, which before C++17 would require a separate
  // definition of the constant; the cast passes a temporary instead.
  EXPECT_EQ(*code, static_cast<int>(DocManager::kPageNotStored));
  ::RemoveDirectoryW(blocked.c_str());
  if (!sdk_file->empty()) ::DeleteFileW(vbase::UTF8ToUTF16(*sdk_file).c_str());
}

TEST_F(DocManagerTest, IdsThatAreNotPlainNamesNeverReachAPath) {
  const vel::DocTransInfo doc = TranscodedDoc();
  // A folder next to "doc_trans" that a climbing id would name, with a page
  // the deletion would remove.
  const std::wstring bait = user_dir_ + L"docmgr_bait\\";
  // A folder left behind by an earlier run is accepted too.
  ASSERT_TRUE(::CreateDirectoryW(bait.c_str(), nullptr) || Exists(bait));
  // Quality 1, page 1 and the PNG type give exactly this name, so a deletion that reached the
  // folder would remove the file.
  ASSERT_TRUE(app_test::WriteTextFile(bait + L"1-1.png", "keep"));
  // Taken after the extra folder is in place, so the comparison at the end shows anything created
  // as well as anything removed.
  const std::set<std::wstring> listing_before = Listing(user_dir_);

  // Each entry breaks the rule in its own way: dots, either slash, a drive or stream colon, a
  // space, a percent sign, a trailing line break, 129 characters where 128 are allowed, and bytes
  // outside ASCII.
  const std::string hostile[] = {"..",          "..\\docmgr_bait", "../docmgr_bait", "a/b", "a\\b",
                                 "C:\\evil",    "x:y",             "a b",            ".", "%2e%2e",
                                 "ok\n",        std::string(129, 'a'), "\xE6\x96\x87"};
  for (const std::string& id : hostile) {
    // The other fields stay those of a finished three-page document, so only the id can be the
    // reason for a refusal.
    vel::DocTransInfo info = doc;
    info.id = id;
    app_test::RunOnUiThread([&] {
      DocManager* manager = DocManager::GetInstance();
      EXPECT_TRUE(manager->GetPagePath(info, 1, 1).empty()) << id;
      EXPECT_FALSE(manager->DownloadPage(info, 1, 1, nullptr)) << id;
      manager->DeleteDocLocalFiles(info);
    });
    EXPECT_FALSE(CheckPages(info, 1)) << id;
  }
  app_test::RunOnUiThread([] {});
  // Let the misc thread finish anything posted, then compare.
  EXPECT_FALSE(CheckPages(doc, 99));
  // Page checks and deletions share the misc thread, so the answered check above comes after the
  // deletions posted in the loop.
  EXPECT_EQ(Listing(user_dir_), listing_before);
  EXPECT_EQ(app_test::ReadTextFile(bait + L"1-1.png"), "keep");
  // This folder lies beside "doc_trans", which is all that TearDown removes.
  app_test::RemoveFolder(bait);

  // Plain names pass.
  for (const char* id : {"a", "A-9_z", "0123456789abcdef0123456789abcdef"})
    EXPECT_TRUE(DocManager::IsPlainDocId(id)) << id;

  // The picture type names the page file: JPEG, PNG, or none at all.
  struct Case {
    int32_t pic_type;
    std::wstring file;
  } cases[] = {{10, L"1-2.jpg"}, {11, L"1-2.png"}, {12, L""}};
  // Type 12 stands for any type without page files: GetPagePath returns an empty path for it,
  // although the id is plain and an account is signed in.
  for (const Case& c : cases) {
    vel::DocTransInfo info = doc;
    info.id = "picture_types";
    info.pic_type = c.pic_type;
    std::wstring path;
    app_test::RunOnUiThread([&] { path = DocManager::GetInstance()->GetPagePath(info, 2, 1); });
    const std::wstring folder = user_dir_ + L"doc_trans\\picture_types\\";
    EXPECT_EQ(path, c.file.empty() ? std::wstring() : folder + c.file) << c.pic_type;
  }
}

}  // namespace
}  // namespace vel_comp
