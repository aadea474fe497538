// A school behind a proxy: the user opens the proxy window from the login
// window, picks SOCKS5, types the proxy's address, port, user and password,
// confirms, and signs in. The lesson login, the sign-in link and the
// classroom's link all go through the proxy.
#include <winsock2.h>  // first: the link code needs it before windows.h

#include <gtest/gtest.h>

#include <string>

#include "app/test/driven/remote_client.h"
#include "localcloud/libs/common/link_client.h"
#include "localcloud/libs/test/proxy_server.h"
#include "localcloud/libs/test/standin_harness.h"

namespace app_test {
namespace {

const RemoteWindow kLogin{L"LoginForm", L""};
const RemoteWindow kProxyWindow{L"ProxyForm", L""};
const RemoteWindow kClassroom{L"ChatroomForm", L""};

TEST(DrivenProxyTest, TheProxySetInTheLoginWindowCarriesTheSignInAndTheClassroom) {
  const localcloud::testing::ServiceInfo& service = localcloud::testing::Service();
  ASSERT_TRUE(service.ok) << "the local service fixture is not running";
  std::string link_host;
  int link_port = 0;
  ASSERT_TRUE(localcloud::SplitAddress(service.link, &link_host, &link_port));
  localcloud::testing::ProxyServer proxy("alice", "secret");

  ClientCopy copy;
  RemoteClient client;
  ASSERT_TRUE(client.Launch(&copy, L""));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.HasWindow(kLogin); }));
  ASSERT_TRUE(client.Click(kLogin, L"proxy_setting"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.HasWindow(kProxyWindow); }));
  ASSERT_TRUE(client.ChooseFromDropDown([&] { return client.Click(kProxyWindow, L"proxytypecomb"); },
                                        L"proxy_socks5"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.Text(kProxyWindow, L"proxyport") == L"1080"; }));
  client.Type(kProxyWindow, L"proxyaddr", L"127.0.0.1");
  // The type's default port out, as Backspace takes it (the key, then
  // the character it makes), then the proxy's.
  for (int i = 0; i < 4; ++i) {
    client.Key(kProxyWindow, L"proxyport", VK_BACK);
    client.Type(kProxyWindow, L"proxyport", L"\b");
  }
  client.Type(kProxyWindow, L"proxyport", std::to_wstring(proxy.port()));
  client.Type(kProxyWindow, L"account", L"alice");
  client.Type(kProxyWindow, L"password", L"secret");
  ASSERT_EQ(std::to_wstring(proxy.port()), client.Text(kProxyWindow, L"proxyport"));
  ASSERT_TRUE(client.Click(kProxyWindow, L"confirm"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return !client.HasWindow(kProxyWindow); }));

  client.Type(kLogin, L"username", L"drvproxy_t");
  client.Type(kLogin, L"password", L"velmora01");
  client.Type(kLogin, L"roomid", L"drvproxy");
  ASSERT_TRUE(client.Click(kLogin, L"btn_login"));
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return client.HasWindow(kClassroom); }));
  EXPECT_TRUE(RemoteClient::WaitUntil([&] {
    const std::vector<std::wstring> rows = client.Children(kClassroom, L"online_members_list");
    return rows.size() == 1 && rows[0] == L"drvproxy_t";
  }));

  // The web login, then the sign-in link and the classroom's link, each
  // asked of the proxy with the user's credentials.
  int links = 0, web = 0;
  for (const auto& request : proxy.requests()) {
    EXPECT_EQ(5, request.version);
    EXPECT_EQ("alice", request.user);
    if (request.port == link_port) ++links;
    if (request.port == service.http_port) ++web;
  }
  EXPECT_EQ(2, links);
  EXPECT_LE(1, web);

  const std::wstring folder = client.UserDataFolder("drvproxy_t");
  client.Close(kClassroom);
  client.WaitForExit(5000);
  ::TerminateProcess(client.process(), 1);
  client.WaitForExit(5000);
  if (!folder.empty()) RemoveFolder(folder);
}

}  // namespace
}  // namespace app_test
