// The voice, file, location, finger-guessing, sticker and fallback bubbles
// and the typing cell in a chat list of a real window with the product's
// skins: each kind on both sides with its content and its menu, the voice
// bubble's length, unplayed mark and playback, the file bubble's names,
// sizes, icons and states, the map of a location, and stickers that the
// program does not ship.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_audio.h"
#include "gui/session/control/bubbles/bubble_file.h"
#include "gui/session/control/bubbles/bubble_finger.h"
#include "gui/session/control/bubbles/bubble_location.h"
#include "gui/session/control/bubbles/bubble_sticker.h"
#include "gui/session/control/bubbles/bubble_unknown.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/bubble_writing.h"
#include "gui/session/control/bubbles/test/bubble_test_support.h"
#include "module/audio/audio_manager.h"
#include "module/emoji/sticker_catalog.h"
#include "module/service/lang_text.h"
#include "ui/control/label.h"

namespace {

using bubble_test::AddBubble;
using bubble_test::ChatHost;
using bubble_test::MakeMessage;
using vel_comp::FindSubControlByName;
using vel_comp::MsgBubbleAudio;
using vel_comp::MsgBubbleFile;
using vel_comp::MsgBubbleFinger;
using vel_comp::MsgBubbleItem;
using vel_comp::MsgBubbleLocation;
using vel_comp::MsgBubbleSticker;
using vel_comp::MsgBubbleUnknown;
using vel_comp::MsgBubbleWriting;

const int kMsgTypeAudio = 2;
const int kMsgTypeLocation = 4;
const int kMsgTypeFile = 6;
const int kMsgTypeCustom = 100;

std::wstring LabelText(ui::Control* root, const wchar_t* name) {
  auto* label = dynamic_cast<ui::Label*>(FindSubControlByName(root, name));
  return label ? label->GetText() : L"<none>";
}

// A control that the skin does not have counts as not shown, so a check for false holds for a
// hidden control and for a misspelt name alike.
bool Shown(ui::Control* root, const wchar_t* name) {
  ui::Control* control = FindSubControlByName(root, name);
  return control && control->IsVisible();
}

// Each test gets its own window and temporary folder. The builders below make messages in memory
// only; a bubble comes from handing one to AddBubble on the UI thread, and |own| picks the side in
// both calls, so the two have to agree.
class BubbleKindsTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // The UI thread has to be there before anything is run on it. The login name is set to kSelf
    // before a first bubble is made.
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    bubble_test::EnsureMiscThread();
    app_test::RunOnUiThread([] { LoginSession::GetInstance()->SetLoginInfo(bubble_test::kSelf, "", ""); });
  }

 protected:
  void SetUp() override {
    host_ = bubble_test::OpenHost(560, 900);
    ASSERT_NE(host_, nullptr);
    voice_ = folder_.path() + L"voice.wav";
    // The length 16 is given because the header holds zero bytes: built from the bare literal, the
    // string would end after its fifth character. With the 40 zeros that follow, the file has 56
    // bytes and no sound in it, which is enough for tests that need the voice to be on disk.
    ASSERT_TRUE(app_test::WriteTextFile(voice_, std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\0')));
    own_file_ = folder_.path() + L"lesson plan.pdf";
    // 2048 bytes, the same size that the tests announce in the attachment of their file messages.
    ASSERT_TRUE(app_test::WriteTextFile(own_file_, std::string(2048, 'p')));
  }
  // The window is closed here, while folder_ is destroyed only later with the fixture, so the
  // bubbles are gone before the folder that their paths point into.
  void TearDown() override { bubble_test::CloseHost(host_); }

  // |dur_ms| goes into the attachment unchecked, so a test can send zero, negative or huge
  // lengths. The local path names the file written in SetUp, which makes this a voice that is
  // already fetched. A |sub_status| of 21 marks it as played, and the default 0 leaves it
  // unplayed.
  vel::IMMessage Voice(bool own, const std::string& id, int64_t dur_ms, int sub_status = 0) {
    vel::IMMessage msg = MakeMessage(kMsgTypeAudio, own, id);
    msg.attach = "{\"dur\":" + std::to_string(dur_ms) + ",\"md5\":\"0123456789abcdef0123456789abcdef\",\"ext\":\"wav\"}";
    msg.local_res_path = vbase::UTF16ToUTF8(voice_);
    msg.sub_status = sub_status;
    return msg;
  }
  // The name passes through the JSON writer, which escapes it, so any characters may be used. Only
  // one's own message has a local path; a received one starts without a file on disk.
  vel::IMMessage File(bool own, const std::string& id, const std::string& name, int64_t size, int status) {
    vel::IMMessage msg = MakeMessage(kMsgTypeFile, own, id);
    Json::Value attach;
    attach["name"] = name;
    attach["size"] = Json::Int64(size);
    // A received file has an address to fetch from, and one's own has it only with status 6, the
    // state whose text is "uploaded". In the other states of one's own files the attachment
    // carries no address.
    if (status == 6 || !own) attach["url"] = "http://127.0.0.1/vos/f/" + id;
    msg.attach = Json::FastWriter().write(attach);
    if (own) msg.local_res_path = vbase::UTF16ToUTF8(own_file_);
    msg.status = status;
    return msg;
  }
  // The attachment is taken as it is, without a JSON writer, so that malformed text can be tested
  // too.
  vel::IMMessage Custom(bool own, const std::string& id, const std::string& attach) {
    vel::IMMessage msg = MakeMessage(kMsgTypeCustom, own, id);
    msg.attach = attach;
    return msg;
  }
  vel::IMMessage Location(bool own, const std::string& id, const std::string& title) {
    vel::IMMessage msg = MakeMessage(kMsgTypeLocation, own, id);
    Json::Value attach;
    attach["title"] = title;
    // Both coordinates are exact binary fractions, so the text with six decimals that the map test
    // expects does not hang on rounding.
    attach["lat"] = 30.5;
    attach["lng"] = 120.25;
    msg.attach = Json::FastWriter().write(attach);
    return msg;
  }

  // The menu a right-click on |control| of the last row opens: the visible
  // items, or "<none>" without a menu.
  std::vector<std::wstring> MenuOf(ui::Control* control) {
    std::vector<std::wstring> items;
    app_test::RunOnUiThread([&] {
      // The control's place is read only after the scroll and a second paint. Read earlier, it
      // could be where the row was before it moved, and the click would miss it.
      bubble_test::PaintNow(host_);
      host_->list->ScrollToBottom();
      bubble_test::PaintNow(host_);
      const RECT rc = bubble_test::OnScreen(host_, control);
      // The centre of the control in the window's client coordinates, which is what mouse messages
      // carry in their LPARAM.
      const LPARAM point = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
      ::SendMessageW(host_->GetHWND(), WM_MOUSEMOVE, 0, point);
      ::SendMessageW(host_->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, point);
      ::SendMessageW(host_->GetHWND(), WM_RBUTTONUP, 0, point);
      // SendMessageW returns only after the window has handled the message, so a menu opened while
      // handling the right button is already there and needs no waiting.
      const std::vector<HWND> menus = app_test::FindUiThreadWindows(L"MenuWnd");
      if (menus.empty()) {
        items.push_back(L"<none>");
        return;
      }
      ui::Window* menu = app_test::ToolkitWindow(menus[0]);
      // The result follows the order of this list, not the menu's own, so expected lists have to
      // be written in it: copy, delete, transform, recall, retweet. An item with another name
      // would go unnoticed.
      for (const wchar_t* name : {L"copy", L"delete", L"transform", L"recall", L"retweet"}) {
        ui::Control* item = menu->FindControl(name);
        if (item && item->IsVisible()) items.push_back(name);
      }
      // The items have been read by now. Every menu is closed, or the next call would find this
      // one and report its items.
      for (HWND hwnd : menus) ::DestroyWindow(hwnd);
    });
    app_test::FlushUiThread();
    return items;
  }

  app_test::TempFolder folder_;
  std::wstring voice_;
  std::wstring own_file_;
  // Opened in SetUp and closed in TearDown; the rows that the tests add live in its list.
  ChatHost* host_ = nullptr;
};

// The picture has to be one that the program ships: the first test looks up the same catalog and
// name to learn the path it expects.
const char kSticker[] = "{\"type\":3,\"data\":{\"catalog\":\"mochi\",\"chartlet\":\"mochi002\"}}";
const char kFinger[] = "{\"type\":1,\"data\":{\"value\":2}}";

// Every kind on both sides shows what its message holds, and its menu offers
// what fits the kind: "transform" only on voice, no "retweet" on a
// finger-guess, no menu on the fallback and the typing cell.
TEST_F(BubbleKindsTest, EveryKindShowsItsContentAndItsMenuOnBothSides) {
  const std::wstring sticker = vel_comp::sticker::GetStickerPath(L"mochi", L"mochi002");
  // Without this check an empty path would be compared with the bubble's empty picture, and the
  // sticker case would pass with no sticker shown.
  ASSERT_FALSE(sticker.empty()) << "the sticker catalogs lie beside the program";
  // One kind of bubble: |add| makes it on the given side and |check| looks at its content, both in
  // one task on the UI thread. Only the left side's menu is written down; the loop derives the
  // right side's from it.
  struct Case {
    const char* kind;
    std::function<MsgBubbleItem*(bool own)> add;
    std::function<void(MsgBubbleItem*)> check;
    const wchar_t* menu_on;  // the control that is right-clicked
    std::vector<std::wstring> menu_left;
  };
  int n = 0;
  // Gives every message an id of its own by counting across kinds and sides: voice0 and voice1,
  // then file2 and file3. It runs when a row is added, not when the table is built, so |n| and
  // |id| have to outlive |cases|.
  auto id = [&n](const char* kind) { return std::string(kind) + std::to_string(n++); };
  const std::vector<Case> cases = {
      {"voice", [&](bool own) { return AddBubble<MsgBubbleAudio>(host_, Voice(own, id("voice"), 2600), own); },
       [](MsgBubbleItem* b) {
         // 2600 ms is 2.6 seconds and rounds up to 3.
         EXPECT_EQ(LabelText(b, L"tip_time"), L"3\"");
         EXPECT_TRUE(Shown(b, L"audio_icon"));
         EXPECT_FALSE(Shown(b, L"play_icon"));
       },
       L"msg_audio", {L"delete", L"transform", L"retweet"}},
      {"file", [&](bool own) { return AddBubble<MsgBubbleFile>(host_, File(own, id("file"), "lesson plan.pdf", 2048, 6), own); },
       [](MsgBubbleItem* b) {
         EXPECT_EQ(LabelText(b, L"file_info_name"), L"lesson plan.pdf");
         // The announced 2048 bytes divided by 1024 give 2.00.
         EXPECT_EQ(LabelText(b, L"file_info_size"), L"(2.00KB)");
         const std::wstring icon = FindSubControlByName(b, L"file_image")->GetBkImage();
         // Only the end of the path matters here; what stands before the file name is left open.
         EXPECT_NE(icon.find(L"file_pdf.png"), std::wstring::npos) << icon;
       },
       L"file_image", {L"delete", L"retweet"}},
      {"location", [&](bool own) { return AddBubble<MsgBubbleLocation>(host_, Location(own, id("place"), "西湖 断桥"), own); },
       [](MsgBubbleItem* b) { EXPECT_EQ(LabelText(b, L"location_title"), L"西湖 断桥"); },
       L"location_title", {L"delete", L"retweet"}},
      {"finger", [&](bool own) { return AddBubble<MsgBubbleFinger>(host_, Custom(own, id("finger"), kFinger), own); },
       [](MsgBubbleItem* b) { EXPECT_EQ(static_cast<MsgBubbleFinger*>(b)->picture(), L"jsb_j.png"); },
       L"finger", {L"delete"}},
      {"sticker", [&](bool own) { return AddBubble<MsgBubbleSticker>(host_, Custom(own, id("sticker"), kSticker), own); },
       [&](MsgBubbleItem* b) {
         EXPECT_EQ(static_cast<MsgBubbleSticker*>(b)->picture(), sticker);
         EXPECT_FALSE(Shown(b, L"sticker_fallback"));
       },
       L"sticker_fallback", {L"delete", L"retweet"}},
      {"unknown", [&](bool own) { return AddBubble<MsgBubbleUnknown>(host_, MakeMessage(42, own, id("unknown")), own); },
       [](MsgBubbleItem* b) { EXPECT_EQ(LabelText(b, L"unknown_tip"), vel_comp::LangText(L"STRID_SESSION_UNKNOWN_MSG")); },
       L"unknown_tip", {L"<none>"}},
      {"custom", [&](bool own) { return AddBubble<MsgBubbleUnknown>(host_, Custom(own, id("custom"), "{\"type\":77}"), own); },
       [](MsgBubbleItem* b) { EXPECT_EQ(LabelText(b, L"unknown_tip"), vel_comp::LangText(L"STRID_SESSION_CUSTOM_MSG_TIP")); },
       L"unknown_tip", {L"<none>"}},
  };
  // The rows stay in the list, and MenuOf scrolls to the bottom before it clicks. The menu
  // therefore has to be asked for right after its row is added, before another one follows.
  for (const Case& c : cases) {
    for (bool own : {false, true}) {
      MsgBubbleItem* bubble = nullptr;
      app_test::RunOnUiThread([&] {
        bubble = c.add(own);
        c.check(bubble);
      });
      // The sticker's picture is the box itself; the fallback tip is hidden.
      ui::Control* target = std::string(c.kind) == "sticker" ? FindSubControlByName(bubble, L"BubbleBox")
                                                             : FindSubControlByName(bubble, c.menu_on);
      ASSERT_NE(target, nullptr) << c.kind;
      std::vector<std::wstring> menu = c.menu_left;
      // One's own messages to somebody else can be recalled.
      if (own && menu != std::vector<std::wstring>{L"<none>"}) {
        // "recall" goes where MenuOf lists it, before a closing "retweet": {delete, transform,
        // retweet} becomes {delete, transform, recall, retweet}. The finger-guess has no
        // "retweet", so there it goes to the end: {delete, recall}.
        menu.insert(menu.end() - (menu.back() == L"retweet" ? 1 : 0), L"recall");
      }
      EXPECT_EQ(MenuOf(target), menu) << c.kind << (own ? " right" : " left");
    }
  }
  // The typing cell: a left row with its words and no menu.
  app_test::RunOnUiThread([&] {
    // This cell is put together by hand instead of through AddBubble: the left skin fills it, the
    // list takes it, and only then do InitControl and InitInfo run, the one setting the side and
    // the other passing the message.
    auto* cell = new MsgBubbleWriting();
    ui::GlobalResources::FillBoxFromCachedXml(cell, L"session/bubble_left.xml");
    host_->list->Add(cell);
    cell->InitControl(false);
    cell->InitInfo(MakeMessage(0, false, "typing"));
    EXPECT_EQ(LabelText(cell, L"writing"), vel_comp::LangText(L"STRID_SESSION_WRITING"));
  });
  EXPECT_EQ(MenuOf(FindSubControlByName(host_->list, L"writing")), std::vector<std::wstring>{L"<none>"});
  app_test::RunOnUiThread([&] {
    bubble_test::PaintNow(host_);
    app_test::SaveScreenshot(host_, L"bubbles_kinds_end");
    host_->list->ScrollToTop();
    bubble_test::PaintNow(host_);
    app_test::SaveScreenshot(host_, L"bubbles_kinds_top");
  });
}

// The length: rounded half up, never negative; the play box grows a pixel a
// second, at most a minute's worth, on the side away from the head image.
TEST_F(BubbleKindsTest, VoiceLengthRoundsAndWidensWithinBounds) {
  // 1499 and 1500 lie on either side of the half second, which shows that the rounding is half up
  // and not a plain cut.
  EXPECT_EQ(MsgBubbleAudio::RoundDuration(1499), 1);
  EXPECT_EQ(MsgBubbleAudio::RoundDuration(1500), 2);
  EXPECT_EQ(MsgBubbleAudio::RoundDuration(0), 0);
  EXPECT_EQ(MsgBubbleAudio::RoundDuration(-3000), 0);
  // |shown| and |widen| have separate limits. 3600000 ms is an hour and reads 3600 seconds in
  // full, while the widening stops at 60. The last length, about a hundred million seconds, is cut
  // to 86400 in the text as well, the seconds of one day.
  const struct {
    int64_t dur;
    const wchar_t* shown;
    int widen;
  } cases[] = {{1499, L"1\"", 1}, {1500, L"2\"", 2}, {0, L"0\"", 0}, {45000, L"45\"", 45},
               {3600000, L"3600\"", 60}, {-9000, L"0\"", 0}, {99999999999LL, L"86400\"", 60}};
  app_test::RunOnUiThread([&] {
    for (bool own : {false, true}) {
      // The skin's own margin, from a bubble without a usable length.
      vel::IMMessage plain = Voice(own, own ? "base-r" : "base-l", 0);
      // An attachment that cannot be parsed gives no length and so no widening, which makes this
      // bubble's margins the zero point for its side.
      plain.attach = "not json";
      const RECT base = FindSubControlByName(AddBubble<MsgBubbleAudio>(host_, plain, own), L"audio_play_box")->GetMargin();
      int n = 0;
      for (const auto& c : cases) {
        MsgBubbleAudio* b = AddBubble<MsgBubbleAudio>(host_, Voice(own, "len" + std::to_string(n++) + (own ? "r" : "l"), c.dur), own);
        EXPECT_EQ(LabelText(b, L"tip_time"), c.shown) << c.dur;
        const RECT margin = FindSubControlByName(b, L"audio_play_box")->GetMargin();
        // The widening is measured as a change of one margin: the left one on one's own row, the
        // right one on the other side's. For 45000 ms it differs from the base by 45. The check
        // after this one makes sure that the opposite margin stays put.
        EXPECT_EQ(own ? margin.left - base.left : margin.right - base.right, c.widen) << c.dur;
        EXPECT_EQ(own ? margin.right - base.right : margin.left - base.left, 0) << c.dur;
      }
    }
  });
}

// Unplayed mark, marks while the file is on its way, and a digest that is
// not one never becomes a path.
TEST_F(BubbleKindsTest, VoiceMarksFollowTheFileAndThePlayedState) {
  app_test::RunOnUiThread([&] {
    MsgBubbleAudio* unplayed = AddBubble<MsgBubbleAudio>(host_, Voice(false, "unplayed", 2000, 0), false);
    EXPECT_TRUE(Shown(unplayed, L"play_status"));
    MsgBubbleAudio* played = AddBubble<MsgBubbleAudio>(host_, Voice(false, "played", 2000, 21), false);
    EXPECT_FALSE(Shown(played, L"play_status"));
    const std::vector<std::wstring> loading = {L"status_loading"};
    const std::vector<std::wstring> failed = {L"status_reload", L"status_load_failed"};
    // Placed: the library named where it fetches the voice to.
    const struct {
      const char* id;
      const char* md5;
      int rescode;
      // Whether the message names a local path. The test never creates that file, so "coming" and
      // "nowhere" differ in the path and the result code, not in what is on disk.
      bool placed;
      std::vector<std::wstring> marks;
      bool enabled;
    } cases[] = {{"coming", "0123456789abcdef0123456789abcdef", 0, true, loading, false},
                 {"nowhere", "0123456789abcdef0123456789abcdef", 200, false, failed, false},
                 {"failed", "0123456789abcdef0123456789abcdef", 10414, true, failed, false},
                 {"available", "0123456789abcdef0123456789abcdef", 10417, true, {}, true},
                 {"evil", "..\\\\..\\\\windows\\\\win", 0, false, failed, false}};
    // With a place and code 0 the voice counts as on its way; without a place, or with 10414, it
    // counts as failed. Code 10417 shows no mark and leaves the bubble clickable although the file
    // is still to be fetched, so "enabled" and "needs a download" are separate answers.
    for (const auto& c : cases) {
      vel::IMMessage msg = MakeMessage(kMsgTypeAudio, false, c.id);
      // The digest is pasted into the JSON unescaped, so the "evil" one is escaped twice in the
      // table: once for C++ and once for JSON. Parsed, it reads ..\..\windows\win.
      msg.attach = std::string("{\"dur\":1000,\"md5\":\"") + c.md5 + "\"}";
      msg.rescode = static_cast<vel::VELResCode>(c.rescode);
      if (c.placed) msg.local_res_path = vbase::UTF16ToUTF8(GetCurrentUserAudioPath() + L"on_its_way_" + vbase::UTF8ToUTF16(c.id));
      MsgBubbleAudio* b = AddBubble<MsgBubbleAudio>(host_, msg, false);
      const std::vector<std::wstring> marks = bubble_test::VisibleOf(b, bubble_test::StatusMarkNames());
      EXPECT_EQ(marks, c.marks) << c.id;
      EXPECT_EQ(FindSubControlByName(b, L"msg_audio")->IsEnabled(), c.enabled) << c.id;
      if (std::string(c.id) == "evil") {
        // A refused digest leaves no path at all, and with no path there is nothing to download
        // either, unlike the other cases.
        EXPECT_TRUE(b->GetAudioPath().empty());
        EXPECT_FALSE(b->NeedDownloadResource());
      } else {
        EXPECT_TRUE(b->NeedDownloadResource()) << c.id;
      }
    }
  });
}

// A click asks the audio manager to play (the manager remembers the voice);
// the bubble changes only on the manager's reports: started shows the
// moving speaker, counts the seconds and clears the unplayed mark; a click
// while it plays asks to stop; stopped shows the length again.
TEST_F(BubbleKindsTest, VoicePlaysOnClickAndFollowsTheManagersReports) {
  MsgBubbleAudio* bubble = nullptr;
  app_test::RunOnUiThread([&] {
    bubble = AddBubble<MsgBubbleAudio>(host_, Voice(false, "play", 4000), false);
    // The manager is one object shared by all tests in the process. Cleared first, it cannot pass
    // the check after the click with an id left from an earlier playback.
    vel_comp::AudioManager::GetInstance()->ClearPlayInfo();
  });
  bubble_test::ClickOn(host_, FindSubControlByName(bubble, L"msg_audio"));
  app_test::RunOnUiThread([&] {
    EXPECT_EQ(vel_comp::AudioManager::GetInstance()->GetPlayCid(), "play");
    EXPECT_EQ(vel_comp::AudioManager::GetInstance()->GetPlaySid(), bubble_test::kPeer);
    // Not started yet: still unplayed.
    EXPECT_FALSE(bubble->is_playing());
    EXPECT_TRUE(Shown(bubble, L"play_status"));
    // The test gives the manager's reports itself, OnPlayStarted here and OnPlayStopped after the
    // second click, so each change can be tied to the report that causes it.
    bubble->OnPlayStarted();
    EXPECT_TRUE(bubble->is_playing());
    EXPECT_FALSE(Shown(bubble, L"play_status"));
    // The record is changed along with the view. 21 is the value with which a new bubble starts
    // without the unplayed mark.
    EXPECT_EQ(bubble->GetMessageRecord().sub_status, 21);
    EXPECT_TRUE(Shown(bubble, L"play_icon"));
    EXPECT_FALSE(Shown(bubble, L"audio_icon"));
    EXPECT_EQ(LabelText(bubble, L"tip_time"), L"0\"");
  });
  // The count starts at 0 and is awaited at 2, well before the voice's 4 seconds are over, so the
  // text cannot be mistaken for the full length.
  EXPECT_TRUE(app_test::WaitLong([&] { return LabelText(bubble, L"tip_time") == L"2\""; }));
  bubble_test::ClickOn(host_, FindSubControlByName(bubble, L"msg_audio"));
  app_test::RunOnUiThread([&] {
    // The click alone makes the manager forget the voice; the bubble's return to its resting look
    // is checked only after the report.
    EXPECT_EQ(vel_comp::AudioManager::GetInstance()->GetPlayCid(), "");
    bubble->OnPlayStopped();
    EXPECT_FALSE(bubble->is_playing());
    EXPECT_EQ(LabelText(bubble, L"tip_time"), L"4\"");
    EXPECT_TRUE(Shown(bubble, L"audio_icon"));
  });
  // The count stopped with the playback.
  ::Sleep(1300);
  // The 1300 ms are longer than one step of the count, so a timer still running would have
  // replaced the length by now. The flush lets what is queued on the UI thread finish before the
  // label is read.
  app_test::FlushUiThread();
  EXPECT_EQ(LabelText(bubble, L"tip_time"), L"4\"");
}

// The file bubble's helpers are static and tested on plain strings, without a bubble or a message.
TEST_F(BubbleKindsTest, FileSizesIconsAndSafeNames) {
  // Each limit still belongs to the smaller unit: 1024 stays in bytes and 1025 is the first in KB,
  // 1025 / 1024 being 1.00 with two decimals. In the same way 1048576 is still 1024.00KB and not
  // 1.00MB.
  EXPECT_EQ(MsgBubbleFile::FormatFileSize(1024), L"(1024B)");
  EXPECT_EQ(MsgBubbleFile::FormatFileSize(1025), L"(1.00KB)");
  EXPECT_EQ(MsgBubbleFile::FormatFileSize(1048576), L"(1024.00KB)");
  EXPECT_EQ(MsgBubbleFile::FormatFileSize(2 * 1048576), L"(2.00MB)");
  EXPECT_EQ(MsgBubbleFile::FormatFileSize(0), L"(0B)");
  const struct {
    const wchar_t* name;
    const wchar_t* icon;
  } icons[] = {{L"a.TXT", L"icons/file_txt.png"}, {L"b.text", L"icons/file_txt.png"}, {L"c.docx", L"icons/file_doc.png"},
               {L"d.jpeg", L""}, {L"e.7z", L""}, {L"f.abcdef", L""}, {L"dir.pdf\\x", L""}, {L"noext", L""}};
  // The extension is matched in any case, and related ones share an icon, as "text" does with
  // "txt" and "docx" with "doc". Types without an icon of their own give an empty string, and so
  // does dir.pdf\x, whose dot belongs to the folder.
  for (const auto& c : icons) EXPECT_EQ(MsgBubbleFile::FileIconOf(c.name), c.icon) << c.name;
  for (const wchar_t* runnable :
       {L"setup.exe", L"run.BAT", L"x.cmd", L"s.ps1", L"v.vbs", L"j.js", L"i.msi", L"s.scr", L"l.lnk", L"c.com",
        L"h.hta", L"help.chm", L"c.wsc", L"s.sct", L"app.appref-ms", L"x.SettingContent-ms", L"p.msix", L"p.appx",
        L"p.appinstaller", L"m.msixbundle", L"d.diagcab", L"w.website", L"l.library-ms",
        // Windows drops trailing dots and blanks: these open as batch files.
        L"x.bat.", L"x.bat ", L"x.bat. . ", L"C:\\Downloads\\a.b\\run.cmd..."}) {
    EXPECT_TRUE(MsgBubbleFile::IsRunnableFileType(runnable)) << runnable;
  }
  for (const wchar_t* plain : {L"notes.txt", L"slides.pdf", L"exe", L"bat.zip", L"photo.png", L"notes.txt.",
                               L"...", L"", L"C:\\x.bat\\readme", L"a.bat.txt"}) {
    // Only the last extension of the last path part decides: "a.bat.txt" is a text,
    // "C:\x.bat\readme" has no extension, and "exe" without a dot is just a name. For "..." and
    // the empty string no type is left at all.
    EXPECT_FALSE(MsgBubbleFile::IsRunnableFileType(plain)) << plain;
  }
  // Separators become underscores and the dots between them stay, so the result is one single file
  // name that can no longer lead out of a folder. The extension is kept, and with it the file's
  // type.
  EXPECT_EQ(MsgBubbleFile::SafeFileName(L"..\\..\\startup\\evil.bat"), L".._.._startup_evil.bat");
  // The colon, the star and the question mark each become an underscore, while the dots and blanks
  // at the end are dropped, not replaced.
  EXPECT_EQ(MsgBubbleFile::SafeFileName(L"a:b*c?.txt. . "), L"a_b_c_.txt");
  // 404 characters go in and 259 come out.
  EXPECT_EQ(MsgBubbleFile::SafeFileName(std::wstring(400, L'n') + L".pdf").size(), 259u);
}

// Long names end in "..." and the extension; the views of each state.
TEST_F(BubbleKindsTest, FileBubbleNamesAndStates) {
  // VisibleOf is asked about all six buttons, so a case fails not only when its own button is
  // missing but also when another one shows.
  const std::vector<std::wstring> buttons = {L"file_saveas", L"file_open", L"file_opendocu",
                                             L"file_cancel", L"file_redl", L"file_reup"};
  app_test::RunOnUiThread([&] {
    const std::string long_name = "The very long annual report of the reading group for the whole school year.pdf";
    MsgBubbleFile* cut = AddBubble<MsgBubbleFile>(host_, File(false, "long", long_name, 5, 0), false);
    const std::wstring shown = LabelText(cut, L"file_info_name");
    EXPECT_LT(shown.size(), long_name.size());
    // The last six characters are three dots and "pdf": the extension follows the dots directly,
    // without a dot of its own.
    EXPECT_EQ(shown.substr(shown.size() - 6), L"...pdf");
    EXPECT_EQ(shown.substr(0, 8), L"The very");
    MsgBubbleFile* bare = AddBubble<MsgBubbleFile>(host_, File(false, "bare", std::string(80, 'x'), 5, 0), false);
    const std::wstring bare_shown = LabelText(bare, L"file_info_name");
    EXPECT_EQ(bare_shown.substr(bare_shown.size() - 3), L"...");
    // A name without an extension ends in exactly three dots. The fourth character from the end
    // must not be a dot, which is what an empty extension with its dot would leave.
    EXPECT_NE(bare_shown.substr(bare_shown.size() - 4), L"....");

    const struct {
      const char* id;
      bool own;
      int status;
      bool local_file;
      // Null where the line holds no fixed text: a file being sent shows its percentage there,
      // which is checked on its own below.
      const wchar_t* status_text_id;
      std::vector<std::wstring> shown;
    } cases[] = {
        {"sent", true, 6, true, L"STRID_SESSION_FILESTATUS_UPLOADED", {}},
        {"sending", true, 4, true, nullptr, {L"file_cancel"}},
        {"cancelled", true, 9, true, L"STRID_SESSION_FILESTATUS_SEND_CANCELLED", {L"file_reup"}},
        {"failed", true, 5, true, L"STRID_SESSION_FILESTATUS_UPLOADERROR", {L"file_reup"}},
        {"lost", true, 5, false, L"STRID_SESSION_FILESTATUS_PATH_ERROR", {}},
        {"received", false, 0, false, L"STRID_SESSION_FILESTATUS_UNDOWNLOADED", {L"file_saveas"}},
    };
    for (const auto& c : cases) {
      vel::IMMessage msg = File(c.own, c.id, "plan.pdf", 2048, c.status);
      // For one's own message this names a file that was never written, so there is a path but
      // nothing behind it. A received file has no path at all.
      if (!c.local_file) msg.local_res_path = c.own ? vbase::UTF16ToUTF8(folder_.path() + L"gone.pdf") : "";
      MsgBubbleFile* b = AddBubble<MsgBubbleFile>(host_, msg, c.own);
      EXPECT_EQ(bubble_test::VisibleOf(b, buttons), c.shown) << c.id;
      if (c.status_text_id) {
        EXPECT_EQ(LabelText(b, L"http_status"), vel_comp::LangText(c.status_text_id)) << c.id;
      }
      if (c.status == 4) {
        EXPECT_TRUE(Shown(b, L"progress_vertlayout"));
        EXPECT_EQ(LabelText(b, L"http_status"), L"0%");
        // The bar itself is painted, not only its area.
        EXPECT_TRUE(FindSubControlByName(b, L"http_progress")->IsVisible());
      }
      // "lost" and "failed" share status 5 and differ only in the file on disk. With the file gone
      // there is nothing to send again, so neither the upload button nor the resend mark may show.
      if (std::string(c.id) == "lost") {
        EXPECT_FALSE(Shown(b, L"status_resend"));
      }
    }
    app_test::SaveScreenshot(host_, L"bubbles_files");
  });
}

// A click on a location asks for the map page with the place and its
// coordinates; a place without a name ignores clicks.
TEST_F(BubbleKindsTest, LocationClickOpensTheMap) {
  // The latitude comes first, then the longitude, each with six decimals, and then the closing 15.
  EXPECT_EQ(MsgBubbleLocation::FormatCoordinates(30.5, 120.25), "30.500000,120.250000,15");
  std::mutex mutex;
  std::vector<std::string> opened;
  // The opener replaces the real one for all location bubbles and may be called on another thread,
  // hence the mutex. It holds references to |mutex| and |opened|, which are locals of this test,
  // so it must be taken out again before the test ends.
  MsgBubbleLocation::SetMapOpenerForTesting([&](const std::string& title, const std::string& coordinates) {
    std::lock_guard<std::mutex> guard(mutex);
    opened.push_back(title + "|" + coordinates);
  });
  MsgBubbleLocation* named = nullptr;
  MsgBubbleLocation* unnamed = nullptr;
  app_test::RunOnUiThread([&] {
    // The tags in the title have to reach the opener as they are, as part of the name and not as
    // markup.
    named = AddBubble<MsgBubbleLocation>(host_, Location(false, "named", "<b>西湖</b>"), false);
    unnamed = AddBubble<MsgBubbleLocation>(host_, Location(false, "unnamed", ""), false);
  });
  // The place without a name is clicked first: were its click not ignored, it would add an entry
  // to |opened|, and the comparison with a single entry would fail.
  bubble_test::ClickOn(host_, FindSubControlByName(unnamed, L"location_title"));
  bubble_test::ClickOn(host_, FindSubControlByName(named, L"location_title"));
  // Waits for at most 1500 rounds of 20 ms, about 30 seconds. The lock is held only while looking,
  // never during the sleep, or the opener could hardly get in. The short sleep after the loop
  // leaves time for an unwanted second request.
  for (int i = 0; i < 1500; ++i) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      if (!opened.empty()) break;
    }
    ::Sleep(20);
  }
  ::Sleep(100);
  // Taken out before the result is read, so that a later click cannot reach the locals that the
  // opener refers to.
  MsgBubbleLocation::SetMapOpenerForTesting(nullptr);
  std::lock_guard<std::mutex> guard(mutex);
  EXPECT_EQ(opened, std::vector<std::string>{"<b>西湖</b>|30.500000,120.250000,15"});
}

// Only pictures of the shipped catalogs: anything else is the fallback tip.
TEST_F(BubbleKindsTest, StickersOutsideTheShippedCatalogsShowTheFallback) {
  // Each entry breaks at another step: a catalog that is a path, an unknown picture in a real
  // catalog, a path from a real catalog into a neighbouring one, an unknown catalog, data that is
  // no object, no data, and no JSON. The doubled escapes leave single backslashes once C++ and
  // JSON have read them.
  const char* const attaches[] = {
      "{\"type\":3,\"data\":{\"catalog\":\"..\\\\..\\\\windows\",\"chartlet\":\"win\"}}",
      "{\"type\":3,\"data\":{\"catalog\":\"mochi\",\"chartlet\":\"mochi999\"}}",
      "{\"type\":3,\"data\":{\"catalog\":\"mochi\",\"chartlet\":\"..\\\\kumo\\\\kumo001\"}}",
      "{\"type\":3,\"data\":{\"catalog\":\"nosuch\",\"chartlet\":\"nosuch001\"}}",
      "{\"type\":3,\"data\":\"mochi001\"}",
      "{\"type\":3}",
      "not json"};
  app_test::RunOnUiThread([&] {
    int n = 0;
    for (const char* attach : attaches) {
      MsgBubbleSticker* b = AddBubble<MsgBubbleSticker>(host_, Custom(false, "bad" + std::to_string(n++), attach), false);
      EXPECT_TRUE(b->picture().empty()) << attach;
      EXPECT_TRUE(Shown(b, L"sticker_fallback")) << attach;
      // The visible box alone would not do: the tip inside it has to be visible too, or the row
      // would be empty.
      EXPECT_EQ(bubble_test::VisibleOf(FindSubControlByName(b, L"sticker_fallback"), {L"unknown_tip"}),
                std::vector<std::wstring>{L"unknown_tip"});
    }
    // Finger-guessing: unreadable shows the plain hand; a value out of range keeps the skin's.
    EXPECT_EQ(AddBubble<MsgBubbleFinger>(host_, Custom(false, "f1", "{\"type\":1}"), false)->picture(), L"jsb.png");
    // Together with kFinger in the first test this covers all three hands: 1 is jsb_s.png, 2 is
    // jsb_j.png and 3 is jsb_b.png. The 9 further down ends with the same jsb.png as an attachment
    // without data.
    EXPECT_EQ(AddBubble<MsgBubbleFinger>(host_, Custom(false, "f2", "{\"type\":1,\"data\":{\"value\":1}}"), false)->picture(),
              L"jsb_s.png");
    EXPECT_EQ(AddBubble<MsgBubbleFinger>(host_, Custom(false, "f3", "{\"type\":1,\"data\":{\"value\":3}}"), false)->picture(),
              L"jsb_b.png");
    EXPECT_EQ(AddBubble<MsgBubbleFinger>(host_, Custom(false, "f4", "{\"type\":1,\"data\":{\"value\":9}}"), false)->picture(),
              L"jsb.png");
    bubble_test::PaintNow(host_);
    app_test::SaveScreenshot(host_, L"bubbles_sticker_fallback");
  });
}

}  // namespace
