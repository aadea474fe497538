/*
 * Drives the proxy form on the UI thread and checks what reaches the three SDK libraries, which
 * are replaced by doubles that record their calls. Two plain tests cover the port parser and the
 * mapping between combo entries and SDK types. The fixture loads the doubles once per process,
 * clears the proxy and then the records before each test, and offers helpers that choose, type and
 * click like a user. The tests then compare the form's state as text and the arguments of the last
 * recorded call.
 */
#include "app/proxy/proxy_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/proxy/proxy_setting.h"
#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/util/unicode_conversion.h"
#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/http_tool.h"
#include "ui/box/list_box.h"
#include "ui/control/combo.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace app_test {
namespace {

// One of the SDK's test doubles (a library with the SDK's export names that
// records every call), loaded from the doubles' folder beside ours.
class RecordingLibrary {
 public:
  // The double is loaded by its full path, so a library of the same name elsewhere on the search
  // path is not picked up. A failed load leaves a null module, which loaded() reports; SetUp
  // asserts that before the exports are used.
  explicit RecordingLibrary(const wchar_t* file_name)
      : module_(::LoadLibraryW((Folder() + file_name).c_str())) {}

  static std::wstring Folder() { return ProgramFolder() + L"..\\sdk_double\\"; }

  bool loaded() const { return module_ != nullptr; }
  void Reset() { Export<void(__cdecl*)()>("double_reset")(); }

  // The arguments of the last call of |name|; empty when there was none.
  std::vector<std::string> LastArgs(const std::string& name) {
    auto count = Export<int(__cdecl*)()>("double_call_count");
    auto call_name = Export<const char*(__cdecl*)(int)>("double_call_name");
    auto arg_count = Export<int(__cdecl*)(int)>("double_call_arg_count");
    auto arg = Export<const char*(__cdecl*)(int, int)>("double_call_arg");
    std::vector<std::string> args;
    // Walks from the newest call to the oldest and stops at the first match, because args is no
    // longer empty after it.
    for (int i = count() - 1; i >= 0 && args.empty(); --i) {
      if (name != call_name(i))
        continue;
      for (int j = 0; j < arg_count(i); ++j)
        args.push_back(arg(i, j));
      // One empty string stands for a call without arguments, so that an empty result can only
      // mean that the function was not called. It also ends the outer loop.
      if (args.empty())
        args.push_back("");  // a call without arguments
    }
    return args;
  }

 private:
  // T must be the exact function pointer type of the export, calling convention included, as the
  // cast checks nothing. The name is looked up afresh at each use.
  template <typename T>
  T Export(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
  }

  HMODULE module_;
};

// The three libraries behind the three network paths. Loaded before the
// binding looks the HTTP library up by name, so that it finds the double.
struct Libraries {
  RecordingLibrary vel{L"vel.dll"};
  RecordingLibrary chatroom{L"vel_chatroom.dll"};
  RecordingLibrary http{L"vel_tools_http.dll"};
};

Libraries& TheLibraries() {
  // The lambda runs on the first use only, and the object is never deleted, so the doubles stay
  // loaded until the process ends. They must be loaded before the three Init calls, which then
  // work against them.
  static Libraries* libraries = [] {
    Libraries* loaded = new Libraries;
    const std::string folder = vbase::UTF16ToUTF8(RecordingLibrary::Folder());
    vel::Client::Init("app-key", "Velmora", folder, vel::SDKConfig());
    vel_chatroom::ChatRoom::Init(folder);
    vel_http::Init();
    return loaded;
  }();
  return *libraries;
}

// Spaces around the number and leading zeros are accepted, signs, inner spaces, letters and
// full-width digits are not. Range is judged on the full value: 70000 would become 4464 in 16
// bits, but has to be refused.
TEST(ProxyPortTest, OnlyWholeNumbersFromOneTo65535AreTaken) {
  struct Case {
    const wchar_t* text;
    bool valid;
    uint16_t port;
  } const cases[] = {
      {L"1", true, 1},          {L"1080", true, 1080},     {L"65535", true, 65535},
      {L" 8080 ", true, 8080},  {L"00080", true, 80},      {L"65536", false, 0},
      {L"99999", false, 0},     {L"70000", false, 0},      {L"0", false, 0},
      {L"00000", false, 0},     {L"", false, 0},           {L"   ", false, 0},
      {L"-1", false, 0},        {L"+80", false, 0},        {L"80a", false, 0},
      {L"8 0", false, 0},       {L"123456", false, 0},     {L"\xFF11\xFF12", false, 0},
  };
  for (const Case& c : cases) {
    uint16_t port = 0;
    EXPECT_EQ(c.valid, proxy::ParseProxyPort(c.text, &port)) << vbase::UTF16ToUTF8(c.text);
    // The port is compared for accepted texts only; the 0 in the refused rows just fills the
    // column.
    if (c.valid) {
      EXPECT_EQ(c.port, port) << vbase::UTF16ToUTF8(c.text);
    }
  }
}

TEST(ProxyTypeTest, EntriesMapToTheSdkTypesAndBack) {
  // The index is the combo entry and the value the SDK type, so entry 2 is type 4 and entry 4 is
  // type 6. Types 2 and 3 have no entry and fall back to entry 0, as do entries outside 0 to 4 to
  // type 0.
  const int types[] = {0, 1, 4, 5, 6};
  for (int entry = 0; entry < 5; ++entry) {
    EXPECT_EQ(types[entry], proxy::ProxyTypeOfEntry(entry));
    EXPECT_EQ(entry, proxy::EntryOfProxyType(types[entry]));
  }
  EXPECT_EQ(0, proxy::ProxyTypeOfEntry(5));
  EXPECT_EQ(0, proxy::ProxyTypeOfEntry(-1));
  EXPECT_EQ(0, proxy::EntryOfProxyType(2));
  EXPECT_EQ(0, proxy::EntryOfProxyType(3));
}

class ProxyFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheLibraries().vel.loaded());
    ASSERT_TRUE(TheLibraries().chatroom.loaded());
    ASSERT_TRUE(TheLibraries().http.loaded());
    ASSERT_TRUE(vel_http::IsAvailable());
    EnsureProductToolkit();
    // Every case starts from a process without a proxy.
    RunOnUiThread([] { proxy::ApplyProxySetting(proxy::ProxySetting()); });
    // The records are cleared after the proxy has been reset, since that reset may itself be
    // recorded. A test can then take an empty LastArgs as proof that the form applied nothing.
    TheLibraries().vel.Reset();
    TheLibraries().chatroom.Reset();
    TheLibraries().http.Reset();
  }

  void TearDown() override {
    RunOnUiThread([this] {
      // Confirming closes the form, so the window may be gone by now. The check uses the native
      // handle and does not touch form_.
      if (::IsWindow(hwnd_))
        ::DestroyWindow(hwnd_);
    });
  }

  void Open() {
    // A failed ASSERT in here leaves only the lambda, not Open or the test that called it.
    RunOnUiThread([this] {
      form_ = vel_comp::WindowsManager::ShowOrActivate<ProxyForm>(ProxyForm::kClassName);
      ASSERT_NE(nullptr, form_);
      hwnd_ = form_->GetHWND();
      combo_ = dynamic_cast<ui::Combo*>(form_->FindControl(L"proxytypecomb"));
      ASSERT_NE(nullptr, combo_);
    });
  }

  ui::RichEdit* Field(const wchar_t* name) {
    return dynamic_cast<ui::RichEdit*>(form_->FindControl(name));
  }

  // The state of the four fields and the confirm button, as
  // "name:enabled:text" entries.
  std::vector<std::wstring> State() {
    // The entries keep a fixed order, with the confirm button last and without a text. An enabled
    // port field holding 8080 gives "proxyport:1:8080".
    std::vector<std::wstring> state;
    RunOnUiThread([&] {
      for (const wchar_t* name : {L"proxyaddr", L"proxyport", L"account", L"password"}) {
        ui::RichEdit* field = Field(name);
        state.push_back(std::wstring(name) + L":" + (field->IsEnabled() ? L"1" : L"0") + L":" +
                        field->GetText());
      }
      state.push_back(std::wstring(L"confirm:") +
                      (form_->FindControl(L"confirm")->IsEnabled() ? L"1" : L"0"));
    });
    return state;
  }

  // Picks an entry in the combo's drop-down list.
  void Choose(int entry) {
    RunOnUiThread([&] {
      // Activate opens the drop-down list, which has to exist before an item can be selected in
      // it. The list closes some time after the selection, so the helper waits for that before it
      // checks the current entry.
      combo_->Activate();
      ASSERT_NE(nullptr, combo_->GetDropWindow());
      combo_->GetListBox()->SelectItem(entry);
    });
    ASSERT_TRUE(WaitLong([this] { return combo_->GetDropWindow() == nullptr; }));
    RunOnUiThread([&] { EXPECT_EQ(entry, combo_->GetCurSel()); });
  }

  void Type(const wchar_t* name, const std::wstring& text) {
    RunOnUiThread([&] { Field(name)->SetText(text); });
  }

  void Click(const wchar_t* name) {
    // Sends the click notification directly, with no mouse input, so a test can also send one for
    // a disabled confirm button.
    RunOnUiThread([&] { form_->SendNotify(form_->FindControl(name), ui::kEventClick); });
  }

  bool Confirmable() {
    bool enabled = false;
    RunOnUiThread([&] { enabled = form_->FindControl(L"confirm")->IsEnabled(); });
    return enabled;
  }

  ProxyForm* form_ = nullptr;
  HWND hwnd_ = nullptr;
  ui::Combo* combo_ = nullptr;
};

TEST_F(ProxyFormTest, OpensWithoutProxyAndConfirmingAppliesNoProxyEverywhere) {
  Open();
  RunOnUiThread([&] {
    EXPECT_EQ(5, combo_->GetCount());
    EXPECT_EQ(0, combo_->GetCurSel());
    EXPECT_FALSE(form_->FindControl(L"gifanim")->IsVisible());
  });
  EXPECT_EQ((std::vector<std::wstring>{L"proxyaddr:0:", L"proxyport:0:", L"account:0:",
                                       L"password:0:", L"confirm:1"}),
            State());
  Click(L"confirm");
  // The arguments are type, address, port, account and password. Without a proxy the numbers
  // arrive as "0" and the texts as empty strings.
  const std::vector<std::string> none = {"0", "", "0", "", ""};
  EXPECT_EQ(none, TheLibraries().vel.LastArgs("vel_global_set_proxy"));
  EXPECT_EQ(none, TheLibraries().chatroom.LastArgs("vel_chatroom_set_proxy"));
  EXPECT_EQ(0, vel_http::GlobalProxy().type);
  EXPECT_TRUE(WaitLong([this] { return !::IsWindow(hwnd_); }));
}

TEST_F(ProxyFormTest, AnHttpProxyReachesTheClientTheChatRoomAndTheHttpTool) {
  Open();
  Choose(1);
  // Choosing the HTTP entry enables all four fields and fills in port 8080, but confirming has to
  // wait for an address.
  EXPECT_EQ((std::vector<std::wstring>{L"proxyaddr:1:", L"proxyport:1:8080", L"account:1:",
                                       L"password:1:", L"confirm:0"}),
            State());
  Type(L"proxyaddr", L"proxy.example");
  EXPECT_TRUE(Confirmable());
  // A port beyond 16 bits is refused, not cut down to another port.
  Type(L"proxyport", L"65539");
  // Cut down to 16 bits, 65539 would be port 3 and pass as valid.
  EXPECT_FALSE(Confirmable());
  Click(L"confirm");
  // The click came while the button was disabled: nothing may be applied, and the form has to stay
  // open.
  EXPECT_TRUE(TheLibraries().vel.LastArgs("vel_global_set_proxy").empty());
  RunOnUiThread([this] { EXPECT_TRUE(::IsWindow(hwnd_)); });

  Type(L"proxyport", L"3128");
  Type(L"account", L"张三");
  Type(L"password", L"pa ss");
  EXPECT_TRUE(Confirmable());
  RunOnUiThread([this] { SaveScreenshot(form_, L"proxy"); });
  Click(L"confirm");
  // The account typed as two Chinese characters arrives as six bytes of UTF-8, and the space
  // within the password is kept.
  const std::vector<std::string> http = {"1", "proxy.example", "3128", "\xE5\xBC\xA0\xE4\xB8\x89",
                                         "pa ss"};
  EXPECT_EQ(http, TheLibraries().vel.LastArgs("vel_global_set_proxy"));
  EXPECT_EQ(http, TheLibraries().chatroom.LastArgs("vel_chatroom_set_proxy"));
  // Every new web request carries the proxy.
  vel_http::HttpRequest request("http://127.0.0.1/x", "", 0,
                                [](bool, int, const std::string&) {});
  std::vector<std::string> applied = TheLibraries().http.LastArgs("vel_http_set_proxy");
  // The request's own call has one argument more than the global ones, placed first. The size is
  // asserted before that one is skipped, since begin() + 1 is not valid on an empty vector.
  ASSERT_EQ(6u, applied.size());
  EXPECT_EQ(http, std::vector<std::string>(applied.begin() + 1, applied.end()));
  EXPECT_TRUE(WaitLong([this] { return !::IsWindow(hwnd_); }));
}

TEST_F(ProxyFormTest, SocksTypesOfferTheirFieldsAndReopeningShowsTheRememberedSetting) {
  Open();
  Choose(2);  // SOCKS4: no credentials
  EXPECT_EQ((std::vector<std::wstring>{L"proxyaddr:1:", L"proxyport:1:1080", L"account:0:",
                                       L"password:0:", L"confirm:0"}),
            State());
  // Moving on from SOCKS4 makes the account and password fields available; entry 4 is handed to
  // the SDK as type 6.
  Choose(4);  // SOCKS5
  Type(L"proxyaddr", L"socks.example");
  Type(L"proxyport", L"1081");
  Type(L"account", L"user");
  Type(L"password", L"secret");
  Click(L"confirm");
  EXPECT_EQ((std::vector<std::string>{"6", "socks.example", "1081", "user", "secret"}),
            TheLibraries().chatroom.LastArgs("vel_chatroom_set_proxy"));
  // The first form has to be gone before the next Open, so that a new one is built from the
  // remembered setting.
  ASSERT_TRUE(WaitLong([this] { return !::IsWindow(hwnd_); }));

  Open();
  RunOnUiThread([&] { EXPECT_EQ(4, combo_->GetCurSel()); });
  // The remembered port, not the type's default.
  EXPECT_EQ((std::vector<std::wstring>{L"proxyaddr:1:socks.example", L"proxyport:1:1081",
                                       L"account:1:user", L"password:1:secret", L"confirm:1"}),
            State());
}

TEST_F(ProxyFormTest, TabWalksTheFieldsInACircle) {
  Open();
  Choose(4);
  RunOnUiThread([&] {
    // The first field is repeated at the end, so the last step, from the password with i = 3,
    // expects the focus back on the address.
    const wchar_t* order[] = {L"proxyaddr", L"proxyport", L"account", L"password", L"proxyaddr"};
    for (int i = 0; i < 4; ++i) {
      form_->SendNotify(Field(order[i]), ui::kEventTab);
      EXPECT_EQ(Field(order[i + 1]), form_->GetFocus()) << i;
    }
  });
}

}  // namespace
}  // namespace app_test
