/*
 * Builds per-user folder paths, MD5 digests and random UUIDs for the library. Paths go in and out
 * as UTF-8 and are widened for the Windows calls; UserAppDataDir builds on LocalAppDataDir, and
 * the digests and UUIDs share Hex.
 */
#include "localcloud/libs/vel/tools.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "localcloud/libs/common/text.h"

namespace localcloud {
namespace {

std::string Hex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0x3f becomes "3f".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xf]);
  }
  return out;
}

bool IsSafeFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // The cast matters where char is signed: UTF-8 bytes above 0x7f would be negative and refused
    // as control characters.
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace

std::string LocalAppDataDir(const std::string& app_data_dir) {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base))) return "";
  std::wstring dir = std::wstring(base) + L"\\";
  // A refused name is left out, so the result is the base folder itself.
  if (IsSafeFolderName(app_data_dir)) dir += Utf8ToWide(app_data_dir) + L"\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return WideToUtf8(dir);
}

std::string UserAppDataDir(const std::string& app_data_dir, const std::string& account) {
  // Checked first, so a refused account creates no folder.
  if (!IsSafeFolderName(account)) return "";
  const std::string root = LocalAppDataDir(app_data_dir);
  if (root.empty()) return "";
  const std::wstring dir = Utf8ToWide(root + account + "\\");
  CreateDirectoryW(dir.c_str(), nullptr);
  return WideToUtf8(dir);
}

std::string Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  return Hex(digest, size);
}

std::string FileMd5Hex(const std::string& utf8_path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(Utf8ToWide(utf8_path).c_str(), L"rb"), fclose);
  if (!file) return "";
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  char buffer[64 * 1024];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), file.get())) > 0) EVP_DigestUpdate(ctx.get(), buffer, n);
  // fread gives 0 at the end and on an error alike; this check keeps a partly read file from
  // yielding a digest.
  if (ferror(file.get())) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return Hex(digest, size);
}

std::string NewUuid() {
  unsigned char b[16];
  RAND_bytes(b, sizeof(b));
  // Sets the version digit to 4: 0xab becomes 0x4b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  // Sets the variant bits, so this byte's first digit is 8, 9, a or b: 0xff becomes 0xbf.
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  const std::string h = Hex(b, sizeof(b));
  // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace localcloud
