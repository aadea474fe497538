// velcloud's settings: a configuration file of "key = value" lines and the
// same settings as switches ("--link-port 0" sets link_port), switches last.
// What it listens on, where it keeps its data, the seed, the public address
// it hands out in file URLs and links, and its TLS certificate.
#pragma once

#include <string>
#include <vector>

#include "localcloud/protocol/frame_pieces.h"

namespace localcloud {

struct ServiceConfig {
  std::string listen = "127.0.0.1";
  int link_port = 37180;
  int http_port = 37181;
  std::string data_dir;
  std::string seed;         // empty: none
  std::string public_host;  // empty: the listen address
  std::string tls_cert;     // PEM; empty with tls_key empty: <data>/tls/, made on first start
  std::string tls_key;
  bool plain = false;  // "transport = plain": loopback only
  std::string app_key;     // when the seed names none (or to override it)
  std::string app_secret;  // the application server API's secret
  int handshake_timeout_s = 10;  // a link's or an HTTPS connection's TLS handshake
  int max_handshakes = 64;       // the link's at once
  int http_threads = 16;         // the web API's threads
  int http_max_waiting = 64;     // HTTPS connections waiting for one of them
  int http_timeout_s = 5;        // a read or a write of the web API
  // Who may register accounts, and how long issued tokens last.
  std::string registration;                            // "on" or "off"; empty: on only on loopback
  int registrations_per_hour = 10;                     // from one address, when on
  int token_lifetime_s = 12 * 3600;                    // a lesson login's token
  int registration_token_lifetime_s = 7 * 24 * 3600;  // a registered account's token
  int password_iterations = 600000;                    // PBKDF2; fewer only on loopback
  int upload_quota_mb = 1024;    // what one account may keep in the file store in all
  int sign_in_timeout_s = 10;              // a link that has not signed in by then is closed
  int max_handshakes_per_address = 8;      // the link's TLS handshakes from one address at once
  int max_unsigned_links = 256;            // links not signed in (yet), handshakes included
  int max_unsigned_links_per_address = 32; // of those from one address
  int http_request_timeout_s = 10;         // a web API request's headers and body in all
  int http_max_pending_per_address = 4;    // HTTPS connections of one address in a handshake or before a request
  int picture_piece_bytes = static_cast<int>(protocol::kLinkPieceBytes);  // pictures go to a link in pieces (0: whole)

  // "host:port" of the link and the base of file URLs ("https://host:port"),
  // for the ports actually bound.
  std::string LinkAddress(int port) const;
  std::string HttpAddress(int port) const;
  // The certificate's and key's files, given or in the data folder.
  std::string CertPath() const;
  std::string KeyPath() const;
  // Whether accounts may be registered through the web API: as set, or on
  // only while the service listens on loopback alone.
  bool RegistrationOn() const;
};

// Applies one setting; false with a reason when the key is unknown or the
// value is not one it takes.
bool ApplySetting(const std::string& key, const std::string& value, ServiceConfig* config, std::string* error);

// Reads a configuration file's text: "key = value" lines, '#' comments,
// blank lines; at most kMaxConfigBytes. False with the line and reason.
constexpr size_t kMaxConfigBytes = 64 * 1024;
bool ParseConfigText(const std::string& text, ServiceConfig* config, std::string* error);

// Reads the command line: "--config FILE" first, then every other switch
// in order. Switches that are not settings (--port-file, --test-admin-port)
// are handed back in |extra| as name and value.
bool ParseCommandLine(const std::vector<std::string>& args, ServiceConfig* config,
                      std::vector<std::pair<std::string, std::string>>* extra, std::string* error);

// Checks the whole: plain transport only on loopback, a public host when
// listening on every address. False with a reason.
bool CheckConfig(const ServiceConfig& config, std::string* error);

bool IsLoopbackAddress(const std::string& address);

}  // namespace localcloud
