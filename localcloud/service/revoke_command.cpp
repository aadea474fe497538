/*
 * Passes revocations from a command-line process to the running service through files in one
 * folder. RunRevokeCommand creates an empty file whose name is the account in hex, then polls for
 * a file of the same name with ".result" added. TakeRevocationRequests, on the service's side,
 * turns the names back into accounts, calls revoke for them and writes the answers. Both sides
 * share RequestDir and the two answer texts, so these must stay the same in both.
 */
#include "localcloud/service/revoke_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "localcloud/service/log.h"
#include "localcloud/service/secrets.h"

namespace localcloud {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxAccountBytes = 128;
constexpr const char* kRevoked = "revoked";
constexpr const char* kNoSuchAccount = "no such account";

fs::path RequestDir(const std::string& data_dir) { return fs::path(data_dir) / "revoke"; }

// Account names from outside become file names only as hexadecimal.
bool FromHexName(const std::string& hex, std::string* out) {
  // Two digits make one byte, so "6162" gives "ab" and 128 bytes need 256 digits.
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2 * kMaxAccountBytes) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    // Checked before std::stoi, which would also accept a sign or leading space, as in "+1".
    if (!std::all_of(pair.begin(), pair.end(), [](unsigned char c) { return std::isxdigit(c); })) return false;
    out->push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  }
  return true;
}

std::string ReadSmallFile(const fs::path& path) {
  std::ifstream in(path);
  std::string text(64, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

bool TakeRevokeCommand(std::vector<std::string>* args, std::string* accid) {
  // Steps by two because switches come with a value: in "--config revoke" the word is a value at
  // index 1 and is passed over.
  for (size_t i = 0; i < args->size(); i += 2) {
    if ((*args)[i] != "revoke") continue;
    if (i + 1 >= args->size()) return false;
    *accid = (*args)[i + 1];
    args->erase(args->begin() + static_cast<std::ptrdiff_t>(i), args->begin() + static_cast<std::ptrdiff_t>(i + 2));
    return true;
  }
  return false;
}

// Exits with 2 for an unusable account name, 1 for a failure or a refusal, and 0 when the account
// is revoked or the request is left waiting.
int RunRevokeCommand(const ServiceConfig& config, const std::string& accid_given, int wait_seconds) {
  std::string accid = accid_given;
  std::transform(accid.begin(), accid.end(), accid.begin(), [](unsigned char c) { return std::tolower(c); });
  if (accid.empty() || accid.size() > kMaxAccountBytes) {
    std::cerr << "velcloud: not an account: " << accid_given << "\n";
    return 2;
  }
  struct stat st {};
  // Checked first, because create_directories below would otherwise make a missing data folder.
  if (stat(config.data_dir.c_str(), &st) != 0) {
    std::cerr << "velcloud: no data folder " << config.data_dir << " (has the service run with this configuration?)\n";
    return 1;
  }
  // The group goes first: once setuid has given up root, setgid would no longer be allowed.
  if (geteuid() == 0 && st.st_uid != 0 && (setgid(st.st_gid) != 0 || setuid(st.st_uid) != 0)) {
    std::cerr << "velcloud: cannot act as the owner of " << config.data_dir << "\n";
    return 1;
  }
  const fs::path dir = RequestDir(config.data_dir);
  const std::string name = ToHex(reinterpret_cast<const unsigned char*>(accid.data()), accid.size());
  const fs::path request = dir / name;
  const fs::path result = dir / (name + ".result");
  std::error_code error;
  fs::create_directories(dir, error);
  // An answer left over from an earlier run would otherwise be read as the answer to this request.
  fs::remove(result, error);
  if (!std::ofstream(request).good()) {
    std::cerr << "velcloud: cannot write " << request.string() << "\n";
    return 1;
  }
  // The service answers within a second or two when it runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  while (!fs::exists(result) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!fs::exists(result)) {
    std::cout << "velcloud: the service did not answer (is it running?); it revokes " << accid << " at its next start"
              << std::endl;
    return 0;
  }
  const std::string answer = ReadSmallFile(result);
  fs::remove(result, error);
  if (answer != kRevoked) {
    std::cerr << "velcloud: " << accid << ": " << answer << "\n";
    return 1;
  }
  std::cout << "revoked " << accid << ": its tokens and entry tickets are void and its links closed" << std::endl;
  return 0;
}

void TakeRevocationRequests(const std::string& data_dir, const std::function<bool(const std::string&)>& revoke) {
  const fs::path dir = RequestDir(data_dir);
  std::error_code error;
  if (!fs::is_directory(dir, error)) return;
  std::vector<fs::path> requests;
  // The names are collected before anything is removed or written, so the folder does not change
  // under the iterator. Requests beyond the limit stay for a later call.
  for (fs::directory_iterator it(dir, error), end; !error && it != end && requests.size() < 1000; it.increment(error)) {
    if (it->path().extension() != ".result") requests.push_back(it->path());
  }
  for (const fs::path& request : requests) {
    std::string accid;
    const bool readable = FromHexName(request.filename().string(), &accid);
    // Removed before the name is judged, so an unreadable one does not come up again at the next
    // call.
    fs::remove(request, error);
    if (!readable) continue;
    const bool done = revoke(accid);
    LogLine("revocation request for " + accid + ": " + (done ? kRevoked : kNoSuchAccount));
    std::ofstream(request.string() + ".result") << (done ? kRevoked : kNoSuchAccount);
  }
}

}  // namespace localcloud
