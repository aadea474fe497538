/*
 * Turns server_conf.txt beside the library into a ServerTrust and supplies the fingerprint and
 * loopback checks that connection code applies with it. ReadServerTrust loads the text and hands
 * it to ParseServerTrust, which passes the pin through NormalizeFingerprint. DerFingerprint gives
 * the printed form with colons, so its result has to be normalized before it is compared with a
 * pin. Nothing is kept between calls.
 */
#include "localcloud/libs/common/server_trust.h"

#include <winsock2.h>  // before windows.h
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <openssl/sha.h>
#include <tinyxml.h>

#include "localcloud/libs/common/text.h"

namespace localcloud {
namespace {

// The folder of the library this code is linked into.
std::wstring LibraryFolder() {
  HMODULE module = nullptr;
  // The module is found by an address inside it, here this function's own, which gives the library
  // and not the program that loaded it. The reference count stays as it was, so no FreeLibrary is
  // owed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&LibraryFolder), &module);
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring folder(path, length);
  const size_t slash = folder.find_last_of(L"\\/");
  // The slash is kept so that a file name can be appended directly.
  return slash == std::wstring::npos ? L"" : folder.substr(0, slash + 1);
}

constexpr size_t kMaxSettingsBytes = 1024 * 1024;

}  // namespace

std::string NormalizeFingerprint(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (c == ':' || c == ' ') continue;
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
    hex += c;
  }
  // 64 hex digits are the 32 bytes of a SHA-256. A SHA-1 fingerprint of 40 digits ends up empty
  // here.
  return hex.size() == 64 ? hex : "";
}

std::string DerFingerprint(const unsigned char* der, size_t size) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, size, digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < sizeof(digest); ++i) {
    if (i) text += ':';
    // High half first: byte 0xAB gives index 10, "A", then index 11, "B".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

bool IsLoopbackHost(const std::string& host) {
  // Windows answers "localhost" itself, never through DNS.
  if (_stricmp(host.c_str(), "localhost") == 0) return true;
  // Any other name is resolved elsewhere, and could be resolved anew on
  // the way: only an address written out counts, read as the system reads
  // it (four decimal numbers, or IPv6 with or without brackets).
  std::string literal = host;
  // "[::1]" becomes "::1"; a bare "[]" is left alone and fails both parses below.
  if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') literal = literal.substr(1, literal.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, literal.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, literal.c_str(), &v6) != 1) return false;
  static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  const unsigned char* bytes = v6.s6_addr;
  return memcmp(bytes, kLoopback6, 16) == 0 || (memcmp(bytes, kMappedPrefix, 12) == 0 && bytes[12] == 127);
}

ServerTrust ParseServerTrust(const std::string& xml) {
  ServerTrust trust;
  TiXmlDocument document;
  document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
  if (!root) return trust;
  if (const char* pin = root->Attribute("kVELServerCertSha256")) {
    trust.pinned_sha256 = NormalizeFingerprint(pin);
    // An empty attribute counts as no pin. Text that is there but malformed sets the error, so
    // that a caller can refuse instead of going on as if nothing were pinned.
    if (trust.pinned_sha256.empty() && *pin) {
      trust.error = "kVELServerCertSha256 in server_conf.txt is not a SHA-256 fingerprint";
    }
  }
  const char* transport = root->Attribute("kVELLinkTransport");
  trust.plain_loopback = transport && std::string(transport) == "plain";
  return trust;
}

ServerTrust ReadServerTrust() {
  FILE* file = _wfopen((LibraryFolder() + L"server_conf.txt").c_str(), L"rb");
  // Without the file the defaults hold: no pin and no plain links.
  if (!file) return ServerTrust();
  std::string text(kMaxSettingsBytes, '\0');
  // Shrinks the text to what was read; a file over the limit is cut there.
  text.resize(fread(&text[0], 1, text.size(), file));
  fclose(file);
  return ParseServerTrust(text);
}

}  // namespace localcloud
