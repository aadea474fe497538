/*
 * Checks the Vos wrappers by playing the library's part. A test calls a wrapper, reads back from
 * the double the arguments and callback pointers it was handed, and then calls those pointers on
 * the library's thread through FireAndDeliver. The closures write what they receive into events_,
 * so one comparison covers content, order and dropped reports. Where ownership matters, the
 * closures also capture a shared_ptr token, whose use count shows how many closure copies are
 * still alive before and after the transfer ends.
 */
#include "sdk/vos.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Vos;

typedef void(__cdecl* DownloadCb)(int, const char*, const char*, const char*, const char*,
                                  const void*);
typedef void(__cdecl* UploadCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* ProgressCb)(int64_t, int64_t, const char*, const void*);
typedef void(__cdecl* SpeedCb)(int64_t, const char*, const void*);
typedef void(__cdecl* TransferInfoCb)(int64_t, int64_t, const char*, const void*);

// An address recorded among the arguments.
const void* AddressArg(const RecordedCall& call, size_t index) {
  // The double records a pointer as decimal text, so "0" comes back as a null pointer. A missing
  // index or text that is not a number throws here, which stops the test before a wrong address is
  // called.
  return reinterpret_cast<const void*>(static_cast<intptr_t>(std::stoll(call.args.at(index))));
}

class VosTest : public EventRecordingDllTest {};

// A plain TEST is enough because the parsers need neither the library nor its double. An extension
// that is empty or not an object gives an empty res_id, and a number is turned into text: 7
// becomes "7".
TEST(VosRecordsTest, ResIdComesFromAnObjectExtension) {
  const struct {
    const char* extension;
    const char* res_id;
  } cases[] = {{R"({"res_id":"task-1"})", "task-1"}, {"{}", ""}, {"[]", ""}, {"", ""},
               {R"({"res_id":7})", "7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    vel::UploadMediaResult result;
    vel::ParseUploadMediaResult("http://u", c.extension, result);
    EXPECT_EQ("http://u", result.url);
    EXPECT_EQ(c.res_id, result.res_id);
    vel::ProgressData data;
    vel::ParseProgressData(c.extension, data);
    EXPECT_EQ(c.res_id, data.res_id);
  }
}

TEST_F(VosTest, RequiredArgumentsAreChecked) {
  EXPECT_FALSE(Vos::Upload("", [](vel::VELResCode, const std::string&) {}));
  EXPECT_FALSE(Vos::UploadEx("", "{}", [](vel::VELResCode, const vel::UploadMediaResult&) {}));
  EXPECT_FALSE(Vos::Download("", nullptr));
  vel::IMMessage without_res_id;
  without_res_id.client_msg_id = "c1";
  EXPECT_FALSE(Vos::StopDownloadMedia(without_res_id));
  vel::IMMessage without_client_id;
  without_client_id.local_res_id = "r1";
  EXPECT_FALSE(Vos::StopDownloadMedia(without_client_id));
  // SetUp cleared the records, so an empty list proves that the refused calls returned before
  // reaching the library.
  EXPECT_TRUE(Double().Calls().empty());

  vel::IMMessage message;
  message.client_msg_id = "c1";
  message.local_res_id = "r1";
  EXPECT_TRUE(Vos::StopDownloadMedia(message));
  EXPECT_EQ(std::vector<std::string>{message.ToJsonString(false)},
            Double().LastCall("vel_vos_stop_download_media").args);
  EXPECT_TRUE(Vos::StopUploadEx("task-9", "e"));
  EXPECT_EQ((std::vector<std::string>{"task-9", "e"}),
            Double().LastCall("vel_vos_stop_upload_ex").args);
}

TEST_F(VosTest, EmptyClosuresHandTheSdkNoUserData) {
  vel::IMMessage message;
  message.client_msg_id = "c1";
  EXPECT_TRUE(Vos::DownloadMedia(message, nullptr));
  RecordedCall media = Double().LastCall("vel_vos_download_media");
  EXPECT_EQ(message.ToJsonString(false), media.args[0]);
  EXPECT_EQ(nullptr, media.user_data);
  EXPECT_EQ(nullptr, AddressArg(media, 2));
  EXPECT_NE(nullptr, media.callback);

  EXPECT_TRUE(Vos::UploadEx("C:\\d.pdf", R"({"upload_type":1})", nullptr));
  RecordedCall ex = Double().LastCall("vel_vos_upload_ex");
  EXPECT_EQ("C:\\d.pdf", ex.args[0]);
  EXPECT_EQ(R"({"upload_type":1})", ex.args[1]);
  // The result's user data is null, and so are those of the three reports, which sit at arguments
  // 3, 5 and 7, each just after its callback.
  EXPECT_EQ(nullptr, ex.user_data);
  EXPECT_EQ(nullptr, AddressArg(ex, 3));
  EXPECT_EQ(nullptr, AddressArg(ex, 5));
  EXPECT_EQ(nullptr, AddressArg(ex, 7));
}

TEST_F(VosTest, ProgressComesBeforeTheSingleResult) {
  auto token = std::make_shared<int>(0);
  EXPECT_TRUE(Vos::Download(
      "http://file",
      [this, token](vel::VELResCode code, const std::string& path, const std::string& call_id,
                    const std::string& res_id) {
        Note("done " + std::to_string(code) + " " + path + " " + call_id + " " + res_id);
      },
      [this, token](int64_t done, int64_t total) {
        Note(std::to_string(done) + "/" + std::to_string(total));
      }));
  // One reference is the local token; the other two belong to the stored copies of the result and
  // progress closures.
  EXPECT_EQ(3, token.use_count());
  const RecordedCall call = Double().LastCall("vel_vos_download");
  EXPECT_EQ("http://file", call.args[0]);
  const void* progress_data = AddressArg(call, 2);
  const auto progress = reinterpret_cast<ProgressCb>(const_cast<void*>(AddressArg(call, 1)));
  ASSERT_NE(nullptr, progress_data);
  FireAndDeliver([=] {
    // 5000000000 does not fit in 32 bits, so a byte count narrowed on its way would change the
    // recorded text.
    progress(0, 5000000000LL, "", progress_data);
    progress(5000000000LL, 5000000000LL, nullptr, progress_data);
    auto result = reinterpret_cast<DownloadCb>(call.callback);
    // The null call id must arrive as an empty string, which leaves two spaces before the "r" in
    // the expected event.
    result(200, "C:\\f", nullptr, "r", "", call.user_data);
    progress(1, 1, "", progress_data);                      // after the end: dropped
    result(200, "again", "", "", "", call.user_data);       // a second result: dropped
  });
  EXPECT_EQ((std::vector<std::string>{"0/5000000000", "5000000000/5000000000", "done 200 C:\\f  r"}),
            events_);
  ExpectUiThread();
  EXPECT_EQ(1, token.use_count());  // the transfer and its progress copy are gone
}

TEST_F(VosTest, UploadWithoutResultClosureStillReportsAndFrees) {
  auto token = std::make_shared<int>(0);
  EXPECT_TRUE(Vos::Upload("C:\\a.png", nullptr, [this, token](int64_t done, int64_t total) {
    Note(std::to_string(done) + "/" + std::to_string(total));
  }));
  // Two references: the local token and the progress closure.
  EXPECT_EQ(2, token.use_count());
  const RecordedCall call = Double().LastCall("vel_vos_upload");
  EXPECT_EQ("C:\\a.png", call.args[0]);
  ASSERT_NE(nullptr, call.user_data);  // a holder for the progress copy
  const void* progress_data = AddressArg(call, 2);
  const auto progress = reinterpret_cast<ProgressCb>(const_cast<void*>(AddressArg(call, 1)));
  FireAndDeliver([=] {
    progress(3, 4, "", progress_data);
    reinterpret_cast<UploadCb>(call.callback)(200, "http://u", "", call.user_data);
  });
  EXPECT_EQ(std::vector<std::string>{"3/4"}, events_);
  // The result had no closure to call, yet its arrival must still release the progress copy.
  EXPECT_EQ(1, token.use_count());
}

TEST_F(VosTest, ExtendedUploadDeliversEveryReport) {
  auto token = std::make_shared<int>(0);
  EXPECT_TRUE(Vos::UploadEx(
      "C:\\d.pdf", "{}",
      [this, token](vel::VELResCode code, const vel::UploadMediaResult& result) {
        Note("done " + std::to_string(code) + " " + result.url + " [" + result.res_id + "]");
      },
      [this, token](int64_t done, int64_t total, const vel::ProgressData& data) {
        Note(std::to_string(done) + "/" + std::to_string(total) + " " + data.res_id);
      },
      [this, token](int64_t speed) { Note("speed " + std::to_string(speed)); },
      [this, token](int64_t size, int64_t speed) {
        Note("info " + std::to_string(size) + " " + std::to_string(speed));
      }));
  // Five references: the local token plus the result, progress, speed and transfer info closures.
  EXPECT_EQ(5, token.use_count());
  const RecordedCall call = Double().LastCall("vel_vos_upload_ex");
  // Arguments 2 to 7 are three pairs of callback and user data, in the order progress, speed,
  // transfer info. The result callback and its user data are recorded apart, in call.callback and
  // call.user_data.
  const auto progress = reinterpret_cast<ProgressCb>(const_cast<void*>(AddressArg(call, 2)));
  const auto speed = reinterpret_cast<SpeedCb>(const_cast<void*>(AddressArg(call, 4)));
  const auto info = reinterpret_cast<TransferInfoCb>(const_cast<void*>(AddressArg(call, 6)));
  const void* progress_data = AddressArg(call, 3);
  const void* speed_data = AddressArg(call, 5);
  const void* info_data = AddressArg(call, 7);
  FireAndDeliver([=] {
    progress(0, 10, R"({"res_id":"task-1"})", progress_data);
    speed(512, "", speed_data);
    info(10, 256, "", info_data);
    reinterpret_cast<UploadCb>(call.callback)(200, "http://doc", "{}", call.user_data);
  });
  // The result's extension is "{}", so its res_id is empty and prints as "[]"; the "task-1" of the
  // progress report is not carried over to it.
  EXPECT_EQ((std::vector<std::string>{"0/10 task-1", "speed 512", "info 10 256",
                                      "done 200 http://doc []"}),
            events_);
  ExpectUiThread();
  EXPECT_EQ(1, token.use_count());
}

TEST_F(VosTest, RegisteredDownloadNotificationStays) {
  Vos::RegDownloadCb([this](vel::VELResCode code, const std::string& path,
                            const std::string& call_id, const std::string& res_id) {
    Note(std::to_string(code) + " " + path + " " + call_id + " " + res_id);
  });
  const RecordedCall call = Double().LastCall("vel_vos_reg_download_cb");
  EXPECT_TRUE(call.args.empty());
  FireAndDeliver([=] {
    auto notify = reinterpret_cast<DownloadCb>(call.callback);
    // Both notifications pass the same user data: a registered callback is not used up by its
    // first call, unlike the result of a transfer.
    notify(200, "C:\\a", "bob", "m1", "", call.user_data);
    notify(404, nullptr, "t1", "m2", nullptr, call.user_data);
  });
  EXPECT_EQ((std::vector<std::string>{"200 C:\\a bob m1", "404  t1 m2"}), events_);
  ExpectUiThread();
}

// A message's download asked for without a result closure reports through
// the registered download callback; one with its own closure only there.
TEST_F(VosTest, AMediaDownloadWithoutItsOwnClosureReportsThroughTheRegisteredOne) {
  Vos::RegDownloadCb([this](vel::VELResCode code, const std::string& path,
                            const std::string& call_id, const std::string& res_id) {
    Note("registered " + std::to_string(code) + " " + path + " " + call_id + " " + res_id);
  });
  vel::IMMessage message;
  message.client_msg_id = "m1";
  EXPECT_TRUE(Vos::DownloadMedia(message, nullptr));
  const RecordedCall bare = Double().LastCall("vel_vos_download_media");
  EXPECT_TRUE(Vos::DownloadMedia(message, [this](vel::VELResCode code, const std::string&,
                                                 const std::string&, const std::string& res_id) {
    Note("own " + std::to_string(code) + " " + res_id);
  }));
  const RecordedCall own = Double().LastCall("vel_vos_download_media");
  FireAndDeliver([=] {
    // This call was made with an empty closure, so its callback has none of its own to run and
    // hands the result to the registered one.
    reinterpret_cast<DownloadCb>(bare.callback)(414, "", "bob", "m1", "", bare.user_data);
    reinterpret_cast<DownloadCb>(own.callback)(200, "C:\\b", "bob", "m1", "", own.user_data);
  });
  // The comparison is exact, so it also shows that the second result did not reach the registered
  // closure as well.
  EXPECT_EQ((std::vector<std::string>{"registered 414  bob m1", "own 200 m1"}), events_);
  ExpectUiThread();
}

TEST_F(VosTest, CleanupFreesTransfersWhoseResultNeverCame) {
  auto token = std::make_shared<int>(0);
  EXPECT_TRUE(Vos::UploadEx(
      "C:\\d.pdf", "{}", nullptr,
      [token](int64_t, int64_t, const vel::ProgressData&) {}, [token](int64_t) {}));
  // Three references: the local token, the progress closure and the speed closure.
  EXPECT_EQ(3, token.use_count());
  const RecordedCall call = Double().LastCall("vel_vos_upload_ex");
  ASSERT_NE(nullptr, call.user_data);
  // No result is fired in this test, so the stored copies have to be released by Cleanup. SetUp
  // calls Init again if it finds no instance, which lets further tests run after this one.
  vel::Client::Cleanup();
  EXPECT_EQ(1, token.use_count());
}

}  // namespace
}  // namespace sdk_test
