// The document list window and its rows with the product's skins, against
// the local service as a lesson's teacher: a PDF uploaded from the window
// shows upload and transcoding progress in its row, then the download
// buttons; its pages download and "use" hands the document to the owner
// (the classroom, here a test owner); delete removes the local pages and
// the service's record; a cancelled upload never comes back, also when it
// is cancelled before the service has named it; retries, failed pages and
// the list's paging follow the window's rules. A screenshot of each
// language goes to the build folder. Each case runs in a program of its
// own, so each starts the toolkit with its own language.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/login_test_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/chatroom/doc_form.h"
#include "gui/chatroom/doc_item.h"
#include "gui/chatroom/transcode_animation_player.h"
#include "localcloud/test/test_pdf.h"
#include "module/doc/doc_manager.h"
#include "module/rts/rts_callback.h"
#include "module/video/test/media_test_support.h"
#include "sdk/doc_trans.h"
#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/control/label.h"
#include "ui/control/progress.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_chatroom {
namespace {

// ---- file checks and the transcoding curve (no window) ----------------------

struct FileCase {
  const wchar_t* name;
  const char* content;  // null: the file is not made
  bool accepted;
  int source_type;
};

TEST(DocFileCheckTest, AcceptsOnlyExistingNonEmptyDocumentsOfKnownTypes) {
  app_test::TempFolder folder;
  const FileCase cases[] = {
      {L"lesson.PDF", "%PDF-1.4", true, 3},  {L"slides.ppt", "x", true, 1},
      {L"slides.PpTx", "x", true, 2},        {L"notes.docx", "x", false, 0},
      {L"empty.pptx", "", false, 0},         {L"missing.pdf", nullptr, false, 0},
      {L"no_extension", "x", false, 0},      {L"archive.pdf.zip", "x", false, 0},
  };
  for (const FileCase& c : cases) {
    const std::wstring path = folder.path() + c.name;
    if (c.content) {
      ASSERT_TRUE(app_test::WriteTextFile(path, c.content));
    }
    std::string utf8_path, name;
    int type = -1;
    EXPECT_EQ(c.accepted, CheckDocFile(path, &utf8_path, &name, &type)) << vbase::UTF16ToUTF8(c.name);
    if (!c.accepted) continue;
    EXPECT_EQ(c.source_type, type);
    EXPECT_EQ(vbase::UTF16ToUTF8(c.name), name);
    EXPECT_EQ(vbase::UTF16ToUTF8(path), utf8_path);
  }
  EXPECT_EQ(0, GetDocSourceType(L".PDF"));  // the caller lower-cases
  EXPECT_EQ(0, GetDocSourceType(L""));
}

// The creeping run covers half of the rest every 30 s; the finish is linear.
TEST(TranscodeAnimationPlayerTest, CreepsTowardsTheEndAndFinishesLinearly) {
  struct Case {
    bool linear;
    int start, end, total_ms;
    double elapsed_ms;
    int expected;
  };
  const Case cases[] = {
      {false, 0, 10000, 3600000, 0, 0},
      {false, 0, 10000, 3600000, 10000, 2064},    // 20.6 % after 10 s
      {false, 0, 10000, 3600000, 30000, 5000},    // half after 30 s
      {false, 0, 10000, 3600000, 199000, 9900},   // about 99 % after 199 s
      {true, 2064, 10000, 1000, 500, 6032},
      {true, 0, 10000, 1000, 1000, 10000},
  };
  for (const Case& c : cases) {
    TranscodeAnimationPlayer player;
    player.SetLinear(c.linear);
    player.SetStartValue(c.start);
    player.SetEndValue(c.end);
    player.SetTotalMillSeconds(c.total_ms);
    player.SetElapsedMillSeconds(c.elapsed_ms);
    EXPECT_NEAR(c.expected, player.GetCurrentValue(), 3) << c.elapsed_ms;
  }
  TranscodeAnimationPlayer player;
  player.SetLinear(true);
  player.SetEndValue(5);
  player.ResetValues();
  EXPECT_FALSE(player.IsLinear());
  EXPECT_EQ(0, player.GetEndValue());
  EXPECT_EQ(-1, player.GetTotalMillSeconds());
}

// ---- the window against the service ------------------------------------------

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Text(const wchar_t* id) { return ui::MutiLanSupport::GetInstance()->GetStringById(id); }

// Asks from the test's thread until |done| holds (at most ~30 s).
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    ::Sleep(100);
  }
  return false;
}

class DocFormTest : public ::testing::Test {
 protected:
  static void StartAndSignIn(bool english) {
    app_test::EnsureUiThread();
    app_test::RunOnUiThread([english] {
      ui::GlobalResources::SetLanguagePath(app_test::ProgramFolder() +
                                           (english ? L"lang\\en_US\\" : L"lang\\zh_CN\\"));
    });
    app_test::UseProgramSkins(english);
    media_test::EnsureMiscThread();
    const localcloud::testing::TestLesson lesson = localcloud::testing::LessonOf("doclist");
    ASSERT_FALSE(lesson.teacher.empty()) << "the test seed has no lesson doclist";
    account_ = media_test::InitBindingAndSignIn(lesson);
    ASSERT_FALSE(account_.empty());
    app_test::RunOnUiThread([] {
      LoginSession::GetInstance()->SetLoginInfo(account_, "", "");
      vel::DocTrans::RegNotifyCb(&vel_comp::OnDocTransNotify);
    });
    user_dir_ = GetUserAppDataDir(account_);
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    pdf_path_ = std::wstring(temp) + std::to_wstring(::GetCurrentProcessId()) + L"-doclist.pdf";
    ASSERT_TRUE(app_test::WriteTextFile(pdf_path_, localcloud_test::MakeTestPdf(3)));
  }

  void TearDown() override {
    app_test::RunOnUiThread([this] {
      for (const auto& unregister : unregister_) unregister();
      unregister_.clear();
      if (form_ && vel_comp::WindowsManager::GetInstance()->GetWindow(DocForm::kClassName, DocForm::kClassName) == form_)
        ::DestroyWindow(form_->GetHWND());
    });
    app_test::FlushUiThread();
    if (!user_dir_.empty()) app_test::RemoveFolder(user_dir_ + L"doc_trans\\");
    if (!pdf_path_.empty()) ::DeleteFileW(pdf_path_.c_str());
    if (!account_.empty()) media_test::SignOutAndCleanup();
  }

  // Opens the window as the classroom does and waits for its first list.
  void OpenForm() {
    auto lists = std::make_shared<int>(0);
    app_test::RunOnUiThread([this, lists] {
      unregister_.push_back(vel_comp::DocManager::GetInstance()->RegDocInfoList(
          [lists](int32_t, const std::list<vel::DocTransInfo>&) { ++*lists; }));
      form_ = vel_comp::WindowsManager::ShowOrActivate<DocForm>(DocForm::kClassName);
    });
    ASSERT_NE(nullptr, form_);
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([lists] { return *lists > 0; }));
    app_test::FlushUiThread();
  }

  // Uploads the test PDF as the file dialog's choice; returns its row.
  DocItem* Upload() {
    DocItem* row = nullptr;
    app_test::RunOnUiThread([&] {
      const int before = form_->list_docs()->GetCount();
      form_->OnFileChosen(true, pdf_path_);
      EXPECT_EQ(before + 1, form_->list_docs()->GetCount());
      row = dynamic_cast<DocItem*>(form_->list_docs()->GetItemAt(0));
    });
    return row;
  }

  template <typename T>
  T* Find(DocItem* row, const wchar_t* name) {
    return dynamic_cast<T*>(form_->FindSubControl(row, name));
  }
  int TabOf(DocItem* row, const wchar_t* name) {
    int item = -1;
    app_test::RunOnUiThread([&] { item = Find<ui::TabBox>(row, name)->GetCurSel(); });
    return item;
  }
  // Waits until the row shows the given download-controls item.
  bool WaitForDownloadTab(DocItem* row, int item) {
    return app_test::WaitOnUiThreadUntil(
        [&] {
          return Find<ui::TabBox>(row, L"tab_switch")->GetCurSel() == 0 &&
                 Find<ui::TabBox>(row, L"tab_download_controls")->GetCurSel() == item;
        },
        6000);
  }
  void Click(DocItem* row, const wchar_t* name) {
    app_test::RunOnUiThread(
        [&] { ASSERT_TRUE(app_test::ClickOnUiThread(form_, Find<ui::Control>(row, name))); });
  }

  // Every document name of the account.
  static std::set<std::string> ServiceNames() {
    auto names = std::make_shared<std::set<std::string>>();
    auto done = std::make_shared<bool>(false);
    app_test::RunOnUiThread([names, done] {
      vel::DocTrans::GetInfoList("", "", [names, done](int32_t, int32_t, const std::list<vel::DocTransInfo>& infos) {
        for (const auto& info : infos) names->insert(info.name);
        *done = true;
      });
    });
    app_test::WaitOnUiThreadUntil([done] { return *done; });
    return *names;
  }

  static std::string account_;
  static std::wstring user_dir_;
  static std::wstring pdf_path_;
  DocForm* form_ = nullptr;
  std::vector<std::function<void()>> unregister_;
};

std::string DocFormTest::account_;
std::wstring DocFormTest::user_dir_;
std::wstring DocFormTest::pdf_path_;

struct LanguageCase {
  bool english;
  const wchar_t* screenshot;
  const char* name;
};

class DocFormFlowTest : public DocFormTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(DocFormFlowTest, UploadShowsProgressThenDownloadsAndHandsTheDocumentToTheOwner) {
  StartAndSignIn(GetParam().english);
  OpenForm();
  // The test owner stands for the classroom, which shows the chosen page.
  auto chosen = std::make_shared<std::vector<vel::DocTransInfo>>();
  app_test::RunOnUiThread([this, chosen] {
    unregister_.push_back(vel_comp::DocManager::GetInstance()->RegSelectDoc(
        [chosen](const vel::DocTransInfo& info) { chosen->push_back(info); }));
  });

  DocItem* row = Upload();
  ASSERT_NE(nullptr, row);
  // Every text the row shows on its way, read between the UI thread's tasks.
  std::vector<std::wstring> texts;
  int upload_bar = 0;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        const std::wstring text = Find<ui::Label>(row, L"upload_prog_tip")->GetText();
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        upload_bar = std::max(upload_bar, static_cast<int>(Find<ui::Progress>(row, L"prog_upload")->GetValue()));
        return Find<ui::TabBox>(row, L"tab_switch")->GetCurSel() == 0;
      },
      6000));
  // A small file uploads within one look, so its percentages are checked
  // with reports of known sizes below; here the bar shows it was done.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(Text(L"STRID_DOC_PREPARE_UPLOAD"), texts[0]);
  bool transcoding = false;
  const std::wstring transcoding_prefix = Text(L"STRID_DOC_TRANSCODING_PROGRESS").substr(0, 3);
  for (const std::wstring& text : texts)
    transcoding |= text.find(transcoding_prefix) == 0 && text.find(L'%') != std::wstring::npos;
  EXPECT_EQ(100, upload_bar);
  EXPECT_TRUE(transcoding) << "no transcoding percentage shown";
  EXPECT_TRUE(transcoding) << "no transcoding percentage shown";
  EXPECT_EQ(L"100.0%", texts.back().substr(texts.back().size() - 6)) << "the finish reaches the end";

  // Transcoded: the pages are not here yet, so the row offers the download.
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
  vel::DocTransInfo doc;
  app_test::RunOnUiThread([&] { doc = row->doc(); });
  EXPECT_EQ(4, doc.state);
  EXPECT_EQ(3, doc.page_num);
  EXPECT_EQ("doclist.pdf", doc.name.substr(doc.name.size() - 11));

  // A row whose upload is not running shows the failure and its retry.
  app_test::RunOnUiThread([&] {
    DocItem* failed = form_->AddUploadItem("no-such-upload", "C:\\missing.pdf", "missing.pdf", 3);
    EXPECT_EQ(1, Find<ui::TabBox>(failed, L"tab_upload_controls")->GetCurSel());
    EXPECT_EQ(Text(L"STRID_DOC_UPLOAD_FAILED"), Find<ui::Label>(failed, L"upload_error_tip")->GetText());
    // And one uploaded, converting, for the picture.
    DocItem* converting = form_->AddUploadItem("no-such-upload", "C:\\slides.pptx", "slides.pptx", 2);
    vel::ProgressData report;
    converting->OnUploadProgress(600, 1000, report);
    converting->OnUploadResult(200, vel::UploadMediaResult{"", "not-a-document"});
    EXPECT_EQ(0, Find<ui::TabBox>(converting, L"tab_upload_controls")->GetCurSel());
  });
  const HWND hwnd = form_->GetHWND();
  app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
  app_test::FlushUiThread();
  app_test::Pixels pixels = app_test::CaptureClient(hwnd);
  ASSERT_GT(pixels.width, 0);
  app_test::SavePng(pixels, app_test::ProgramFolder() + GetParam().screenshot);
  app_test::RunOnUiThread([&] {
    form_->list_docs()->RemoveAt(0);
    form_->list_docs()->RemoveAt(0);
  });

  Click(row, L"btn_download");
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadUse));
  const std::wstring folder = vel_comp::DocManager::GetDocFolder(doc.id);
  for (int page = 1; page <= 3; ++page)
    EXPECT_TRUE(Exists(folder + L"1-" + std::to_wstring(page) + L".png")) << page;
  // The thumbnail is page 1 at its own quality.
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Exists(folder + L"3-1.png"); }));

  Click(row, L"btn_download_use");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([hwnd] { return !::IsWindow(hwnd); }));
  form_ = nullptr;
  ASSERT_EQ(1u, chosen->size());
  EXPECT_EQ(doc.id, (*chosen)[0].id);
  EXPECT_EQ(3, (*chosen)[0].page_num);
  EXPECT_EQ(4, (*chosen)[0].state);
  EXPECT_FALSE((*chosen)[0].url_prefix.empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, DocFormFlowTest,
                         ::testing::Values(LanguageCase{false, L"doc_form_zh.png", "Chinese"},
                                           LanguageCase{true, L"doc_form_en.png", "English"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

// The row's answers to upload reports and results, from reports of known
// sizes: the texts, the bars, the tabs and the document id they give.
TEST_F(DocFormTest, RowFollowsUploadReportsAndResults) {
  StartAndSignIn(false);
  OpenForm();
  struct Step {
    const char* what;  // "progress", "result" or "notify"
    int64_t done;      // bytes, or the code
    const char* res_id;
    int upload_tab;
    const wchar_t* text_id;  // the expected text's id
    const wchar_t* shown;    // or the exact text
    int upload_bar;          // -1: not checked
    bool upload_bar_visible;
    const char* doc_id;
  };
  const Step steps[] = {
      {"progress", 0, "", 0, nullptr, L"\x4E0A\x4F20\x4E2D" L"0%", -1, true, ""},
      {"progress", 0, "res-1", 0, nullptr, L"\x4E0A\x4F20\x4E2D" L"0%", -1, true, "res-1"},
      {"progress", 250, "res-1", 0, nullptr, L"\x4E0A\x4F20\x4E2D" L"25.0%", 25, true, "res-1"},
      {"progress", 1000, "res-1", 0, nullptr, L"\x4E0A\x4F20\x4E2D" L"100.0%", 100, true, "res-1"},
      {"result", 200, "", 1, L"STRID_DOC_UPLOAD_FAILED", nullptr, 0, false, "res-1"},
      {"result", 0, "", 1, L"STRID_DOC_UPLOAD_FAILED", nullptr, 0, false, "res-1"},
      {"result", 416, "", 1, L"STRID_DOC_UPLOAD_FAILED", nullptr, 0, false, "res-1"},
      {"result", 200, "res-2", 0, L"STRID_DOC_TRANSCODING", nullptr, -1, true, "res-2"},
      {"notify", 414, "res-2", 1, L"STRID_DOC_TRANSCODE_FAILED", nullptr, 0, false, "res-2"},
  };
  app_test::RunOnUiThread([&] {
    DocItem* row = form_->AddUploadItem("no-such-upload", "C:\\missing.pdf", "missing.pdf", 3);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(row, form_->list_docs()->GetItemAt(0)) << "a new upload's row goes on top";
    for (const Step& step : steps) {
      const std::string what = step.what;
      if (what == "progress") {
        vel::ProgressData data;
        data.res_id = step.res_id;
        row->OnUploadProgress(step.done, 1000, data);
      } else if (what == "result") {
        vel::UploadMediaResult result;
        result.res_id = step.res_id;
        row->OnUploadResult(static_cast<int32_t>(step.done), result);
      } else {
        vel::DocTransInfo info;
        info.id = step.res_id;
        row->OnTransNotify(static_cast<int32_t>(step.done), info);
      }
      SCOPED_TRACE(std::string(step.what) + " " + std::to_string(step.done));
      EXPECT_EQ(step.upload_tab, Find<ui::TabBox>(row, L"tab_upload_controls")->GetCurSel());
      const wchar_t* label = step.upload_tab == 0 ? L"upload_prog_tip" : L"upload_error_tip";
      EXPECT_EQ(step.text_id ? Text(step.text_id) : std::wstring(step.shown),
                Find<ui::Label>(row, label)->GetText());
      if (step.upload_bar >= 0) {
        EXPECT_EQ(step.upload_bar, static_cast<int>(Find<ui::Progress>(row, L"prog_upload")->GetValue()));
      }
      EXPECT_EQ(step.upload_bar_visible, Find<ui::Progress>(row, L"prog_upload")->IsVisible());
      EXPECT_EQ(step.doc_id, row->GetDocId());
    }
    // A report without a size changes nothing.
    row->OnUploadProgress(0, 0, vel::ProgressData());
    EXPECT_EQ(Text(L"STRID_DOC_TRANSCODE_FAILED"), Find<ui::Label>(row, L"upload_error_tip")->GetText());
    form_->list_docs()->Remove(row);
  });
}

// 45 documents arrive as 30 and then 15: scrolling to the end asks for the
// next page once, and nothing more once every document has its row.
TEST_F(DocFormTest, ScrollingToTheEndAsksForTheNextPageOnce) {
  StartAndSignIn(false);
  OpenForm();
  auto page = [](int first, int count) {
    std::list<vel::DocTransInfo> docs;
    for (int i = first; i < first + count; ++i) {
      vel::DocTransInfo info;
      info.id = "listed-" + std::to_string(i);
      info.name = "listed-" + std::to_string(i) + ".pdf";
      info.state = 4;
      docs.push_back(info);
    }
    return docs;
  };
  app_test::RunOnUiThread([&] {
    form_->list_docs()->RemoveAll();
    form_->OnDocInfoList(45, page(1, 30));
    EXPECT_EQ(30, form_->list_docs()->GetCount());
    EXPECT_EQ("listed-30", dynamic_cast<DocItem*>(form_->list_docs()->GetItemAt(29))->GetDocId());
  });
  // Everything below runs in one task, before the service's answer.
  auto scroll_to_end = [this] {
    ui::ListBox* list = form_->list_docs();
    list->SetPos(list->GetPos());  // lays the new rows out
    list->SetScrollPos(SIZE{0, list->GetScrollRange().cy});
  };
  app_test::WaitOnUiThreadUntil([&] { return form_->list_docs()->GetScrollRange().cy > 0; });
  app_test::RunOnUiThread([&] {
    ASSERT_GT(form_->list_docs()->GetScrollRange().cy, 0);
    EXPECT_FALSE(form_->list_loading());
    scroll_to_end();
    EXPECT_TRUE(form_->list_loading()) << "the end of the list asks for more";
    form_->OnDocInfoList(45, page(31, 15));
    EXPECT_EQ(45, form_->list_docs()->GetCount());
    EXPECT_FALSE(form_->list_loading());
    form_->list_docs()->SetScrollPos(SIZE{0, 0});
    scroll_to_end();
    EXPECT_FALSE(form_->list_loading()) << "every document has its row";
  });
}

// A page that cannot be fetched offers the retry and keeps the pages that
// came; a document whose pages are all here offers "use" at once; one
// without pages stays at the download button, which then starts nothing.
TEST_F(DocFormTest, DownloadStatesFollowThePagesOnDisk) {
  StartAndSignIn(false);
  OpenForm();
  DocItem* row = Upload();
  ASSERT_NE(nullptr, row);
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
  vel::DocTransInfo doc;
  app_test::RunOnUiThread([&] { doc = row->doc(); });
  const std::wstring folder = vel_comp::DocManager::GetDocFolder(doc.id);
  const HWND hwnd = form_->GetHWND();

  // The service has three pages: a fourth fails.
  vel::DocTransInfo four_pages = doc;
  four_pages.page_num = 4;
  app_test::RunOnUiThread([&] { row->SetDocInfo(four_pages, ""); });
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
  app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
  Click(row, L"btn_download");
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadRetry));
  // The pages are fetched side by side: the fourth's refusal can come back
  // before the others, which still land.
  for (int page = 1; page <= 3; ++page) {
    const std::wstring path = folder + L"1-" + std::to_wstring(page) + L".png";
    EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Exists(path); })) << page;
  }
  EXPECT_FALSE(Exists(folder + L"1-4.png"));

  // Listed again with its true pages, all on disk: "use" without a download.
  app_test::RunOnUiThread([&] { row->SetDocInfo(doc, ""); });
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadUse));

  vel::DocTransInfo no_pages = doc;
  no_pages.page_num = 0;
  app_test::RunOnUiThread([&] { row->SetDocInfo(no_pages, ""); });
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
  app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
  Click(row, L"btn_download");
  app_test::FlushUiThread();
  EXPECT_EQ(DocItem::kDownloadButton, TabOf(row, L"tab_download_controls"));
}

TEST_F(DocFormTest, DeleteRemovesThePagesAndTheServicesRecord) {
  StartAndSignIn(false);
  OpenForm();
  DocItem* row = Upload();
  ASSERT_NE(nullptr, row);
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
  Click(row, L"btn_download");
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadUse));
  std::string id;
  app_test::RunOnUiThread([&] { id = row->GetDocId(); });
  const std::wstring folder = vel_comp::DocManager::GetDocFolder(id);
  ASSERT_TRUE(Exists(folder + L"1-3.png"));
  ASSERT_EQ(200, media_test::DocServiceCode(id));

  // The question first; "取消" keeps everything.
  auto find_box = [this] {
    ui::Window* box = nullptr;
    for (HWND hwnd : app_test::FindUiThreadWindows(MsgBox::kClassName)) {
      if (::GetWindow(hwnd, GW_OWNER) == form_->GetHWND())
        box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    return box;
  };
  for (const wchar_t* answer : {L"btn_no", L"btn_yes"}) {
    Click(row, L"btn_delete");
    ui::Window* box = nullptr;
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return (box = find_box()) != nullptr; }));
    const HWND box_hwnd = box->GetHWND();
    app_test::RunOnUiThread([&] {
      EXPECT_EQ(Text(L"STRID_DOC_DELETE_CONFIRM"),
                dynamic_cast<ui::Label*>(box->FindControl(L"content"))->GetText());
    });
    app_test::WaitOnUiThreadUntil([box_hwnd] { return !::GetUpdateRect(box_hwnd, nullptr, FALSE); });
    app_test::RunOnUiThread([&] { ASSERT_TRUE(app_test::ClickOnUiThread(box, box->FindControl(answer))); });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([box_hwnd] { return !::IsWindow(box_hwnd); }));
    app_test::FlushUiThread();
    if (std::wstring(answer) == L"btn_no") {
      int rows = 0;
      app_test::RunOnUiThread([&] { rows = form_->list_docs()->GetItemIndex(row); });
      EXPECT_GE(rows, 0) << "a refused deletion keeps the row";
    }
  }
  app_test::RunOnUiThread([&] {
    for (int i = 0; i < form_->list_docs()->GetCount(); ++i)
      EXPECT_NE(id, dynamic_cast<DocItem*>(form_->list_docs()->GetItemAt(i))->GetDocId());
  });
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !Exists(folder + L"1-1.png"); }));
  EXPECT_FALSE(Exists(folder + L"1-3.png"));
  EXPECT_TRUE(Eventually([&] { return media_test::DocServiceCode(id) != 200; }));
}

// "btn_upload" opens the open-file dialog with the documents' filter; the
// file chosen there is uploaded in a new row on top.
TEST_F(DocFormTest, UploadButtonUploadsTheFileChosenInTheDialog) {
  StartAndSignIn(false);
  OpenForm();
  DWORD ui_thread = 0;
  app_test::RunOnUiThread([&] { ui_thread = ::GetCurrentThreadId(); });
  const HWND hwnd = form_->GetHWND();
  app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
  app_test::ClickControl(form_, L"btn_upload");
  const HWND dialog = capture_test::FindFileDialog(ui_thread);
  ASSERT_NE(nullptr, dialog);
  wchar_t filter[128] = {};
  ::GetDlgItemTextW(dialog, 0x470, filter, 128);  // the file types box
  EXPECT_EQ(Text(L"STRING_DOC_FILE") + L"(*.pdf;*.ppt;*.pptx)", std::wstring(filter));
  // The user types the file's path into the name box and presses Enter.
  ASSERT_TRUE(capture_test::TypeInFileDialog(dialog, pdf_path_));
  const std::string name = vbase::UTF16ToUTF8(pdf_path_.substr(pdf_path_.find_last_of(L'\\') + 1));
  // The account may still list documents of earlier tests, and their list
  // may arrive after the new row: the row is found by its file's name.
  DocItem* row = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    row = nullptr;
    for (int i = 0; i < form_->list_docs()->GetCount() && !row; ++i) {
      auto* item = dynamic_cast<DocItem*>(form_->list_docs()->GetItemAt(i));
      if (item && item->doc().name == name) row = item;
    }
    return row != nullptr;
  }, 3000)) << "rows: " << form_->list_docs()->GetCount();
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(vbase::UTF8ToUTF16(name), Find<ui::Label>(row, L"doc_title")->GetText());
    // On a busy machine the upload may be over before this looks; until
    // then the row describes the chosen file.
    if (!row->upload_id().empty()) {
      EXPECT_EQ(vbase::UTF16ToUTF8(pdf_path_), row->doc().file_path);
      EXPECT_EQ(3, row->doc().source_type);
    }
  });
  ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
}

// Retrying a failed row: with its local file it uploads again as a new
// document and is transcoded; without it the user is told and the row goes.
struct RetryCase {
  bool file_there;
  const char* name;
};

class DocFormRetryTest : public DocFormTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(DocFormRetryTest, RetryUploadsAgainOrTellsTheFileIsGone) {
  StartAndSignIn(false);
  OpenForm();
  DocItem* row = nullptr;
  app_test::RunOnUiThread([&] {
    const std::string path = vbase::UTF16ToUTF8(GetParam().file_there ? pdf_path_ : pdf_path_ + L".gone.pdf");
    row = form_->AddUploadItem("no-such-upload", path, "retry.pdf", 3);
    EXPECT_EQ(1, Find<ui::TabBox>(row, L"tab_upload_controls")->GetCurSel());
  });
  const HWND hwnd = form_->GetHWND();
  app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
  Click(row, L"btn_upload_retry");
  if (GetParam().file_there) {
    ASSERT_TRUE(WaitForDownloadTab(row, DocItem::kDownloadButton));
    std::string id;
    app_test::RunOnUiThread([&] { id = row->GetDocId(); });
    EXPECT_EQ(200, media_test::DocServiceCode(id));
    return;
  }
  ui::Window* box = nullptr;
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] {
        for (HWND found : app_test::FindUiThreadWindows(MsgBox::kClassName))
          box = reinterpret_cast<ui::Window*>(::GetWindowLongPtrW(found, GWLP_USERDATA));
        return box != nullptr;
      }));
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(Text(L"STRID_DOC_FILE_MISSING"), dynamic_cast<ui::Label*>(box->FindControl(L"content"))->GetText());
    EXPECT_EQ(-1, form_->list_docs()->GetItemIndex(row)) << "the row is gone";
    box->Close();
  });
}

INSTANTIATE_TEST_SUITE_P(Files, DocFormRetryTest,
                         ::testing::Values(RetryCase{true, "FileThere"}, RetryCase{false, "FileGone"}),
                         [](const ::testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

// Cancelled before the service named the upload's document (the first
// progress report) or after it: either way the upload stops and the
// document is not in the account's list once the upload has ended.
struct CancelCase {
  bool before_first_report;
  const wchar_t* file_name;
  const char* name;
};

class DocFormCancelTest : public DocFormTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DocFormCancelTest, CancelledUploadDoesNotComeBack) {
  const CancelCase& c = GetParam();
  StartAndSignIn(false);
  // A file of its own name, so the service's list tells whether it exists.
  const std::wstring path = pdf_path_.substr(0, pdf_path_.find_last_of(L'\\') + 1) + c.file_name;
  struct RemoveOnExit {
    std::wstring path;
    ~RemoveOnExit() { ::DeleteFileW(path.c_str()); }
  } remove_file{path};
  ASSERT_TRUE(app_test::WriteTextFile(path, localcloud_test::MakeTestPdf(3)));
  OpenForm();
  std::string upload_id;
  DocItem* row = nullptr;
  app_test::RunOnUiThread([&] {
    form_->OnFileChosen(true, path);
    row = dynamic_cast<DocItem*>(form_->list_docs()->GetItemAt(0));
    upload_id = row->upload_id();
    if (!c.before_first_report) return;
    // Still inside the task that started the upload: no report can have come.
    EXPECT_TRUE(row->GetDocId().empty());
    form_->FindSubControl(row, L"btn_upload_cancel")->SendEvent(ui::kEventClick);
  });
  ASSERT_FALSE(upload_id.empty());
  if (!c.before_first_report) {
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !row->GetDocId().empty(); }));
    const HWND hwnd = form_->GetHWND();
    app_test::WaitOnUiThreadUntil([hwnd] { return !::GetUpdateRect(hwnd, nullptr, FALSE); });
    Click(row, L"btn_upload_cancel");
  }
  app_test::RunOnUiThread([&] { EXPECT_EQ(-1, form_->list_docs()->GetItemIndex(row)) << "the row is gone"; });
  // The upload has ended once the manager no longer knows it.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return !vel_comp::DocManager::GetInstance()->AddUploadObserver(upload_id, nullptr, nullptr); },
      3000));
  const std::string name = vbase::UTF16ToUTF8(c.file_name);
  EXPECT_TRUE(Eventually([&] { return ServiceNames().count(name) == 0; }));
  // A list asked for afterwards, as a reopened window does, lacks it too.
  EXPECT_EQ(0u, ServiceNames().count(name));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, DocFormCancelTest,
    ::testing::Values(CancelCase{true, L"cancel-before.pdf", "BeforeFirstReport"},
                      CancelCase{false, L"cancel-after.pdf", "AfterFirstReport"}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vel_chatroom
