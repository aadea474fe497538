/*
 * Converts between list entries and SDK proxy types, parses port texts and spreads one setting
 * over the three network paths. ApplyProxySetting is the only writer of the remembered copy, which
 * RememberedProxySetting hands out by reference, so a holder of that reference sees later changes.
 */
#include "app/proxy/proxy_setting.h"

#include "sdk/chatroom.h"
#include "sdk/client.h"
#include "sdk/http_tool.h"

namespace proxy {

namespace {

// The proxy-type list of the proxy window, entry by entry.
const int kTypeOfEntry[] = {kProxyNone, kProxyHttp11, kProxySocks4, kProxySocks4a, kProxySocks5};
const int kEntryCount = sizeof(kTypeOfEntry) / sizeof(kTypeOfEntry[0]);

// Allocated once and never deleted, so the reference stays valid even during the shutdown of
// static objects.
ProxySetting& Remembered() {
  // Written and read on the UI thread only.
  static ProxySetting* setting = new ProxySetting;
  return *setting;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

// Entry 4 gives type 6 (SOCKS5); -1, as for a list without a selection, gives no proxy.
int ProxyTypeOfEntry(int entry_index) {
  if (entry_index < 0 || entry_index >= kEntryCount)
    return kProxyNone;
  return kTypeOfEntry[entry_index];
}

int EntryOfProxyType(int type) {
  for (int i = 0; i < kEntryCount; ++i) {
    if (kTypeOfEntry[i] == type)
      return i;
  }
  return 0;
}

// Writes *port only on success; a failed call leaves it unchanged.
bool ParseProxyPort(const std::wstring& text, uint16_t* port) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  // At most five characters keep the value at or below 99999, so the sum cannot overflow. " 00080
  // " gives 80, while "000080" is refused for its length.
  if (begin == end || end - begin > 5)
    return false;
  uint32_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < L'0' || text[i] > L'9')
      return false;
    value = value * 10 + static_cast<uint32_t>(text[i] - L'0');
  }
  if (value < 1 || value > 65535)
    return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

const ProxySetting& RememberedProxySetting() { return Remembered(); }

void ApplyProxySetting(const ProxySetting& setting) {
  // A reference, so the assignments below change the HTTP tool's own setting.
  vel_http::ProxySetting& http = vel_http::GlobalProxy();
  http.type = setting.type;
  http.host = setting.host;
  http.port = setting.port;
  http.user = setting.user;
  http.password = setting.password;
  vel::Global::SetProxy(setting.type, setting.host, setting.port, setting.user, setting.password);
  vel_chatroom::ChatRoom::SetProxy(setting.type, setting.host, setting.port, setting.user,
                                   setting.password);
  Remembered() = setting;
}

}  // namespace proxy
