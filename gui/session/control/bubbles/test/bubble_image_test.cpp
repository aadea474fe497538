// The picture, burn-after-reading and video bubbles in a chat list of a real
// window: pictures fitted into 270 x 180 (GIFs from their own file), the
// download marks, a burnt picture shown once and gone from disk, a video
// fetched once and handed only as a video to the player.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/thread_ids.h"
#include "app/test/app_test_support.h"
#include "app/test/small_windows_support.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"
#include "capture/test/picture_files.h"
#include "gui/session/control/bubbles/bubble_image.h"
#include "gui/session/control/bubbles/bubble_snapchat.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "gui/session/control/bubbles/bubble_video.h"
#include "gui/session/control/bubbles/image_view_link.h"
#include "gui/session/control/bubbles/message_link.h"
#include "gui/session/control/bubbles/test/bubble_test_support.h"
#include "module/msglog/msg_extend_db.h"
#include "module/service/chat_session_links.h"
#include "sdk/client.h"
#include "ui/control/label.h"

namespace {

using bubble_test::AddBubble;
using bubble_test::ChatHost;
using bubble_test::MakeMessage;
using vel_comp::FindSubControlByName;
using vel_comp::IsExistingFile;
using vel_comp::MsgBubbleImage;
using vel_comp::MsgBubbleSnapChat;
using vel_comp::MsgBubbleVideo;

const int kMsgTypeImage = 1;
const int kMsgTypeVideo = 3;
const int kMsgTypeCustom = 100;

// The session box as the burnt bubble sees it.
class BoxStandIn : public vel_comp::SessionBoxLink {
 public:
  void QueryTeamInfo() override {}
  void QueryTeamMembers() override {}
  void OnReceiveWritingNotify(const vel::IMMessage&) override {}
  vel::TeamMemberProperty GetTeamMemberInfo(const std::string&) override { return {}; }
  void RemoveMsgItem(const std::string& id) override { removed.push_back(id); }
  std::vector<std::string> removed;
};

struct Viewed {
  std::wstring path;
  bool forbid_save = false;
};

class PictureBubbleTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    app_test::EnsureUiThread();
    app_test::EnsureProductToolkit();
    bubble_test::EnsureMiscThread();
    app_test::RunOnUiThread([] {
      ASSERT_TRUE(vel::Client::Init("bubble-test-key", "Velmora", "", vel::SDKConfig()));
      LoginSession::GetInstance()->SetLoginInfo(bubble_test::kSelf, "", "");
      ::SHCreateDirectoryExW(nullptr, GetCurrentUserImagePath().c_str(), nullptr);
    });
  }

 protected:
  void SetUp() override {
    folder_.reset(new app_test::TempFolder());
    host_ = bubble_test::OpenHost(560, 600);
    ASSERT_NE(host_, nullptr);
    app_test::RunOnUiThread([this] {
      image_folder_ = GetCurrentUserImagePath();
      vel_comp::SetImageViewOpener([this](const std::wstring& path, bool, bool forbid_save, const std::string&) {
        viewed_.push_back(Viewed{path, forbid_save});
        return true;
      });
      vel_comp::ChatSessionLinks links;
      links.find_session_box = [this](const std::string& id) -> vel_comp::SessionBoxLink* {
        return id == bubble_test::kPeer ? &box_ : nullptr;
      };
      vel_comp::SetChatSessionLinks(links);
    });
  }
  void TearDown() override {
    app_test::RunOnUiThread([] {
      vel_comp::SetImageViewOpener(nullptr);
      vel_comp::SetChatSessionLinks(vel_comp::ChatSessionLinks());
    });
    bubble_test::CloseHost(host_);
    folder_.reset();
  }

  // A picture message whose file is |path|.
  vel::IMMessage PictureMessage(bool own, const std::string& id, const std::wstring& path) {
    vel::IMMessage msg = MakeMessage(kMsgTypeImage, own, id);
    msg.local_res_path = vbase::UTF16ToUTF8(path);
    return msg;
  }

  std::unique_ptr<app_test::TempFolder> folder_;
  std::wstring image_folder_;
  ChatHost* host_ = nullptr;
  BoxStandIn box_;
  std::vector<Viewed> viewed_;
};

// Display sizes and thumbnails: large pictures fit 270 x 180 through a
// thumbnail file, GIFs show from their own file at the fitted size, small
// pictures as they are (the tiniest without the frame). The size is there
// at once, from the picture's header; the thumbnail once the misc thread
// has written it.
TEST_F(PictureBubbleTest, PicturesFitTheThumbnailBox) {
  const struct {
    const char* id;
    int width, height;
    const wchar_t* mime;
    SIZE shown;
    bool thumbnail;  // shown from the thumbnail file
    bool frame;      // the frame drawn over it stays
  } cases[] = {{"wide", 1000, 500, L"image/png", {270, 135}, true, true},
               {"tall", 600, 900, L"image/jpeg", {120, 180}, true, true},
               {"gif", 540, 360, L"image/gif", {270, 180}, false, true},
               {"small", 200, 150, L"image/png", {200, 150}, false, true},
               {"tiny", 60, 40, L"image/png", {60, 40}, false, false},
               {"narrow", 73, 40, L"image/png", {73, 40}, false, true}};
  for (const auto& c : cases) {
    const std::wstring path = folder_->path() + vbase::UTF8ToUTF16(c.id) + L".pic";
    ASSERT_TRUE(capture_test::WriteTestPicture(path, c.mime, c.width, c.height)) << c.id;
    MsgBubbleImage* bubble = nullptr;
    app_test::RunOnUiThread([&] {
      bubble = AddBubble<MsgBubbleImage>(host_, PictureMessage(false, c.id, path), false);
      ui::Control* image = FindSubControlByName(bubble, L"image");
      EXPECT_EQ(image->GetFixedWidth(), c.shown.cx) << c.id;
      EXPECT_EQ(image->GetFixedHeight(), c.shown.cy) << c.id;
      EXPECT_TRUE(bubble->IsPictureCheckPending()) << c.id;
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !bubble->IsPictureCheckPending(); })) << c.id;
    app_test::RunOnUiThread([&] {
      ui::Control* image = FindSubControlByName(bubble, L"image");
      EXPECT_EQ(image->GetFixedWidth(), c.shown.cx) << c.id;
      EXPECT_EQ(bubble->GetImagePath(), path);
      EXPECT_EQ(bubble->GetThumbnailPath(), image_folder_ + L"thumb_" + vbase::UTF8ToUTF16(c.id) + L".pic");
      EXPECT_EQ(image->GetBkImage(), c.thumbnail ? bubble->GetThumbnailPath() : path) << c.id;
      EXPECT_EQ(IsExistingFile(bubble->GetThumbnailPath()), c.thumbnail) << c.id;
      if (c.thumbnail) {
        const SIZE thumb = capture_test::PictureSize(bubble->GetThumbnailPath());
        EXPECT_EQ(thumb.cx, 270);
        EXPECT_EQ(thumb.cy, 180);
      }
      EXPECT_EQ(!image->GetForeStateImage(ui::kControlStateNormal).empty(), c.frame) << c.id;
      EXPECT_FALSE(bubble->NeedDownloadResource());
      EXPECT_TRUE(bubble_test::VisibleOf(bubble, bubble_test::StatusMarkNames()).empty()) << c.id;
    });
  }
}

// Pictures still on their way (to the place the library named), failed,
// fetched nowhere, or with a digest that names no file.
TEST_F(PictureBubbleTest, MarksFollowTheAttachment) {
  const std::string md5 = "0123456789abcdef0123456789ABCDEF";
  const std::string good = "{\"md5\":\"" + md5 + "\",\"url\":\"x\"}";
  const std::vector<std::wstring> loading = {L"status_loading"};
  const std::vector<std::wstring> failed = {L"status_reload", L"status_load_failed"};
  const struct {
    const char* id;
    std::string attach;
    int rescode;
    bool placed;
    std::vector<std::wstring> marks;
    bool needs_download;
  } cases[] = {{"coming", good, 0, true, loading, true},
               {"coming200", good, 200, true, loading, true},
               {"nowhere", good, 200, false, failed, true},
               {"failed", good, 10414, true, failed, true},
               {"odd", good, 123, true, failed, true},
               {"evil", "{\"md5\":\"..\\\\..\\\\windows\\\\win.ini\"}", 0, true, failed, false},
               {"short", "{\"md5\":\"abc\"}", 0, true, failed, false}};
  for (const auto& c : cases) {
    app_test::RunOnUiThread([&] {
      vel::IMMessage msg = MakeMessage(kMsgTypeImage, false, c.id);
      msg.attach = c.attach;
      msg.rescode = static_cast<vel::VELResCode>(c.rescode);
      if (c.placed) msg.local_res_path = vbase::UTF16ToUTF8(image_folder_ + L"on_its_way_" + vbase::UTF8ToUTF16(c.id));
      MsgBubbleImage* bubble = AddBubble<MsgBubbleImage>(host_, msg, false);
      EXPECT_EQ(bubble_test::VisibleOf(bubble, bubble_test::StatusMarkNames()), c.marks) << c.id;
      EXPECT_EQ(bubble->NeedDownloadResource(), c.needs_download) << c.id;
      if (c.needs_download) {
        EXPECT_EQ(bubble->GetImagePath(), image_folder_ + vbase::UTF8ToUTF16(md5));
      }
    });
  }
  // The download's result: a failure offers "download again", a success shows it.
  MsgBubbleImage* bubble = nullptr;
  app_test::RunOnUiThread([&] {
    vel::IMMessage msg = MakeMessage(kMsgTypeImage, false, "arrives");
    msg.attach = "{\"md5\":\"" + md5 + "\"}";
    bubble = AddBubble<MsgBubbleImage>(host_, msg, false);
    bubble->OnDownloadCallback(false);
    EXPECT_EQ(bubble_test::VisibleOf(bubble, bubble_test::StatusMarkNames()),
              (std::vector<std::wstring>{L"status_reload", L"status_load_failed"}));
    ASSERT_TRUE(capture_test::WriteTestPicture(bubble->GetImagePath(), L"image/png", 100, 80));
    bubble->OnDownloadCallback(true);
    EXPECT_TRUE(bubble_test::VisibleOf(bubble, bubble_test::StatusMarkNames()).empty());
    EXPECT_EQ(FindSubControlByName(bubble, L"image")->GetBkImage(), bubble->GetImagePath());
    EXPECT_FALSE(bubble->NeedDownloadResource());
  });
  // The misc thread reads the picture before it can be deleted.
  ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !bubble->IsPictureCheckPending(); }));
  app_test::RunOnUiThread([&] {
    EXPECT_TRUE(FindSubControlByName(bubble, L"image")->GetParent()->IsEnabled());
    EXPECT_TRUE(::DeleteFileW(bubble->GetImagePath().c_str()));
  });
}

// A click opens the picture in the viewer; the bubble is painted with it.
TEST_F(PictureBubbleTest, ClickOpensTheViewer) {
  const std::wstring path = folder_->path() + L"blue.png";
  ASSERT_TRUE(capture_test::WriteTestPicture(path, L"image/png", 160, 100));
  MsgBubbleImage* left = nullptr;
  MsgBubbleImage* right = nullptr;
  app_test::RunOnUiThread([&] {
    left = AddBubble<MsgBubbleImage>(host_, PictureMessage(false, "view-left", path), false, true);
    right = AddBubble<MsgBubbleImage>(host_, PictureMessage(true, "view-right", path), true);
  });
  bubble_test::ClickOn(host_, FindSubControlByName(left, L"image"));
  ASSERT_EQ(viewed_.size(), 1u);
  EXPECT_EQ(viewed_[0].path, path);
  EXPECT_FALSE(viewed_[0].forbid_save);
  app_test::RunOnUiThread([&] {
    for (MsgBubbleImage* bubble : {left, right}) {
      const RECT rc = bubble_test::OnScreen(host_, FindSubControlByName(bubble, L"image"));
      // The picture's left half is red, its right half blue.
      const int middle = (rc.top + rc.bottom) / 2;
      EXPECT_EQ(bubble_test::PixelAt(host_, rc.left + (rc.right - rc.left) / 4, middle), 0xFF0000u);
      EXPECT_EQ(bubble_test::PixelAt(host_, rc.right - (rc.right - rc.left) / 4, middle), 0x0000FFu);
    }
    RECT client;
    ::GetClientRect(host_->GetHWND(), &client);
    EXPECT_LT(bubble_test::OnScreen(host_, FindSubControlByName(left, L"image")).left, client.right / 4);
    EXPECT_GT(bubble_test::OnScreen(host_, FindSubControlByName(right, L"image")).right, client.right * 3 / 4);
    app_test::SaveScreenshot(host_, L"bubbles_image");
  });
}

// Burn after reading: the theme's placeholder with "click to view"; a click
// shows the picture once without saving, deletes the message and its file.
TEST_F(PictureBubbleTest, BurnAfterReadingShowsOnceAndIsGone) {
  const std::wstring received = image_folder_ + L"burn_received.png";
  ASSERT_TRUE(capture_test::WriteTestPicture(received, L"image/png", 300, 200));
  const std::wstring own_original = folder_->path() + L"my_picture.png";
  ASSERT_TRUE(capture_test::WriteTestPicture(own_original, L"image/png", 300, 200));
  auto burn_message = [](bool own, const char* id, const std::wstring& path) {
    vel::IMMessage msg = MakeMessage(kMsgTypeCustom, own, id);
    msg.attach = "{\"type\":2,\"data\":{\"url\":\"http://files.invalid/burn\",\"md5\":\"x\"}}";
    msg.local_res_path = vbase::UTF16ToUTF8(path);
    return msg;
  };
  MsgBubbleSnapChat* left = nullptr;
  MsgBubbleSnapChat* right = nullptr;
  app_test::RunOnUiThread([&] {
    left = AddBubble<MsgBubbleSnapChat>(host_, burn_message(false, "burn-left", received), false);
    right = AddBubble<MsgBubbleSnapChat>(host_, burn_message(true, "burn-right", own_original), true);
    for (auto* bubble : {left, right}) {
      const bool own = bubble == right;
      ui::Control* image = FindSubControlByName(bubble, L"image");
      EXPECT_EQ(image->GetBkImage(), MsgBubbleSnapChat::PlaceholderPath(own));
      EXPECT_EQ(MsgBubbleSnapChat::PlaceholderPath(own).find(ui::GlobalResources::GetResourcePath()), 0u);
      EXPECT_TRUE(image->GetForeStateImage(ui::kControlStateNormal).empty());
      EXPECT_FALSE(bubble->NeedDownloadResource());
      EXPECT_EQ(bubble->GetMessageRecord().local_res_path,
                vbase::UTF16ToUTF8(MsgBubbleSnapChat::PlaceholderPath(own)));
    }
  });
  // Without a viewer nothing is burnt.
  app_test::RunOnUiThread([] { vel_comp::SetImageViewOpener(nullptr); });
  bubble_test::ClickOn(host_, FindSubControlByName(left, L"image"));
  EXPECT_TRUE(IsExistingFile(received));
  EXPECT_TRUE(box_.removed.empty());
  app_test::RunOnUiThread([this] {
    vel_comp::SetImageViewOpener([this](const std::wstring& path, bool, bool forbid_save, const std::string&) {
      viewed_.push_back(Viewed{path, forbid_save});
      return true;
    });
  });
  bubble_test::ClickOn(host_, FindSubControlByName(left, L"image"));
  ASSERT_EQ(viewed_.size(), 1u);
  EXPECT_EQ(viewed_[0].path, received);
  EXPECT_TRUE(viewed_[0].forbid_save);
  EXPECT_EQ(box_.removed, std::vector<std::string>{"burn-left"});
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !IsExistingFile(received); }));
  // One's own sent picture is shown once too, but the file one sent from
  // stays on the disk.
  bubble_test::ClickOn(host_, FindSubControlByName(right, L"image"));
  ASSERT_EQ(viewed_.size(), 2u);
  EXPECT_EQ(viewed_[1].path, own_original);
  EXPECT_EQ(box_.removed.back(), "burn-right");
  app_test::FlushUiThread();
  ::Sleep(200);
  EXPECT_TRUE(IsExistingFile(own_original));
}

// The video: a stored download is used and never fetched again; a click
// plays only a video file, on the misc thread.
TEST_F(PictureBubbleTest, VideoIsFetchedOnceAndPlayedOnlyAsVideo) {
  struct Opened {
    std::mutex mutex;
    std::vector<std::wstring> targets;
  };
  auto opened = std::make_shared<Opened>();
  vel_comp::SetMessageLinkShellForTesting([opened](const std::wstring& target) {
    std::lock_guard<std::mutex> guard(opened->mutex);
    opened->targets.push_back(target);
  });
  const std::wstring video = image_folder_ + L"clip.mp4";
  const std::wstring disguised = image_folder_ + L"clip.exe";
  ASSERT_TRUE(app_test::WriteTextFile(video, "not really a video"));
  ASSERT_TRUE(app_test::WriteTextFile(disguised, "MZ"));
  MsgBubbleVideo* stored = nullptr;
  MsgBubbleVideo* bad = nullptr;
  MsgBubbleVideo* missing = nullptr;
  app_test::RunOnUiThread([&] {
    ASSERT_NE(vel_comp::MsgExDB::GetInstance(), nullptr);
    vel_comp::MsgExDB::GetInstance()->InsertData("video-stored", vbase::UTF16ToUTF8(video), "");
    vel_comp::MsgExDB::GetInstance()->InsertData("video-bad", vbase::UTF16ToUTF8(disguised), "");
    vel::IMMessage msg = MakeMessage(kMsgTypeVideo, false, "video-stored");
    msg.attach = "{\"url\":\"http://files.invalid/clip.mp4\",\"md5\":\"x\"}";
    stored = AddBubble<MsgBubbleVideo>(host_, msg, false);
    msg.client_msg_id = "video-bad";
    bad = AddBubble<MsgBubbleVideo>(host_, msg, true);
    msg.client_msg_id = "video-missing";
    missing = AddBubble<MsgBubbleVideo>(host_, msg, false);
    EXPECT_EQ(stored->GetVideoPath(), video);
    EXPECT_TRUE(missing->GetVideoPath().empty());
    for (MsgBubbleVideo* bubble : {stored, bad, missing}) EXPECT_FALSE(bubble->NeedDownloadResource());
    EXPECT_NE(FindSubControlByName(stored, L"image"), nullptr);
  });
  bubble_test::ClickOn(host_, FindSubControlByName(stored, L"image"));
  bubble_test::ClickOn(host_, FindSubControlByName(bad, L"image"));
  EXPECT_TRUE(app_test::WaitOnUiThreadUntil([&] {
    std::lock_guard<std::mutex> guard(opened->mutex);
    return !opened->targets.empty();
  }));
  app_test::FlushUiThread();
  ::Sleep(200);
  vel_comp::SetMessageLinkShellForTesting(nullptr);
  std::lock_guard<std::mutex> guard(opened->mutex);
  EXPECT_EQ(opened->targets, std::vector<std::wstring>{video});
  ::DeleteFileW(video.c_str());
  ::DeleteFileW(disguised.c_str());
}

// The misc thread has run everything posted to it before the call.
void FlushMiscThread() {
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(vbase::ThreadManager::PostTask(kThreadGlobalMisc, [done] { ::SetEvent(done); }));
  ::WaitForSingleObject(done, INFINITE);
  ::CloseHandle(done);
}

// A picture whose header reads but whose data does not shows as a picture
// that cannot be read always did: no picture at the skin's size, no click.
// A bubble, or its whole window, gone before the misc thread answers drops
// the answer; the thumbnail is still written for the next time.
TEST_F(PictureBubbleTest, UnreadablePicturesAndBubblesGoneBeforeTheAnswer) {
  const std::wstring broken = folder_->path() + L"broken.png";
  const char kBrokenPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\0\x80not a picture after all";
  ASSERT_TRUE(app_test::WriteTextFile(broken, std::string(kBrokenPng, sizeof(kBrokenPng) - 1)));
  const std::wstring text = folder_->path() + L"text.png";
  ASSERT_TRUE(app_test::WriteTextFile(text, "just text"));
  for (const std::wstring& path : {broken, text}) {
    MsgBubbleImage* bubble = nullptr;
    app_test::RunOnUiThread([&] {
      bubble = AddBubble<MsgBubbleImage>(host_, PictureMessage(false, "unreadable", path), false);
    });
    ASSERT_TRUE(app_test::WaitOnUiThreadUntil([&] { return !bubble->IsPictureCheckPending(); }));
    app_test::RunOnUiThread([&] {
      ui::Control* image = FindSubControlByName(bubble, L"image");
      EXPECT_EQ(image->GetFixedWidth(), 120);
      EXPECT_EQ(image->GetFixedHeight(), 90);
      EXPECT_TRUE(image->GetBkImage().empty());
      EXPECT_FALSE(FindSubControlByName(bubble, L"image")->GetParent()->IsEnabled());
      host_->list->Remove(bubble);
    });
  }

  const std::wstring big = folder_->path() + L"big.png";
  ASSERT_TRUE(capture_test::WriteTestPicture(big, L"image/png", 900, 600));
  ChatHost* other = bubble_test::OpenHost(400, 400);
  ASSERT_NE(other, nullptr);
  std::wstring thumbnail;
  app_test::RunOnUiThread([&] {
    // Removed from its list, and a window closed, in the task that made them.
    MsgBubbleImage* removed = AddBubble<MsgBubbleImage>(host_, PictureMessage(false, "removed", big), false);
    ASSERT_TRUE(removed->IsPictureCheckPending());
    thumbnail = removed->GetThumbnailPath();
    host_->list->Remove(removed);
    MsgBubbleImage* closed = AddBubble<MsgBubbleImage>(other, PictureMessage(false, "closed", big), false);
    ASSERT_TRUE(closed->IsPictureCheckPending());
    ::DestroyWindow(other->GetHWND());
  });
  FlushMiscThread();
  app_test::FlushUiThread();
  EXPECT_TRUE(IsExistingFile(thumbnail));
  EXPECT_FALSE(IsExistingFile(thumbnail + L".part"));
  // The list goes on: the same picture shows from its thumbnail at once.
  app_test::RunOnUiThread([&] {
    MsgBubbleImage* again = AddBubble<MsgBubbleImage>(host_, PictureMessage(false, "again", big), false);
    EXPECT_FALSE(again->IsPictureCheckPending());
    EXPECT_EQ(FindSubControlByName(again, L"image")->GetBkImage(), thumbnail);
    host_->list->RemoveAll();
  });
  ::DeleteFileW(thumbnail.c_str());
}

}  // namespace
