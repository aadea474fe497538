// velcloud's configuration file reader on arbitrary text. A text it takes
// must give settings within their bounds, addresses fit for a URL, and the
// same settings again when written out and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "localcloud/service/service_config.h"

namespace {

using localcloud::ServiceConfig;

// abort() is what makes libFuzzer report the input as a crash and keep it, so the reason is
// printed first.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "service config: %s\n", what);
  std::abort();
}

// Puts out one "name = value" line per setting, in the syntax ParseConfigText reads. The bool
// plain becomes the word "plain" or "tls".
std::string Write(const ServiceConfig& c) {
  std::string text = "listen = " + c.listen + "\nlink_port = " + std::to_string(c.link_port) +
                     "\nhttp_port = " + std::to_string(c.http_port) + "\nseed = " + c.seed +
                     "\npublic_host = " + c.public_host + "\ntransport = " + (c.plain ? "plain" : "tls") +
                     "\nhandshake_timeout = " + std::to_string(c.handshake_timeout_s) +
                     "\nmax_handshakes = " + std::to_string(c.max_handshakes) + "\n";
  // An empty folder gets no line, so the round trip relies on the reader leaving data_dir empty
  // when the line is absent.
  if (!c.data_dir.empty()) text += "data_dir = " + c.data_dir + "\n";
  return text;
}

// Compares the same nine settings that Write puts out. A new setting belongs in both: if it is
// only compared, any value other than the default fails the round trip.
bool Same(const ServiceConfig& a, const ServiceConfig& b) {
  return a.listen == b.listen && a.link_port == b.link_port && a.http_port == b.http_port && a.seed == b.seed &&
         a.public_host == b.public_host && a.plain == b.plain && a.handshake_timeout_s == b.handshake_timeout_s &&
         a.max_handshakes == b.max_handshakes && a.data_dir == b.data_dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ServiceConfig config;
  std::string error;
  if (!localcloud::ParseConfigText(text, &config, &error)) {
    Check(!error.empty(), "a refusal without a reason");
    return 0;
  }
  // Port 0 is within the accepted range.
  Check(config.link_port >= 0 && config.link_port <= 65535, "link port out of range");
  Check(config.http_port >= 0 && config.http_port <= 65535, "http port out of range");
  Check(config.handshake_timeout_s >= 1 && config.handshake_timeout_s <= 300, "handshake timeout out of range");
  Check(config.max_handshakes >= 1 && config.max_handshakes <= 10000, "handshake bound out of range");
  const std::string link = config.LinkAddress(config.link_port);
  // Where char is signed, bytes from 0x80 up are negative and fail the first comparison too: 0xC3
  // is -61, which is below the blank's 32.
  for (char c : link) Check(c > ' ' && c != '/' && c != '"' && c != '<' && c != '\x7f', "a link address unfit for a URL");
  const std::string http = config.HttpAddress(config.http_port);
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  Check(http.rfind("https://", 0) == 0 || http.rfind("http://", 0) == 0, "an HTTP address without its scheme");
  // The verdict is ignored; the call only has to cope with any settings that parsed.
  localcloud::CheckConfig(config, &error);

  // Values with '#' or line ends cannot be written back as they are.
  const std::string written = Write(config);
  bool writable = config.seed.find_first_of("#\r\n") == std::string::npos &&
                  config.data_dir.find_first_of("#\r\n") == std::string::npos;
  // Blanks at the ends would merge with those around "=": a seed of " x" is written as "seed =
  // x". Empty values are skipped first because front() and back() need at least one character.
  for (const std::string* value : {&config.seed, &config.data_dir}) {
    if (!value->empty() && (value->front() == ' ' || value->front() == '\t' || value->back() == ' ' ||
                            value->back() == '\t')) {
      writable = false;
    }
  }
  if (writable) {
    // Read into a fresh object, so nothing of the first parse can hide a setting lost in writing.
    ServiceConfig again;
    Check(localcloud::ParseConfigText(written, &again, &error), "its own settings refused");
    Check(Same(config, again), "settings changed by writing them out");
  }
  return 0;
}
