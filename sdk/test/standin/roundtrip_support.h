// Shared pieces of the round-trip tests of the binding against the
// stand-ins: binding-side events stamped with their thread, and the peer's
// inbox behind a callback's user data.
#ifndef SDK_TEST_STANDIN_ROUNDTRIP_SUPPORT_H_
#define SDK_TEST_STANDIN_ROUNDTRIP_SUPPORT_H_

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <windows.h>

#include <string>

#include <json/value.h>

#include "sdk/test/sdk_test_support.h"

namespace sdk_test {

// A binding-side event that carries whether it arrived on the UI thread.
inline Json::Value Event(const std::string& kind) {
  Json::Value v(Json::objectValue);
  v["kind"] = kind;
  v["ui_thread"] = ::GetCurrentThreadId() == UiThreadId();
  return v;
}

// The peer's callbacks get their inbox as user data.
inline localcloud::testing::Inbox* PeerInbox(const void* user_data) {
  return static_cast<localcloud::testing::Inbox*>(const_cast<void*>(user_data));
}

}  // namespace sdk_test

#endif  // SDK_TEST_STANDIN_ROUNDTRIP_SUPPORT_H_
