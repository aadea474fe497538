// The proxy setting of the process and its application to the three
// network paths: the HTTP tool, the SDK and the chat-room SDK.
#ifndef APP_PROXY_PROXY_SETTING_H_
#define APP_PROXY_PROXY_SETTING_H_

#include <cstdint>
#include <string>

namespace proxy {

// The SDK's proxy type numbers, taken by all three proxy calls.
enum ProxyType {
  kProxyNone = 0,
  kProxyHttp11 = 1,
  kProxySocks4 = 4,
  kProxySocks4a = 5,
  kProxySocks5 = 6,
};

struct ProxySetting {
  int type = kProxyNone;
  std::string host;  // UTF-8
  uint16_t port = 0;
  std::string user;      // UTF-8
  std::string password;  // UTF-8
};

// The entry of the proxy-type list and the SDK type it stands for: any other
// index gives no proxy, any other type the first entry.
int ProxyTypeOfEntry(int entry_index);
int EntryOfProxyType(int type);

// Parses a port text: a decimal number from 1 to 65535, white space around
// it allowed. False for anything else (empty, signs, letters, 0, too large),
// so that a port is never cut to 16 bits.
bool ParseProxyPort(const std::wstring& text, uint16_t* port);

// The setting last applied in this process (no proxy at start). Only the
// proxy window reads it, to fill its fields.
const ProxySetting& RememberedProxySetting();

// Writes |setting| into the HTTP tool's global proxy, then hands it to the
// SDK and to the chat-room SDK, and remembers it. Call on the UI thread.
void ApplyProxySetting(const ProxySetting& setting);

}  // namespace proxy

#endif  // APP_PROXY_PROXY_SETTING_H_
