/*
 * Runs the Client calls, and the proxy call of Global, against the SDK double of VelDllTest. A
 * test makes a call, takes the recorded arguments, callback and user data from the double, then
 * lets FireAndDeliver invoke the callback and checks the result. In contrast to the chat-room
 * callbacks, results are expected on the UI thread. The tests also fix how long callback copies
 * live: a logout copy goes after one answer, a registered one stays until it is replaced, and
 * Cleanup frees copies still waiting for an answer.
 */
#include "sdk/client.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::Client;

// Adds nothing to its base. Some tests end with the library unloaded and don't load it again, so
// the next ones rely on VelDllTest to have it loaded.
class ClientTest : public VelDllTest {};

// Changes to make to a default SDKConfig, and the complete settings text that must reach the SDK.
struct InitCase {
  const char* label;
  std::function<void(vel::SDKConfig&)> configure;
  const char* expected_json;
};

TEST_F(ClientTest, InitWritesTheSettingsAsJson) {
  // The texts are compared whole, so a new, missing or renamed key fails every case it touches.
  // The keys are in sorted order, as Json::Value writes them.
  const InitCase cases[] = {
      {"default record", [](vel::SDKConfig&) {},
       "{\"app_key\":\"k1\",\"global_config\":{\"db_encrypt_key\":\"\",\"login_retry_max_times\":0,"
       "\"preload_attach\":true,\"preload_image_quality\":-1,\"preload_image_resize\":\"\","
       "\"sdk_log_level\":5,\"sync_session_ack\":true}}"},
      {"addresses without the private-server flag",
       [](vel::SDKConfig& c) {
         // Without use_private_server both addresses are left out of the text; only the database
         // key shows up.
         c.lbs_address = "https://lbs";
         c.default_link_address = {"link:1"};
         c.database_encrypt_key = "Kolvane";
       },
       "{\"app_key\":\"k1\",\"global_config\":{\"db_encrypt_key\":\"Kolvane\",\"login_retry_max_times\":0,"
       "\"preload_attach\":true,\"preload_image_quality\":-1,\"preload_image_resize\":\"\","
       "\"sdk_log_level\":5,\"sync_session_ack\":true}}"},
      {"private server, no lists",
       [](vel::SDKConfig& c) {
         // The server block now appears. Empty address lists are left out of it, while empty
         // strings and the version 0 are written.
         c.use_private_server = true;
         c.lbs_address = "https://lbs";
       },
       "{\"app_key\":\"k1\",\"global_config\":{\"db_encrypt_key\":\"\",\"login_retry_max_times\":0,"
       "\"preload_attach\":true,\"preload_image_quality\":-1,\"preload_image_resize\":\"\","
       "\"sdk_log_level\":5,\"sync_session_ack\":true},\"private_server_setting\":{\"lbs\":"
       "\"https://lbs\",\"rsa_public_key_module\":\"\",\"rsa_version\":0,\"vos_lbs\":\"\"}}"},
      {"private server with lists",
       [](vel::SDKConfig& c) {
         c.use_private_server = true;
         c.preload_attach = false;
         c.sdk_log_level = 2;
         // Given out of alphabetical order to show that the list keeps the caller's order.
         c.default_link_address = {"l2", "l1"};
         c.default_vos_upload_address = {"u"};
         c.default_vos_download_address = {"d"};
         c.default_vos_access_address = {"a"};
         c.rsa_public_key_module = "abcd";
         c.rsa_version = 3;
       },
       "{\"app_key\":\"k1\",\"global_config\":{\"db_encrypt_key\":\"\",\"login_retry_max_times\":0,"
       "\"preload_attach\":false,\"preload_image_quality\":-1,\"preload_image_resize\":\"\","
       "\"sdk_log_level\":2,\"sync_session_ack\":true},\"private_server_setting\":{"
       "\"default_link\":[\"l2\",\"l1\"],\"default_vos_access\":[\"a\"],\"default_vos_download\":"
       "[\"d\"],\"default_vos_upload\":[\"u\"],\"lbs\":\"\",\"rsa_public_key_module\":\"abcd\","
       "\"rsa_version\":3,\"vos_lbs\":\"\"}}"},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case must find its own init call, not one recorded for an earlier case.
    Double().Reset();
    vel::SDKConfig config;
    c.configure(config);
    EXPECT_TRUE(Client::Init("k1", "Velmora", DoubleFolder(), config));
    const RecordedCall call = Double().LastCall("vel_client_init");
    EXPECT_EQ((std::vector<std::string>{"Velmora", DoubleFolder(), c.expected_json}), call.args);
  }
}

TEST_F(ClientTest, InitReturnsTheSdkAnswer) {
  // The library loads, but the SDK's own answer of 0 becomes the result of Init.
  Double().SetReturn("vel_client_init", "0");
  EXPECT_FALSE(Client::Init("k1", "Velmora", DoubleFolder(), vel::SDKConfig()));
}

TEST_F(ClientTest, InitFailsWhenTheLibraryIsMissing) {
  // Loading fails first, so the SDK's init function is never called.
  EXPECT_FALSE(Client::Init("k1", "Velmora", DoubleFolder() + "no_such_folder\\", vel::SDKConfig()));
  EXPECT_TRUE(Double().CallsOf("vel_client_init").empty());
  // Loaded again into the same instance once it is there.
  EXPECT_TRUE(Client::Init("k1", "Velmora", DoubleFolder(), vel::SDKConfig()));
}

TEST_F(ClientTest, LoginNeedsKeyAccountAndToken) {
  // Each row leaves one of the three required values empty.
  const char* const cases[][3] = {{"", "acc", "tok"}, {"key", "", "tok"}, {"key", "acc", ""}};
  for (const auto& c : cases) {
    bool called = false;
    EXPECT_FALSE(Client::Login(c[0], c[1], c[2], [&](const vel::LoginRes&) { called = true; }));
    EXPECT_FALSE(called);
  }
  // Checked after all three rows: the refusal happens in the wrapper, before anything reaches the
  // library.
  EXPECT_TRUE(Double().Calls().empty());
}

TEST_F(ClientTest, LoginDeliversEveryStepOnTheUiThread) {
  std::vector<vel::LoginRes> results;
  std::vector<DWORD> threads;
  // The same callback serves all the steps of a login, so its copy has to survive the first
  // answer, unlike that of a logout.
  ASSERT_TRUE(Client::Login("key", "acc", "tok",
                            [&](const vel::LoginRes& res) {
                              results.push_back(res);
                              threads.push_back(::GetCurrentThreadId());
                            },
                            "{\"x\":1}"));
  const RecordedCall call = Double().LastCall("vel_client_login");
  EXPECT_EQ((std::vector<std::string>{"key", "acc", "tok", "{\"x\":1}"}), call.args);
  ASSERT_NE(nullptr, call.callback);
  ASSERT_NE(nullptr, call.user_data);

  // Three answers go through one callback: an early step, a later step with another client listed,
  // and unreadable text.
  FireAndDeliver([call] {
    auto cb = reinterpret_cast<JsonResultCb>(call.callback);
    cb("{\"err_code\":200,\"login_step\":1,\"retrying\":false}", call.user_data);
    cb("{\"err_code\":200,\"login_step\":3,\"relogin\":true,\"other_clients_pres\":[{\"app_account\":"
       "\"acc\",\"client_type\":4,\"client_os\":\"win\",\"mac\":\"m\",\"device_id\":\"d\","
       "\"login_time\":1700000000000}]}",
       call.user_data);
    cb("not json", call.user_data);
  });
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(1, results[0].login_step);
  // False can only come from the text, since the record starts with retrying set to true, as the
  // third result shows.
  EXPECT_FALSE(results[0].retrying);
  EXPECT_EQ(vel::kVELResSuccess, results[1].res_code);
  EXPECT_EQ(3, results[1].login_step);
  EXPECT_TRUE(results[1].relogin);
  // Must stop the test when the list is empty, because front() on an empty list is undefined.
  ASSERT_EQ(1u, results[1].other_clients.size());
  const vel::OtherClientPres& other = results[1].other_clients.front();
  EXPECT_EQ("acc", other.app_account);
  EXPECT_EQ(4, other.client_type);
  EXPECT_EQ("win", other.client_os);
  EXPECT_EQ("m", other.mac_address);
  EXPECT_EQ("d", other.device_id);
  EXPECT_EQ(1700000000000LL, other.login_time);
  // Unreadable: a record at its defaults.
  EXPECT_EQ(0, results[2].res_code);
  EXPECT_TRUE(results[2].retrying);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

TEST_F(ClientTest, LoginWithEmptyCallbackGivesNoUserData) {
  ASSERT_TRUE(Client::Login("key", "acc", "tok", Client::LoginCallback()));
  // An empty login callback passes null as user data, whereas a registration with an empty
  // function still passes a pointer.
  EXPECT_EQ(nullptr, Double().LastCall("vel_client_login").user_data);
}

// The text of one logout answer and the code the caller must receive for it.
struct LogoutCase {
  const char* text;  // null: the SDK gives no text
  int expected_code;
};

TEST_F(ClientTest, LogoutDeliversTheResultCode) {
  // A readable object without "err_code" gives 0. Text that is no JSON object, such as "[1]", and
  // a null pointer give the unknown-error code, so the caller gets an answer in every case.
  const LogoutCase cases[] = {
      {"{\"err_code\":200}", 200},
      {"{\"err_code\":408}", 408},
      {"{}", 0},
      {"not json", vel::kVELResUnknownError},
      {"[1]", vel::kVELResUnknownError},
      {nullptr, vel::kVELResUnknownError},
  };
  for (const LogoutCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    Double().Reset();
    std::vector<int> codes;
    Client::Logout(3, [&](vel::VELResCode code) { codes.push_back(code); }, "ext");
    const RecordedCall call = Double().LastCall("vel_client_logout");
    EXPECT_EQ((std::vector<std::string>{"3", "ext"}), call.args);
    // A std::string can't be built from null, so the text is copied as empty and has_text
    // remembers to pass null to the callback.
    const std::string text = c.text ? c.text : "";
    const bool has_text = c.text != nullptr;
    FireAndDeliver([call, text, has_text] {
      reinterpret_cast<JsonResultCb>(call.callback)(has_text ? text.c_str() : nullptr,
                                                    call.user_data);
    });
    EXPECT_EQ(std::vector<int>{c.expected_code}, codes);
  }
}

TEST_F(ClientTest, OneShotCopyIsReleasedAfterItsSingleUse) {
  // The use count tells how many callback copies hold the token: 2 means this variable and the
  // copy kept for the answer.
  auto token = std::make_shared<int>(0);
  Client::Logout(1, [token](vel::VELResCode) {});
  EXPECT_EQ(2, token.use_count());
  const RecordedCall call = Double().LastCall("vel_client_logout");
  FireAndDeliver([call] {
    auto cb = reinterpret_cast<JsonResultCb>(call.callback);
    cb("{\"err_code\":200}", call.user_data);
    cb("{\"err_code\":200}", call.user_data);  // a second answer finds nothing to call
  });
  // Back to 1 after delivery, so neither the kept copy nor anything queued for the UI thread still
  // holds the callback.
  EXPECT_EQ(1, token.use_count());
}

TEST_F(ClientTest, CleanupFreesCopiesWhoseResultNeverCame) {
  auto token = std::make_shared<int>(0);
  Client::Logout(1, [token](vel::VELResCode) {});
  ASSERT_TRUE(Client::Login("key", "acc", "tok", [token](const vel::LoginRes&) {}));
  // This variable, the logout copy and the login copy. Neither request is answered.
  EXPECT_EQ(3, token.use_count());
  Client::Cleanup("bye");
  // Cleanup has to release both copies itself, as no answer will come to do it.
  EXPECT_EQ(1, token.use_count());
  EXPECT_EQ(std::vector<std::string>{"bye"}, Double().LastCall("vel_client_cleanup").args);
  EXPECT_EQ(nullptr, vel::VelSdkInstance());
}

TEST_F(ClientTest, CallsAfterCleanupReportTheMissingFunction) {
  Client::Cleanup();
  // Removes the recorded cleanup call, so the last check sees only calls made after the unload.
  Double().Reset();
  bool called = false;
  testing::internal::CaptureStdout();
  // A login that nothing can answer is not started.
  EXPECT_FALSE(Client::Login("key", "acc", "tok", [&](const vel::LoginRes&) { called = true; }));
  // Returns nothing, so the printed line is the only sign that the call went nowhere.
  Client::Relogin();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ("function [ vel_client_login ] not found \nfunction [ vel_client_relogin ] not found \n",
            output);
  // Runs whatever may have been posted to the UI thread; without this, a late callback could be
  // missed by the next check.
  FlushUiThread();
  EXPECT_FALSE(called);
  EXPECT_TRUE(Double().Calls().empty());
}

TEST_F(ClientTest, RegistrationsDeliverTheirRecordsOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  // Shared by all five callbacks, so the events end up in one list that also shows their order.
  auto note = [&](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  // The only registration here with an extension text; the others leave it out, which must arrive
  // as an empty string.
  Client::RegAutoReloginCb([&](const vel::LoginRes& r) { note("relogin " + std::to_string(r.res_code)); }, "e1");
  Client::RegKickoutCb([&](const vel::KickoutRes& r) {
    note("kickout " + std::to_string(r.client_type) + " " + std::to_string(r.kick_reason));
  });
  Client::RegDisconnectCb([&]() { note("disconnect"); });
  Client::RegMultispotLoginNotifyCb([&](const vel::MultiSpotLoginRes& r) {
    note("multispot " + std::to_string(r.notify_type) + " " + std::to_string(r.other_clients.size()));
  });
  Client::RegKickoutOtherClientCb([&](const vel::KickOtherRes& r) {
    std::string ids;
    for (const std::string& id : r.device_ids)
      ids += id + ";";
    note("kickother " + std::to_string(r.res_code) + " " + ids);
  });

  // The order fixes the indexes used below: 0 relogin, 1 kickout, 2 disconnect, 3 multispot, 4
  // kicking another client.
  const char* const names[] = {"vel_client_reg_auto_relogin_cb", "vel_client_reg_kickout_cb",
                               "vel_client_reg_disconnect_cb",
                               "vel_client_reg_multispot_login_notify_cb",
                               "vel_client_reg_kickout_other_client_cb"};
  std::vector<RecordedCall> calls;
  for (const char* name : names) {
    calls.push_back(Double().LastCall(name));
    EXPECT_NE(nullptr, calls.back().callback) << name;
  }
  EXPECT_EQ(std::vector<std::string>{"e1"}, calls[0].args);
  EXPECT_EQ(std::vector<std::string>{""}, calls[1].args);

  FireAndDeliver([calls] {
    auto fire = [](const RecordedCall& call, const char* text) {
      reinterpret_cast<JsonResultCb>(call.callback)(text, call.user_data);
    };
    fire(calls[0], "{\"err_code\":415}");
    fire(calls[1], "{\"client_type\":2,\"reason_code\":5}");
    // The disconnect callback takes no record, so it is delivered whatever the text holds.
    fire(calls[2], "");
    // The key is spelled "multi_spot_notiy_type" and has to stay so for the type to be read.
    fire(calls[3], "{\"multi_spot_notiy_type\":2,\"other_clients_pres\":[{},{}]}");
    // An object where the client list should be gives no clients, while the type 3 next to it is
    // still read.
    fire(calls[3], "{\"multi_spot_notiy_type\":3,\"other_clients_pres\":{\"a\":1}}");
    fire(calls[4], "{\"err_code\":200,\"device_ids\":[\"d1\",\"d2\"]}");
    // Unreadable text doesn't suppress the event: a record at its defaults arrives as "kickout 0
    // 0".
    fire(calls[1], "garbage");
  });
  EXPECT_EQ((std::vector<std::string>{"relogin 415", "kickout 2 5", "disconnect", "multispot 2 2",
                                      "multispot 3 0", "kickother 200 d1;d2;", "kickout 0 0"}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
}

TEST_F(ClientTest, ForeignThreadCallbacksArriveOnTheUiThreadInOrder) {
  std::vector<int> order;
  std::vector<DWORD> threads;
  Client::RegKickoutCb([&](const vel::KickoutRes& r) {
    order.push_back(r.kick_reason);
    threads.push_back(::GetCurrentThreadId());
  });
  const RecordedCall call = Double().LastCall("vel_client_reg_kickout_cb");
  // All 50 are fired in one go, so they can pile up before delivery. Each text is destroyed at the
  // end of its loop pass, so a queued result must not point into it.
  FireAndDeliver([call] {
    for (int i = 0; i < 50; ++i) {
      const std::string text = "{\"reason_code\":" + std::to_string(i) + "}";
      reinterpret_cast<JsonResultCb>(call.callback)(text.c_str(), call.user_data);
    }
  });
  // Stops the test on a wrong count, as the loop below indexes both vectors up to 49.
  ASSERT_EQ(50u, order.size());
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(i, order[i]);
    EXPECT_EQ(UiThreadId(), threads[i]);
  }
  // If both were the same thread, the checks above would prove nothing about handing results over.
  EXPECT_NE(Double().LibraryThreadId(), UiThreadId());
}

TEST_F(ClientTest, RegisteringAgainReleasesTheOldCopy) {
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  // A registered copy is kept with no answer pending, so the count stays at 2 until the next
  // registration replaces it.
  Client::RegDisconnectCb([first]() {});
  EXPECT_EQ(2, first.use_count());
  Client::RegDisconnectCb([second]() {});
  EXPECT_EQ(1, first.use_count());
  EXPECT_EQ(2, second.use_count());
  // An empty function is kept too, and delivers nothing.
  Client::RegDisconnectCb(Client::DisconnectCallback());
  const RecordedCall call = Double().LastCall("vel_client_reg_disconnect_cb");
  EXPECT_NE(nullptr, call.user_data);
  // Calling an empty std::function throws, so the delivery has to test for it first. Null text
  // must do no harm either.
  FireAndDeliver([call] { reinterpret_cast<JsonResultCb>(call.callback)(nullptr, call.user_data); });
}

// What the SDK answers, code and text, and what the caller must then receive.
struct PushCase {
  int code;
  const char* text;
  int expected_code;
  bool expected_on;
};

TEST_F(ClientTest, PushSettingResultsArriveOnTheUiThread) {
  // The value 1 means on and 2 means off. Unreadable text reads as off but keeps its code, and
  // with a failure code such as 408 the text's 1 is not used.
  const PushCase cases[] = {
      {200, "{\"switch_open\":1}", 200, true},
      {200, "{\"switch_open\":2}", 200, false},
      {200, "not json", 200, false},
      {408, "{\"switch_open\":1}", 408, false},
  };
  std::vector<std::pair<int, bool>> results;
  std::vector<DWORD> threads;
  auto callback = [&](vel::VELResCode code, bool on) {
    results.emplace_back(code, on);
    threads.push_back(::GetCurrentThreadId());
  };
  // True is written as 1 and false as 2, not as 0. Only the arguments of these two calls are
  // checked; their callbacks are not fired.
  Client::SetMultiportPushConfig(true, callback, "x");
  Client::SetMultiportPushConfig(false, callback);
  const std::vector<RecordedCall> sets = Double().CallsOf("vel_client_set_multiport_push_config");
  ASSERT_EQ(2u, sets.size());
  EXPECT_EQ((std::vector<std::string>{"{\"switch_open\":1}", "x"}), sets[0].args);
  EXPECT_EQ((std::vector<std::string>{"{\"switch_open\":2}", ""}), sets[1].args);

  Client::RegSyncMultiportPushConfigCb(callback);
  const RecordedCall reg = Double().LastCall("vel_client_reg_sync_multiport_push_config_cb");
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.text);
    results.clear();
    threads.clear();
    // Asked anew for each case, while the single registration made before the loop serves all
    // four.
    Client::GetMultiportPushConfig(callback);
    const RecordedCall get = Double().LastCall("vel_client_get_multiport_push_config");
    FireAndDeliver([get, reg, c] {
      reinterpret_cast<CodeTextExtCb>(get.callback)(c.code, c.text, "", get.user_data);
      reinterpret_cast<CodeTextExtCb>(reg.callback)(c.code, c.text, "", reg.user_data);
    });
    const std::pair<int, bool> expected(c.expected_code, c.expected_on);
    // Two equal results, one from the request and one from the registration, which must read the
    // same answer alike.
    EXPECT_EQ((std::vector<std::pair<int, bool>>{expected, expected}), results);
    for (DWORD thread : threads)
      EXPECT_EQ(UiThreadId(), thread);
  }
}

TEST_F(ClientTest, ProxyAndReloginPassTheirArguments) {
  // The double records the type and the port as text, so the comparison also covers the order of
  // the five arguments.
  vel::Global::SetProxy(4, "proxy.host", 1080, "user", "pass");
  EXPECT_EQ((std::vector<std::string>{"4", "proxy.host", "1080", "user", "pass"}),
            Double().LastCall("vel_global_set_proxy").args);
  Client::Relogin("r");
  EXPECT_EQ(std::vector<std::string>{"r"}, Double().LastCall("vel_client_relogin").args);
}

}  // namespace
}  // namespace sdk_test
