// Head images and classroom photos against the test double of vel.dll: the
// file storage's downloads are fired by the test with files it wrote, the
// SDK's data folder is a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/login/login_session.h"
#include "base/util/unicode_conversion.h"
#include "module/service/http_service.h"
#include "module/service/photo_service.h"
#include "module/service/test/service_test_support.h"
#include "module/service/user_service.h"
#include "sdk/test/vel_dll_test_base.h"

namespace service_test {
namespace {

using sdk_test::RecordedCall;

// Shapes of the SDK callbacks that the recorded pointers are cast back to; they must match what
// the service registered.
typedef void(__cdecl* CardsCb)(const char*, const char*, const void*);
typedef void(__cdecl* DownloadCb)(int, const char*, const char*, const char*, const char*, const void*);

class PhotoDoubleTest : public sdk_test::VelDllTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, because the lines below already use the double.
    VelDllTest::SetUp();
    UseDataFolder(folder_.utf8_path());
    // Every MD5 request gets this answer, so the tests know a photo's file name beforehand.
    Double().SetReturn("vel_tool_get_md5", "md5name");
    RunOnUi([this] {
      LoginSession::GetInstance()->SetLoginInfo("dbl_me", "token", "1");
      // One recorder serves both services. An event reads type, id and path, for example "1
      // dbl_pt" and the path for a team icon; the type number tells the kinds apart.
      auto note = [this](PhotoType type, const std::string& id, const std::wstring& path) {
        events_.push_back(std::to_string(type) + " " + id + " " + vbase::UTF16ToUTF8(path));
      };
      unregister_.push_back(vel_comp::PhotoService::GetInstance()->RegPhotoReady(note));
      unregister_.push_back(vel_comp::HttpService::GetInstance()->RegPhotoReady(note));
    });
  }
  // The observers hold |this|, so they have to be gone before the fixture is destroyed.
  void TearDown() override {
    RunOnUi([this] {
      for (auto& unregister : unregister_)
        unregister();
    });
  }

  // Can be called again during a test to move the folder, as the last test does for each case.
  void UseDataFolder(const std::string& folder) { Double().SetReturn("vel_tool_get_user_appdata_dir", folder); }

  // A finished download: a file in the test's folder, handed to the
  // download's result callback.
  std::wstring FinishDownload(const RecordedCall& call, int code, const std::string& content) {
    // The name is fixed, so a second call in the same test writes the file anew.
    const std::wstring downloaded = folder_.path() + L"downloaded.tmp";
    EXPECT_TRUE(WriteFileBytes(downloaded, content));
    const std::string path = vbase::UTF16ToUTF8(downloaded);
    FireAndDeliver([call, code, path] {
      reinterpret_cast<DownloadCb>(call.callback)(code, path.c_str(), "", "", "", call.user_data);
    });
    // Returned so that a test can check whether the service left the file behind.
    return downloaded;
  }

  ScopedTempFolder folder_;
  std::vector<vel_comp::UnregisterCallback> unregister_;
  std::vector<std::string> events_;
};

TEST_F(PhotoDoubleTest, HeadImageFromTheCardIsDownloadedOnceAndThenAnsweredAtOnce) {
  const std::string url = "http://127.0.0.1/vos/head.png";
  // No card is known for dbl_pu yet, so asking for the photo requests the card, and the card's
  // arrival starts the download.
  RunOnUi([] { vel_comp::PhotoService::GetInstance()->GetUserPhoto("dbl_pu"); });  // fetches the card
  const RecordedCall cards = Double().LastCall("vel_user_get_user_name_card");
  const std::string reply = R"([{"accid":"dbl_pu","name":"P","icon":")" + url + R"("}])";
  FireAndDeliver([cards, reply] { reinterpret_cast<CardsCb>(cards.callback)(reply.c_str(), "", cards.user_data); });

  const std::vector<RecordedCall> downloads = Double().CallsOf("vel_vos_download");
  ASSERT_EQ(1u, downloads.size());
  EXPECT_EQ(url, downloads[0].args.at(0));
  // Head images go into the "photo" folder, named by the MD5 text without an extension.
  const std::wstring target = folder_.path() + L"photo\\md5name";
  const std::wstring downloaded = FinishDownload(downloads[0], 200, TinyPng());
  EXPECT_EQ(std::vector<std::string>{"0 dbl_pu " + vbase::UTF16ToUTF8(target)}, events_);
  EXPECT_TRUE(FileExists(target));
  // The file has been moved, not copied, to its final place.
  EXPECT_FALSE(FileExists(downloaded));

  // A second lookup answers at once, without a download.
  events_.clear();
  RunOnUi([&] {
    EXPECT_EQ(target, vel_comp::PhotoService::GetInstance()->GetUserPhoto("dbl_pu"));
    EXPECT_EQ(1, vel_comp::PhotoService::GetInstance()->CheckForDownload(kPhotoTypeUser, url));
    vel::UserNameCard card("dbl_pu");
    card.SetIconUrl(url);
    // With the file in place this starts no download and tells the observers before it returns,
    // which is why the event can be checked inside the same task.
    vel_comp::PhotoService::GetInstance()->DownloadUserPhoto(card);
    EXPECT_EQ(std::vector<std::string>{"0 dbl_pu " + vbase::UTF16ToUTF8(target)}, events_);
  });
  // The count is still the one from the first lookup.
  EXPECT_EQ(1u, Double().CallsOf("vel_vos_download").size());
}

TEST_F(PhotoDoubleTest, ClassroomPhotoIsDownloadedOncePerPhoto) {
  const std::string url = "http://127.0.0.1/vos/member.png";
  // Five lookups follow, and only the first may start a download: the repeat and dbl_m2 ask for a
  // URL already on its way, and dbl_m3 has no usable address.
  RunOnUi([&] {
    vel_comp::HttpService* service = vel_comp::HttpService::GetInstance();
    // A member list asks on every repaint, and two members may share a picture.
    EXPECT_NE(service->GetPhotoDir() + L"md5name", service->GetPhotoPath("dbl_m1", url));
    service->GetPhotoPath("dbl_m1", url);
    service->GetPhotoPath("dbl_m2", url);
    service->GetPhotoPath("dbl_m3", "");               // nothing to fetch
    service->GetPhotoPath("dbl_m3", "ftp://x/a.png");  // not an http address
  });
  const std::vector<RecordedCall> downloads = Double().CallsOf("vel_vos_download");
  ASSERT_EQ(1u, downloads.size());
  FinishDownload(downloads[0], 200, TinyPng());
  const std::string target = vbase::UTF16ToUTF8(folder_.path() + L"demo_res\\md5name");
  // One finished file is reported once for each waiting member, in the order they asked. dbl_m1
  // asked twice but is told once.
  EXPECT_EQ((std::vector<std::string>{"2 dbl_m1 " + target, "2 dbl_m2 " + target}), events_);
  RunOnUi([&] {
    EXPECT_EQ(vbase::UTF8ToUTF16(target), vel_comp::HttpService::GetInstance()->GetPhotoPath("dbl_m1", url));
  });
  EXPECT_EQ(1u, Double().CallsOf("vel_vos_download").size());
}

TEST_F(PhotoDoubleTest, TeamIconGoesIntoTheTeamPhotoFolder) {
  const std::string url = "http://127.0.0.1/vos/team.png";
  RunOnUi([] {
    // A team without a ready icon shows the skin's default picture.
    EXPECT_EQ(L"../public/header/head_team.png", vel_comp::PhotoService::GetInstance()->GetTeamPhoto("dbl_pt", false));
  });
  // A record with just an id and an icon URL is enough to start the download.
  RunOnUi([&] {
    vel::TeamInfo team;
    team.SetTeamID("dbl_pt");
    team.SetIcon(url);
    vel_comp::PhotoService::GetInstance()->DownloadTeamIcon(team);
  });
  const std::vector<RecordedCall> downloads = Double().CallsOf("vel_vos_download");
  ASSERT_EQ(1u, downloads.size());
  FinishDownload(downloads[0], 200, TinyPng());
  // Team icons have a folder of their own, apart from the users' head images.
  const std::wstring target = folder_.path() + L"team_photo\\md5name";
  EXPECT_EQ(std::vector<std::string>{"1 dbl_pt " + vbase::UTF16ToUTF8(target)}, events_);
  EXPECT_TRUE(FileExists(target));
}

// Each case breaks one condition: the content, the length of the target path, or the result code.
// Both services must then stay silent and leave no photo.
TEST_F(PhotoDoubleTest, DownloadsThatCannotBecomeAPhotoAreNotReported) {
  struct Case {
    const char* name;
    int code;
    bool image;
    bool long_folder;
  } cases[] = {
      {"not an image", 200, false, false},
      {"target of 260 characters or more", 200, true, true},
      {"failed download", 500, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    // Clears the calls of the case before, so that exactly two downloads are counted below. The
    // answers for the MD5 text and the folder are set again afterwards.
    Double().Reset();
    // A name for each case keeps a file of one case from answering for another.
    Double().SetReturn("vel_tool_get_md5", "md5case" + std::to_string(n));
    // The 240 letters and a backslash make 241 characters, and "photo\md5case2" adds 14 to reach
    // 255. Any temporary folder path of five characters or more takes the target to 260.
    const std::string folder =
        c.long_folder ? folder_.utf8_path() + std::string(240, 'x') + "\\" : folder_.utf8_path();
    UseDataFolder(folder);
    events_.clear();
    const std::string url = "http://127.0.0.1/vos/case" + std::to_string(n);
    std::wstring photo_dir;
    RunOnUi([&] {
      vel_comp::HttpService::GetInstance()->DownloadPhoto("dbl_case", url);
      // The lambda is called on the spot to build the card inside the argument. The "/head" ending
      // gives this download a URL different from the classroom photo's.
      vel_comp::PhotoService::GetInstance()->DownloadUserPhoto([&] {
        vel::UserNameCard card("dbl_case");
        card.SetIconUrl(url + "/head");
        return card;
      }());
    });
    const std::vector<RecordedCall> downloads = Double().CallsOf("vel_vos_download");
    ASSERT_EQ(2u, downloads.size());
    for (const RecordedCall& download : downloads) {
      const std::wstring downloaded = FinishDownload(download, c.code, c.image ? TinyPng() : "<html>not found</html>");
      // After a failed download the test makes no demand on the temporary file; after code 200 the
      // service has to remove it even when it cannot be used.
      if (c.code == 200) {
        EXPECT_FALSE(FileExists(downloaded));  // the download never stays behind
      }
    }
    EXPECT_TRUE(events_.empty());
    const std::wstring md5 = L"md5case" + std::to_wstring(n);
    // The classroom photo would be in demo_res and the head image in photo, so both places are
    // checked.
    EXPECT_FALSE(FileExists(vbase::UTF8ToUTF16(folder) + L"demo_res\\" + md5));
    EXPECT_FALSE(FileExists(vbase::UTF8ToUTF16(folder) + L"photo\\" + md5));
    RunOnUi([&] {
      // The first test gets 1 here for a photo that is in place; 0 shows that the rejected file
      // does not count as one.
      EXPECT_EQ(0, vel_comp::PhotoService::GetInstance()->CheckForDownload(kPhotoTypeUser, url + "/head"));
    });
  }
}

}  // namespace
}  // namespace service_test
