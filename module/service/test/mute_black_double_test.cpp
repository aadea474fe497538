// The mute and black list service against the test double of vel.dll: the
// lists it loads when created, the change events it follows and the
// refused changes it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/service/mute_black_service.h"
#include "module/service/test/service_test_support.h"
#include "sdk/test/vel_dll_test_base.h"

namespace service_test {
namespace {

using sdk_test::RecordedCall;
using vel_comp::MuteBlackService;

// The double records callbacks untyped. These signatures have to match the SDK's exactly, calling
// convention included, or the casts below would call them with a wrong argument layout.
typedef void(__cdecl* ListsCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* RelationChangedCb)(int, const char*, const char*, const void*);
typedef void(__cdecl* SetRelationCb)(int, const char*, bool, const char*, const void*);

class MuteBlackDoubleTest : public sdk_test::VelDllTest {};

TEST_F(MuteBlackDoubleTest, ListsLoadFollowEventsAndRefusalsAreReported) {
  std::vector<std::string> events;
  // The observers write into locals of this test, so they must be unregistered before it returns;
  // the last RunOnUi does that.
  std::vector<vel_comp::UnregisterCallback> unregister;
  RunOnUi([&] {
    MuteBlackService* service = MuteBlackService::GetInstance();  // created here: loads both lists
    EXPECT_FALSE(service->IsInBlackList("dbl_b1"));             // nothing before the replies
    unregister.push_back(service->RegBlackChange(
        [&events](const std::string& accid, bool black) { events.push_back("black " + accid + " " + std::to_string(black)); }));
    unregister.push_back(service->RegMuteChange(
        [&events](const std::string& accid, bool mute) { events.push_back("mute " + accid + " " + std::to_string(mute)); }));
    unregister.push_back(service->RegSetRelationFailed(
        [&events](bool is_black, vel::VELResCode code, const std::string& accid, bool set) {
          events.push_back("refused " + std::string(is_black ? "black " : "mute ") + std::to_string(code) + " " + accid +
                           " " + std::to_string(set));
        }));
  });
  // Registered when the service was created; kept here so that later events can be fired through
  // it.
  const RecordedCall changed = Double().LastCall("vel_user_reg_special_relationship_changed_cb");
  const std::vector<RecordedCall> lists = Double().CallsOf("vel_user_get_mute_blacklist");
  // Both lists are fetched with the same SDK function, one call for each.
  ASSERT_EQ(2u, lists.size());
  // The same reply goes to both callbacks, so each has to pick its own entries: dbl_b1 is black
  // only, and dbl_m1, which has no is_black key, counts as muted.
  const char* both = R"([{"accid":"dbl_b1","is_black":true},{"accid":"dbl_m1"}])";
  FireAndDeliver([=] {
    reinterpret_cast<ListsCb>(lists[0].callback)(200, both, "", lists[0].user_data);
    reinterpret_cast<ListsCb>(lists[1].callback)(200, both, "", lists[1].user_data);
  });
  RunOnUi([] {
    MuteBlackService* service = MuteBlackService::GetInstance();
    EXPECT_TRUE(service->IsInBlackList("dbl_b1"));
    EXPECT_FALSE(service->IsInMuteList("dbl_b1"));
    EXPECT_TRUE(service->IsInMuteList("dbl_m1"));
  });
  // Checked before any event is fired, so an entry here could only come from loading.
  EXPECT_TRUE(events.empty());  // loading tells nobody

  FireAndDeliver([=] {
    auto fire = reinterpret_cast<RelationChangedCb>(changed.callback);
    // The first event adds dbl_b2 to the black list and the second takes dbl_m1 off the mute list,
    // each with a single object. The third carries an array with the key is_black, in the form of
    // the list reply, and changes the set without telling observers.
    fire(1, R"({"accid":"dbl_b2","black":true})", "", changed.user_data);
    fire(2, R"({"accid":"dbl_m1","mute":false})", "", changed.user_data);
    fire(3, R"([{"accid":"dbl_b3","is_black":true}])", "", changed.user_data);  // silent
  });
  RunOnUi([] {
    MuteBlackService* service = MuteBlackService::GetInstance();
    EXPECT_TRUE(service->IsInBlackList("dbl_b2"));
    EXPECT_TRUE(service->IsInBlackList("dbl_b3"));
    EXPECT_FALSE(service->IsInMuteList("dbl_m1"));
  });
  // dbl_b3 is missing on purpose, although the set holds it by now. The flags print as 1 and 0.
  EXPECT_EQ((std::vector<std::string>{"black dbl_b2 1", "mute dbl_m1 0"}), events);

  // A refused change reaches the caller and the failure observers; the
  // sets wait for the SDK's change event, which does not come.
  events.clear();
  // Filled by a callback that runs only when the reply is fired below, so it has to live outside
  // the lambda that makes the request.
  std::string result;
  RunOnUi([&result] {
    MuteBlackService::GetInstance()->SetBlack("dbl_b4", true, [&result](vel::VELResCode code, const std::string& accid, bool set) {
      result = std::to_string(code) + " " + accid + " " + std::to_string(set);
    });
  });
  const RecordedCall set_black = Double().LastCall("vel_user_set_black");
  // The double keeps arguments as text, so the flag true is recorded as "1".
  EXPECT_EQ((std::vector<std::string>{"dbl_b4", "1", ""}), set_black.args);
  // The reply repeats the account and the requested flag with code 404. Both the caller's callback
  // and the failure observer must pass on these values.
  FireAndDeliver([=] { reinterpret_cast<SetRelationCb>(set_black.callback)(404, "dbl_b4", true, "", set_black.user_data); });
  EXPECT_EQ("404 dbl_b4 1", result);
  EXPECT_EQ(std::vector<std::string>{"refused black 404 dbl_b4 1"}, events);
  RunOnUi([&unregister] {
    // Had SetBlack changed the set without waiting for the SDK, dbl_b4 would be found here.
    EXPECT_FALSE(MuteBlackService::GetInstance()->IsInBlackList("dbl_b4"));
    for (auto& unregister_one : unregister)
      unregister_one();
  });
}

}  // namespace
}  // namespace service_test
