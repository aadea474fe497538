// The message kinds beyond text and pictures between this program (the
// lesson's teacher) and another user (a copy of the stand-in library),
// against the local service: a spoken voice message turned into its words
// from the bubble's menu, a 5 MB file downloaded with progress, cancelled,
// resumed, checked byte for byte and opened, a received program that asks
// before it opens, and a kind the program cannot show; every kind in one
// chat, with a notice and the typing cell, for a person to look at.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "app/modal_wnd/msgbox.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/save_dialog_driver.h"
#include "gui/session/control/bubbles/bubble_audio.h"
#include "gui/session/control/bubbles/bubble_file.h"
#include "gui/session/control/bubbles/bubble_image.h"
#include "gui/session/control/bubbles/bubble_unknown.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/control/bubbles/test/bubble_test_support.h"
#include "gui/session/session_box.h"
#include "gui/session/session_form.h"
#include "gui/session/session_manager.h"
#include "gui/session/test/file_bubble_driver.h"
#include "gui/session/test/peer_recall_step.h"
#include "gui/session/test/session_test_support.h"
#include "localcloud/libs/include/localcloud/vel_talk_api.h"
#include "localcloud/libs/test/talk_peer.h"
#include "module/service/callback/team_callback.h"
#include "module/service/lang_text.h"
#include "module/video/video_callback.h"
#include "sdk/sysmsg.h"
#include "sdk/vos.h"
#include "ui/box/list_box.h"
#include "ui/control/label.h"
#include "ui/core/window.h"
#include "ui/image/image.h"

namespace vel_comp {
namespace {

using app_test::RunOnUiThread;
using localcloud::testing::Service;
using session_test::Box;
using session_test::ClickInBubble;
using session_test::Form;
using session_test::LabelOf;
using session_test::MiddleOf;
using session_test::ShowNewest;
using session_test::AnswerMsgBox;
using session_test::MsgBoxText;

const char kPeerAccount[] = "bubkind_s";

std::string WideToUtf8(const std::wstring& text) { return vbase::UTF16ToUTF8(text); }

void Click(HWND hwnd, POINT at, bool right = false) {
  const LPARAM point = MAKELPARAM(at.x, at.y);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, point);
  ::SendMessageW(hwnd, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, point);
  if (::IsWindow(hwnd)) ::SendMessageW(hwnd, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, point);
}

class SessionBubbleKindsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Service().ok) return;
    me_ = session_test::SignInForChat("bubkind_t", "bubkind");
    // Files and folders are handed to the shell on the misc thread.
    bubble_test::EnsureMiscThread();
    RunOnUiThread([] { ui_thread_ = ::GetCurrentThreadId(); });
    // Typing notices and fetched attachments reach the chats as the
    // start-up has them do.
    vel::SysMsg::RegSysmsgCb(&OnReceiveSysmsgCallback);
    vel::Vos::RegDownloadCb(&OnAttachmentDownloadResult);
  }
  static void TearDownTestSuite() {
    if (!me_.empty()) session_test::SignOut(me_);
  }

  void SetUp() override {
    ASSERT_TRUE(Service().ok) << "the local service fixture is not running";
    ASSERT_FALSE(me_.empty());
    ASSERT_TRUE(peer_.Start(kPeerAccount, "bubkind"));
    SetMessageLinkShellForTesting([this](const std::wstring& target) {
      std::lock_guard<std::mutex> guard(mutex_);
      opened_.push_back(target);
    });
  }
  void TearDown() override {
    SetMessageLinkShellForTesting(nullptr);
    session_test::CloseSessionWindows();
  }

  // The peer sends |msg|; the bubble it becomes here.
  template <typename Bubble>
  Bubble* Receive(Json::Value msg) {
    const std::string id = peer_.SendMessage(0, me_, msg)["client_msg_id"].asString();
    Bubble* bubble = nullptr;
    app_test::WaitOnUiThreadUntil([&] {
      SessionBox* box = Box(kPeerAccount);
      bubble = box ? dynamic_cast<Bubble*>(box->FindBubble(id)) : nullptr;
      return bubble != nullptr;
    });
    return bubble;
  }

  std::vector<std::wstring> Opened() {
    std::lock_guard<std::mutex> guard(mutex_);
    return opened_;
  }

  static std::string me_;
  static DWORD ui_thread_;
  localcloud::testing::TalkPeer peer_{"bubkind_peer"};
  app_test::TempFolder folder_;
  std::mutex mutex_;
  std::vector<std::wstring> opened_;
};

std::string SessionBubbleKindsTest::me_;
DWORD SessionBubbleKindsTest::ui_thread_ = 0;

Json::Value AttachmentMessage(int type, const Json::Value& attach, const std::wstring& path) {
  Json::Value msg(Json::objectValue);
  msg["msg_type"] = type;
  msg["msg_attach"] = Json::FastWriter().write(attach);
  msg["local_res_path"] = WideToUtf8(path);
  return msg;
}

// The download marks a bubble shows.
std::set<std::wstring> DownloadMarks(MsgBubbleItem* bubble) {
  std::set<std::wstring> shown;
  for (const wchar_t* name : {L"status_loading", L"status_reload", L"status_load_failed"}) {
    ui::Control* mark = FindSubControlByName(bubble, name);
    if (mark && mark->IsVisible()) shown.insert(name);
  }
  return shown;
}
const std::set<std::wstring> kLoadFailedMarks = {L"status_reload", L"status_load_failed"};

// The loading mark as the system's decoder gives its frames (each one laid
// over the ground the previous one left): a ring of dots on a clear ground
// in every frame, turning from frame to frame, never a filled square.
TEST(SessionLoadingMarkTest, EveryFrameIsARingOnAClearGround) {
  for (const wchar_t* theme : {L"default", L"enus"}) {
    SCOPED_TRACE(WideToUtf8(theme));
    auto gif = ui::ImageInfo::LoadFromFile(app_test::ProgramFolder() + L"themes\\" + theme +
                                           L"\\session\\status_sending.gif");
    ASSERT_NE(gif, nullptr);
    ASSERT_GE(gif->GetFrameCount(), 8);
    std::set<std::string> distinct;
    for (int frame = 0; frame < gif->GetFrameCount(); ++frame) {
      DIBSECTION section = {};
      ASSERT_EQ(static_cast<int>(sizeof(section)), ::GetObjectW(gif->GetHBitmap(frame), sizeof(section), &section));
      const int width = section.dsBm.bmWidth, height = std::abs(section.dsBm.bmHeight);
      const auto* pixels = static_cast<const DWORD*>(section.dsBm.bmBits);
      ASSERT_NE(pixels, nullptr);
      int opaque = 0;
      for (int i = 0; i < width * height; ++i) opaque += (pixels[i] >> 24) == 0xFF;
      EXPECT_GT(opaque, 16) << "frame " << frame;
      EXPECT_LT(opaque, width * height / 2) << "frame " << frame;
      for (int at : {0, width - 1, (height - 1) * width, width * height - 1, (height / 2) * width + width / 2})
        EXPECT_EQ(0u, pixels[at] >> 24) << "frame " << frame << " pixel " << at;
      distinct.insert(std::string(reinterpret_cast<const char*>(pixels), static_cast<size_t>(width) * height * 4));
    }
    EXPECT_EQ(static_cast<size_t>(gif->GetFrameCount()), distinct.size()) << "every frame differs";
  }
}

// The service refuses this client's reads of stored files: the received
// picture shows the failed mark with its reload button; once the service
// serves again, a click on that button fetches the picture, which shows.
TEST_F(SessionBubbleKindsTest, AFailedFetchOffersReloadAndDownloadAgainShowsThePicture) {
  struct Undo {
    ~Undo() { localcloud::testing::FailRequests(me_, "vos.read", 0); }
  } undo;
  ASSERT_TRUE(localcloud::testing::FailRequests(me_, "vos.read", 500));
  const std::wstring picture = app_test::ProgramFolder() + L"res\\stickers\\kumo\\kumo002.png";
  MsgBubbleImage* bubble = Receive<MsgBubbleImage>(AttachmentMessage(1, Json::Value(Json::objectValue), picture));
  ASSERT_NE(bubble, nullptr);
  ASSERT_TRUE(app_test::WaitLong([&] { return DownloadMarks(bubble) == kLoadFailedMarks; }));
  RunOnUiThread([&] { EXPECT_TRUE(bubble->NeedDownloadResource()); });
  ASSERT_TRUE(localcloud::testing::FailRequests(me_, "vos.read", 0));
  RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubble, L"status_reload"); });
  ASSERT_TRUE(app_test::WaitLong([&] { return DownloadMarks(bubble).empty() && !bubble->NeedDownloadResource(); }));
  RunOnUiThread([&] {
    ui::Control* image = FindSubControlByName(bubble, L"image");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->GetBkImage().empty()) << "the picture shows";
    app_test::SaveScreenshot(Form(), L"session_download_again");
  });
}

// Attachments a hostile peer names so that they cannot be fetched: each
// bubble ends on the failed mark with its reload button, never on the
// loading mark; download again of one that cannot start fails again.
TEST_F(SessionBubbleKindsTest, AttachmentsThatCannotBeFetchedShowTheFailedMark) {
  const std::string unknown_file = "http://127.0.0.1:9/vos/" + std::string(32, '0') + "/a";
  const std::string digest = "0123456789abcdef0123456789abcdef";
  const struct {
    const char* what;
    int type;
    std::string url;
    std::string md5;
  } kCases[] = {
      {"a voice on a host that has no such file", 2, unknown_file + ".wav", digest},
      {"a picture whose md5 is no digest", 1, unknown_file + ".png", "..\\..\\x"},
      {"a video at a refused address", 3, "file:///C:/windows/win.ini", digest},
      {"a voice at a refused address", 2, "ftp://127.0.0.1:9/a.wav", digest},
      {"a picture at a refused address", 1, "file:///C:/windows/win.ini", digest},
  };
  std::vector<MsgBubbleItem*> bubbles;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Json::Value attach(Json::objectValue);
    attach["url"] = c.url;
    attach["md5"] = c.md5;
    attach["size"] = 4000;
    attach["dur"] = 2000;
    attach["w"] = 64;
    attach["h"] = 64;
    Json::Value msg(Json::objectValue);
    msg["msg_type"] = c.type;
    msg["msg_attach"] = Json::FastWriter().write(attach);
    MsgBubbleItem* bubble = Receive<MsgBubbleItem>(msg);
    ASSERT_NE(bubble, nullptr);
    // A video is fetched when the user asks for it.
    if (c.type == 3) RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubble, L"image"); });
    bubbles.push_back(bubble);
  }
  for (size_t i = 0; i < bubbles.size(); ++i) {
    SCOPED_TRACE(kCases[i].what);
    EXPECT_TRUE(app_test::WaitLong([&] { return DownloadMarks(bubbles[i]) == kLoadFailedMarks; }));
  }
  RunOnUiThread([&] { app_test::SaveScreenshot(Form(), L"session_attachments_failed"); });
  RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubbles.back(), L"status_reload"); });
  ASSERT_TRUE(app_test::WaitLong([&] { return DownloadMarks(bubbles.back()) == kLoadFailedMarks; }));
}

// Pictures of the chat's earlier messages, read from the message log when
// the chat opens again, whose file is not here: one fetched before and
// deleted since is fetched again and shows; one the service does not hold
// ends on the failed mark, never on the loading mark.
TEST_F(SessionBubbleKindsTest, LoggedPicturesWithoutTheirFileAreFetchedAgainOrShowTheFailedMark) {
  const std::wstring picture = app_test::ProgramFolder() + L"res\\stickers\\kumo\\kumo002.png";
  MsgBubbleImage* kept = Receive<MsgBubbleImage>(AttachmentMessage(1, Json::Value(Json::objectValue), picture));
  ASSERT_NE(kept, nullptr);
  Json::Value attach(Json::objectValue);
  attach["url"] = "http://127.0.0.1:9/vos/" + std::string(32, 'e') + "/a.png";
  attach["md5"] = "0123456789abcdef0123456789abcdef";
  attach["w"] = 64;
  attach["h"] = 64;
  Json::Value msg(Json::objectValue);
  msg["msg_type"] = 1;
  msg["msg_attach"] = Json::FastWriter().write(attach);
  MsgBubbleItem* unheld = Receive<MsgBubbleItem>(msg);
  ASSERT_NE(unheld, nullptr);
  std::string kept_id, unheld_id;
  std::wstring copy;
  ASSERT_TRUE(app_test::WaitLong([&] {
    copy = vbase::UTF8ToUTF16(kept->GetMessageRecord().local_res_path);
    return DownloadMarks(kept).empty() && !kept->NeedDownloadResource() &&
           DownloadMarks(unheld) == kLoadFailedMarks;
  }));
  RunOnUiThread([&] {
    kept_id = kept->GetMessageRecord().client_msg_id;
    unheld_id = unheld->GetMessageRecord().client_msg_id;
  });
  // The chat closes; the fetched copy is deleted; the chat opens again with
  // its messages from the log.
  session_test::CloseSessionWindows();
  ASSERT_TRUE(::DeleteFileW(copy.c_str()));
  RunOnUiThread([] { SessionManager::GetInstance()->OpenSessionBox(0, false, kPeerAccount); });
  auto bubble_of = [](const std::string& id) {
    SessionBox* box = Box(kPeerAccount);
    return box ? box->FindBubble(id) : nullptr;
  };
  ASSERT_TRUE(app_test::WaitLong([&] { return bubble_of(kept_id) && bubble_of(unheld_id); }));
  EXPECT_TRUE(app_test::WaitLong([&] {
    MsgBubbleItem* again = bubble_of(kept_id);
    return DownloadMarks(again).empty() && !again->NeedDownloadResource();
  })) << "the deleted picture is fetched again";
  EXPECT_TRUE(app_test::WaitLong([&] { return DownloadMarks(bubble_of(unheld_id)) == kLoadFailedMarks; }))
      << "the picture the service does not hold";
  RunOnUiThread([&] {
    ui::Control* image = FindSubControlByName(bubble_of(kept_id), L"image");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->GetBkImage().empty()) << "the picture fetched again shows";
  });
}

// A voice spoken by espeak-ng arrives, is fetched, and its menu's "转文字"
// shows the words the service heard in it.
TEST_F(SessionBubbleKindsTest, VoiceToTextShowsTheSpokenWords) {
  const std::wstring voice = app_test::ProgramFolder() + L"test_voice_hello_world.wav";
  ASSERT_NE(::GetFileAttributesW(voice.c_str()), INVALID_FILE_ATTRIBUTES) << "the spoken voice is built beside the test";
  Json::Value attach(Json::objectValue);
  attach["dur"] = 1200;
  attach["ext"] = "wav";
  MsgBubbleAudio* bubble = Receive<MsgBubbleAudio>(AttachmentMessage(2, attach, voice));
  ASSERT_NE(bubble, nullptr);
  // Fetched at once: the bubble turns playable, still unplayed.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [&] { return FindSubControlByName(bubble, L"msg_audio")->IsEnabled(); }));
  RunOnUiThread([&] {
    EXPECT_TRUE(FindSubControlByName(bubble, L"play_status")->IsVisible());
    EXPECT_EQ(LabelOf(bubble, L"tip_time"), L"1\"");
    SessionBox* box = Box(kPeerAccount);
    ShowNewest(box);
    Click(Form()->GetHWND(), MiddleOf(box, FindSubControlByName(bubble, L"msg_audio")), true);
    ASSERT_TRUE(app_test::ClickShownMenuItem(L"transform")) << "the voice's menu offers \"转文字\"";
  });
  // Recognition takes a few seconds on a loaded machine.
  ASSERT_TRUE(app_test::WaitLong([] { return !MsgBoxText().empty(); }));
  const std::string text = WideToUtf8(MsgBoxText());
  EXPECT_NE(text.find("hello"), std::string::npos) << text;
  EXPECT_NE(text.find("world"), std::string::npos) << text;
  RunOnUiThread([] { AnswerMsgBox(L"btn_yes"); });
}

// A 5 MB file: saved where the user says, with progress; cancelled halfway,
// downloaded again, the same bytes; then opened and shown in its folder.
TEST_F(SessionBubbleKindsTest, FileDownloadsWithProgressCancelsResumesAndOpens) {
  std::string content(5 * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919 + i / 4096) & 0xFF);
  const std::wstring source = folder_.path() + L"slides.pdf";
  ASSERT_TRUE(app_test::WriteTextFile(source, content));
  Json::Value attach(Json::objectValue);
  attach["name"] = "slides.pdf";
  MsgBubbleFile* bubble = Receive<MsgBubbleFile>(AttachmentMessage(6, attach, source));
  ASSERT_NE(bubble, nullptr);
  RunOnUiThread([&] {
    EXPECT_EQ(LabelOf(bubble, L"file_info_size"), L"(5.00MB)");
    EXPECT_EQ(LabelOf(bubble, L"http_status"), LangText(L"STRID_SESSION_FILESTATUS_UNDOWNLOADED"));
  });
  const std::wstring target = folder_.path() + L"saved slides.pdf";
  ASSERT_NO_FATAL_FAILURE(session_test::SaveCancelThenDownloadAgain(kPeerAccount, bubble, target, L"slides.pdf", L"session_file_downloading"));
  RunOnUiThread([&] { app_test::SaveScreenshot(Form(), L"session_file_downloaded"); });
  EXPECT_TRUE(app_test::ReadTextFile(target) == content) << "the downloaded bytes differ";
  RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubble, L"file_open"); });
  RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubble, L"file_opendocu"); });
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return Opened().size() == 2; }));
  EXPECT_EQ(Opened(), (std::vector<std::wstring>{target, folder_.path()}));
}

// A received batch file opens only after the user confirmed the warning.
TEST_F(SessionBubbleKindsTest, AReceivedScriptAsksBeforeItOpens) {
  const std::wstring source = folder_.path() + L"setup.bat";
  ASSERT_TRUE(app_test::WriteTextFile(source, "@echo off\r\necho hello\r\n"));
  Json::Value attach(Json::objectValue);
  attach["name"] = "setup.bat";
  MsgBubbleFile* bubble = Receive<MsgBubbleFile>(AttachmentMessage(6, attach, source));
  ASSERT_NE(bubble, nullptr);
  const std::wstring target = folder_.path() + L"saved_setup.bat";
  RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubble, L"file_saveas"); });
  ASSERT_TRUE(capture_test::SaveThroughFileDialog(ui_thread_, target, nullptr));
  ASSERT_TRUE(app_test::WaitLong([&] { return IsExistingFile(bubble->GetFilePath()) && !bubble->is_downloading(); }));
  // "取消" keeps it closed; "打开" opens it.
  for (const wchar_t* answer : {L"btn_no", L"btn_yes"}) {
    RunOnUiThread([&] { ClickInBubble(Box(kPeerAccount), bubble, L"file_open"); });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([] { return !MsgBoxText().empty(); }));
    EXPECT_NE(MsgBoxText().find(L"saved_setup.bat"), std::wstring::npos) << WideToUtf8(MsgBoxText());
    EXPECT_TRUE(Opened().empty());
    RunOnUiThread([&] { AnswerMsgBox(answer); });
    app_test::WaitOnUiThreadUntil([] { return MsgBoxText().empty(); });
  }
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !Opened().empty(); }));
  EXPECT_EQ(Opened(), std::vector<std::wstring>{target});
}

// Every kind in one chat, both sides, with a notice and the typing cell: a
// kind the program cannot show gets the fallback; the screenshots, taken
// from the top down, are for a person to look at.
TEST_F(SessionBubbleKindsTest, EveryKindInOneChat) {
  auto custom = [](const char* attach) {
    Json::Value msg(Json::objectValue);
    msg["msg_type"] = 100;
    msg["msg_body"] = "custom";
    msg["msg_attach"] = attach;
    return msg;
  };
  Json::Value text(Json::objectValue);
  text["msg_type"] = 0;
  text["msg_body"] = "老师好[微笑]，作业发您了[大笑]";
  ASSERT_NE(Receive<MsgBubbleItem>(text), nullptr);
  const std::wstring picture = app_test::ProgramFolder() + L"res\\stickers\\kumo\\kumo001.png";
  const Json::Value sent_picture = peer_.SendMessage(0, me_, AttachmentMessage(1, Json::Value(Json::objectValue), picture));
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    return Box(kPeerAccount) && Box(kPeerAccount)->FindBubble(sent_picture["client_msg_id"].asString());
  }));
  // Burn after reading: the picture's address, shown as the placeholder.
  Json::Value picture_attach;
  RunOnUiThread([&] {
    const std::string attach =
        Box(kPeerAccount)->FindBubble(sent_picture["client_msg_id"].asString())->GetMessageRecord().attach;
    ASSERT_TRUE(Json::Reader().parse(attach, picture_attach));
  });
  Json::Value burn(Json::objectValue);
  burn["type"] = 2;
  burn["data"]["url"] = picture_attach["url"];
  burn["data"]["md5"] = picture_attach["md5"];
  burn["data"]["size"] = picture_attach["size"];
  ASSERT_NE(Receive<MsgBubbleItem>(custom(Json::FastWriter().write(burn).c_str())), nullptr);
  const std::wstring clip = folder_.path() + L"clip.mp4";
  ASSERT_TRUE(app_test::WriteTextFile(clip, std::string(40000, 'v')));
  Json::Value video_attach(Json::objectValue);
  video_attach["dur"] = 8000;
  video_attach["ext"] = "mp4";
  video_attach["w"] = 640;
  video_attach["h"] = 360;
  ASSERT_NE(Receive<MsgBubbleItem>(AttachmentMessage(3, video_attach, clip)), nullptr);
  Json::Value voice_attach(Json::objectValue);
  voice_attach["dur"] = 1200;
  voice_attach["ext"] = "wav";
  ASSERT_NE(Receive<MsgBubbleAudio>(AttachmentMessage(
                2, voice_attach, app_test::ProgramFolder() + L"test_voice_hello_world.wav")),
            nullptr);
  const std::wstring their_file = folder_.path() + L"homework.zip";
  ASSERT_TRUE(app_test::WriteTextFile(their_file, std::string(300000, 'z')));
  Json::Value file_attach(Json::objectValue);
  file_attach["name"] = "homework.zip";
  ASSERT_NE(Receive<MsgBubbleFile>(AttachmentMessage(6, file_attach, their_file)), nullptr);
  MsgBubbleUnknown* unknown = Receive<MsgBubbleUnknown>(custom("{\"type\":77,\"data\":{}}"));
  ASSERT_NE(unknown, nullptr);
  RunOnUiThread([&] { EXPECT_EQ(unknown->tip(), LangText(L"STRID_SESSION_CUSTOM_MSG_TIP")); });
  Receive<MsgBubbleItem>(custom("{\"type\":1,\"data\":{\"value\":3}}"));
  Receive<MsgBubbleItem>(custom("{\"type\":3,\"data\":{\"catalog\":\"kumo\",\"chartlet\":\"kumo003\"}}"));
  Json::Value location(Json::objectValue);
  location["msg_type"] = 4;
  location["msg_attach"] = "{\"title\":\"图书馆 Library\",\"lat\":30.27,\"lng\":120.15}";
  Receive<MsgBubbleItem>(location);
  // A message the peer takes back leaves the recall notice.
  ASSERT_NO_FATAL_FAILURE(session_test::PeerSendsAndRecalls(&peer_, me_, kPeerAccount, "发错了"));
  const std::wstring own_file = folder_.path() + L"reading list.docx";
  ASSERT_TRUE(app_test::WriteTextFile(own_file, std::string(600000, 'r')));
  std::string own_id;
  RunOnUiThread([&] {
    SessionBox* box = Box(kPeerAccount);
    box->SendFile(own_file);
    own_id = box->bubbles_in_order().back()->GetMessageRecord().client_msg_id;
  });
  // The own file is uploaded: the other side gets it with its address.
  ASSERT_TRUE(app_test::WaitLong([&] {
    MsgBubbleItem* own = Box(kPeerAccount)->FindBubble(own_id);
    return own && LabelOf(own, L"http_status") == LangText(L"STRID_SESSION_FILESTATUS_UPLOADED");
  }));
  // The upload's progress reached the bubble, up to the whole file.
  RunOnUiThread([&] {
    EXPECT_EQ(dynamic_cast<MsgBubbleFile*>(Box(kPeerAccount)->FindBubble(own_id))->progress_percent(), 100);
  });
  const Json::Value& received = peer_.inbox.WaitFor([&](const Json::Value& r) {
    return r["kind"].asString() == "receive" && r["result"]["content"]["client_msg_id"].asString() == own_id;
  });
  Json::Value got_attach;
  ASSERT_TRUE(Json::Reader().parse(received["result"]["content"]["msg_attach"].asString(), got_attach));
  EXPECT_EQ(got_attach["name"].asString(), "reading list.docx");
  EXPECT_EQ(got_attach["size"].asInt64(), 600000);
  EXPECT_FALSE(got_attach["url"].asString().empty());
  RunOnUiThread([] { Box(kPeerAccount)->SendText("Every kind of message"); });
  // The peer types: the typing cell closes the list.
  Json::Value typing(Json::objectValue);
  typing["msg_type"] = 100;
  typing["to_account"] = me_;
  typing["from_account"] = kPeerAccount;
  typing["client_msg_id"] = "bubkind-typing";
  typing["attach"] = "{\"id\":\"1\"}";
  peer_.Vel<decltype(&vel_sysmsg_send_custom_notification)>("vel_sysmsg_send_custom_notification")(
      Json::FastWriter().write(typing).c_str(), "");
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil(
      [] { return FindSubControlByName(Box(kPeerAccount)->msg_list(), L"writing") != nullptr; }));
  // The pictures and the voice fetched, as the user sees them a moment later.
  EXPECT_TRUE(app_test::WaitLong([] {
    for (MsgBubbleItem* bubble : Box(kPeerAccount)->bubbles_in_order()) {
      if (bubble->NeedDownloadResource()) return false;
    }
    return true;
  }));
  RunOnUiThread([] {
    SessionBox* box = Box(kPeerAccount);
    ShowNewest(box);
    box->msg_list()->ScrollToTop();
    // From the top down, a screen at a time.
    for (int shot = 0; shot < 12; ++shot) {
      ::RedrawWindow(Form()->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      ::SendMessageW(Form()->GetHWND(), WM_PAINT, 0, 0);
      app_test::SaveScreenshot(Form(), L"session_every_kind_" + std::to_wstring(shot));
      ui::ListBox* list = box->msg_list();
      if (list->GetScrollPos().cy >= list->GetScrollRange().cy) break;
      list->SetScrollPosY(list->GetScrollPos().cy + (list->GetPos().bottom - list->GetPos().top) * 3 / 4);
    }
  });
  // The peer's message comes: the typing cell goes.
  Json::Value answer(Json::objectValue);
  answer["msg_type"] = 0;
  answer["msg_body"] = "Done typing";
  ASSERT_NE(Receive<MsgBubbleItem>(answer), nullptr);
  RunOnUiThread([] { EXPECT_EQ(FindSubControlByName(Box(kPeerAccount)->msg_list(), L"writing"), nullptr); });
}

}  // namespace
}  // namespace vel_comp
