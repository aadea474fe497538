/*
 * Fills a ServiceConfig from a config file and command-line switches, then checks it as a whole.
 * ParseCommandLine hands the file to ParseConfigText and applies the switches afterwards, so a
 * switch wins over the file. Both ways end in ApplySetting, which judges one value at a time;
 * rules that join several settings are in CheckConfig, to be called when parsing is done. A
 * failure returns false with a reason in error, and settings applied before it stay in the config,
 * so a config is usable only after success.
 */
#include "localcloud/service/service_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <asio/ip/address.hpp>

namespace localcloud {
namespace {

// Carriage returns are trimmed because getline removes only the line feed, and files with CR LF
// line ends would otherwise keep one in each value.
std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Takes digits only, so a sign or a space is refused. Nine digits at most keep atoi within int, as
// 999999999 is below 2147483647. On failure *out keeps its value, which leaves the default of a
// setting in place.
bool ParseInt(const std::string& text, int low, int high, int* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int value = std::atoi(text.c_str());
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

// A plain IPv4 or IPv6 address (no scope: "fe80::1%eth0" names no host
// that can be handed out).
bool IsIpAddress(const std::string& text) {
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
    if (!ok) return false;
  }
  asio::error_code error;
  asio::ip::make_address(text, error);
  return !error;
}

// A name or address that can stand in a URL as it is.
bool IsHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  // Tested before the letters below, which include no colon, so that an IPv6 address such as "::1"
  // is accepted.
  if (IsIpAddress(text)) return true;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return text.front() != '-' && text.front() != '.';
}

// IPv6 addresses go into URLs and "host:port" in brackets.
std::string HostForAddress(const std::string& host) {
  // Among accepted hosts only IPv6 addresses contain a colon: "::1" with port 8080 ends up as
  // "[::1]:8080", where the port can be told from the address.
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool IsUnspecified(const std::string& address) {
  asio::error_code error;
  const auto ip = asio::ip::make_address(address, error);
  return !error && ip.is_unspecified();
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  asio::error_code error;
  const auto ip = asio::ip::make_address(address, error);
  return !error && ip.is_loopback();
}

std::string ServiceConfig::LinkAddress(int port) const {
  // public_host goes first because the address listened on may not be one that clients can reach.
  return HostForAddress(public_host.empty() ? listen : public_host) + ":" + std::to_string(port);
}

std::string ServiceConfig::HttpAddress(int port) const {
  return std::string(plain ? "http://" : "https://") + LinkAddress(port);
}

// Each path falls back to data_dir by itself; CheckConfig refuses one without the other, so that a
// given certificate is not paired with the default key.
std::string ServiceConfig::CertPath() const { return tls_cert.empty() ? data_dir + "/tls/server-cert.pem" : tls_cert; }
std::string ServiceConfig::KeyPath() const { return tls_key.empty() ? data_dir + "/tls/server-key.pem" : tls_key; }

bool ServiceConfig::RegistrationOn() const {
  return registration.empty() ? IsLoopbackAddress(listen) : registration == "on";
}

// Keys are matched exactly, in lower case with underscores. A new setting needs its own branch
// here, and then works in the file and as a switch alike.
bool ApplySetting(const std::string& key, const std::string& value, ServiceConfig* c, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = key + ": " + why;
    return false;
  };
  for (char c : value) {
    // A NUL would end the text early where it is used as a C string.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("a control character in the value");
  }
  if (key == "listen") {
    if (!IsIpAddress(value)) return fail("not an IP address: " + value);
    c->listen = value;
  } else if (key == "link_port") {
    if (!ParseInt(value, 0, 65535, &c->link_port)) return fail("not a port: " + value);
  } else if (key == "http_port") {
    if (!ParseInt(value, 0, 65535, &c->http_port)) return fail("not a port: " + value);
  } else if (key == "data_dir") {
    if (value.empty()) return fail("empty");
    c->data_dir = value;
  } else if (key == "seed") {
    c->seed = value;
  } else if (key == "public_host") {
    // An empty value is allowed and makes LinkAddress use listen again.
    if (!value.empty() && !IsHostName(value)) return fail("not a host name or address: " + value);
    c->public_host = value;
  } else if (key == "tls_cert") {
    c->tls_cert = value;
  } else if (key == "tls_key") {
    c->tls_key = value;
  } else if (key == "transport") {
    if (value != "tls" && value != "plain") return fail("tls or plain, not " + value);
    c->plain = value == "plain";
  } else if (key == "app_key") {
    c->app_key = value;
  } else if (key == "app_secret") {
    if (!value.empty() && value.size() < 16) return fail("too short");
    c->app_secret = value;
  } else if (key == "handshake_timeout") {
    if (!ParseInt(value, 1, 300, &c->handshake_timeout_s)) return fail("seconds from 1 to 300, not " + value);
  } else if (key == "max_handshakes") {
    if (!ParseInt(value, 1, 10000, &c->max_handshakes)) return fail("from 1 to 10000, not " + value);
  } else if (key == "http_threads") {
    if (!ParseInt(value, 1, 256, &c->http_threads)) return fail("from 1 to 256, not " + value);
  } else if (key == "http_max_waiting") {
    if (!ParseInt(value, 1, 10000, &c->http_max_waiting)) return fail("from 1 to 10000, not " + value);
  } else if (key == "http_timeout") {
    if (!ParseInt(value, 1, 300, &c->http_timeout_s)) return fail("seconds from 1 to 300, not " + value);
  } else if (key == "registration") {
    if (value != "on" && value != "off") return fail("on or off, not " + value);
    c->registration = value;
  } else if (key == "registrations_per_hour") {
    if (!ParseInt(value, 1, 100000, &c->registrations_per_hour)) return fail("from 1 to 100000, not " + value);
  } else if (key == "token_lifetime") {
    // 90 days are 7776000 seconds, the figure in the message; change both together.
    if (!ParseInt(value, 60, 90 * 24 * 3600, &c->token_lifetime_s)) return fail("seconds from 60 to 7776000, not " + value);
  } else if (key == "registration_token_lifetime") {
    if (!ParseInt(value, 60, 90 * 24 * 3600, &c->registration_token_lifetime_s)) {
      return fail("seconds from 60 to 7776000, not " + value);
    }
  } else if (key == "password_iterations") {
    // The upper limit equals the largest count that secrets.cpp accepts in a stored hash; raising
    // it here alone would allow hashes that never verify. The lower one is only a first bound, as
    // CheckConfig asks for more outside loopback.
    if (!ParseInt(value, 1000, 10000000, &c->password_iterations)) return fail("from 1000 to 10000000, not " + value);
  } else if (key == "upload_quota_mb") {
    // The largest quota is 16 TiB, or 2^44 bytes, so turning it into bytes takes 64-bit
    // arithmetic.
    if (!ParseInt(value, 1, 16 * 1024 * 1024, &c->upload_quota_mb)) return fail("MiB from 1 to 16777216, not " + value);
  } else if (key == "sign_in_timeout") {
    if (!ParseInt(value, 1, 300, &c->sign_in_timeout_s)) return fail("seconds from 1 to 300, not " + value);
  } else if (key == "max_handshakes_per_address") {
    if (!ParseInt(value, 1, 10000, &c->max_handshakes_per_address)) return fail("from 1 to 10000, not " + value);
  } else if (key == "max_unsigned_links") {
    if (!ParseInt(value, 1, 100000, &c->max_unsigned_links)) return fail("from 1 to 100000, not " + value);
  } else if (key == "max_unsigned_links_per_address") {
    if (!ParseInt(value, 1, 100000, &c->max_unsigned_links_per_address)) return fail("from 1 to 100000, not " + value);
  } else if (key == "http_request_timeout") {
    if (!ParseInt(value, 1, 300, &c->http_request_timeout_s)) return fail("seconds from 1 to 300, not " + value);
  } else if (key == "http_max_pending_per_address") {
    if (!ParseInt(value, 1, 10000, &c->http_max_pending_per_address)) return fail("from 1 to 10000, not " + value);
  } else if (key == "picture_piece_bytes") {
    // ParseInt can check only one range, so the gap from 1 to 1023 needs a second test: 0 and 1024
    // pass, 512 does not.
    if (!ParseInt(value, 0, 65536, &c->picture_piece_bytes) ||
        (c->picture_piece_bytes != 0 && c->picture_piece_bytes < 1024)) {
      return fail("0 or bytes from 1024 to 65536, not " + value);
    }
  } else {
    *error = "unknown setting " + key;
    return false;
  }
  return true;
}

bool ParseConfigText(const std::string& text, ServiceConfig* config, std::string* error) {
  if (text.size() > kMaxConfigBytes) {
    *error = "the file is larger than " + std::to_string(kMaxConfigBytes) + " bytes";
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines count too, so the number in an error is the one an editor shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    // A "#" starts a comment anywhere in the line, so no value from a file can contain one:
    // "http_port = 8080 # web" leaves "http_port = 8080".
    const std::string content = Trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    // Only the first "=" splits the line; later ones belong to the value.
    const size_t equals = content.find('=');
    std::string reason;
    if (equals == std::string::npos) {
      reason = "not \"key = value\"";
    } else if (!ApplySetting(Trim(content.substr(0, equals)), Trim(content.substr(equals + 1)), config, &reason)) {
      // the reason is set
    } else {
      continue;
    }
    *error = "line " + std::to_string(number) + ": " + reason;
    return false;
  }
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, ServiceConfig* config,
                      std::vector<std::pair<std::string, std::string>>* extra, std::string* error) {
  // Every switch takes one value, so an even count makes args[i + 1] valid in both loops.
  if (args.size() % 2 != 0) {
    *error = "a switch without its value";
    return false;
  }
  // A pass of its own for config files makes their place on the command line irrelevant: in
  // "--http-port 8080 --config f" the port stays 8080 whatever f says. With several files, later
  // ones override earlier ones.
  for (size_t i = 0; i < args.size(); i += 2) {
    if (args[i] != "--config") continue;
    std::ifstream in(args[i + 1], std::ios::binary);
    if (!in) {
      *error = "cannot read " + args[i + 1];
      return false;
    }
    // One byte more than allowed is read, so that ParseConfigText can tell a file that is too
    // large from one exactly at the limit, without loading all of a huge file.
    std::string text(kMaxConfigBytes + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // A deployment's file names its seed, if any: no development seed.
    config->seed.clear();
    if (!ParseConfigText(text, config, error)) {
      *error = args[i + 1] + ", " + *error;
      return false;
    }
  }
  for (size_t i = 0; i < args.size(); i += 2) {
    const std::string& name = args[i];
    if (name == "--config") continue;
    // These two are no settings: they go back to the caller as they are, with their values
    // unchecked.
    if (name == "--port-file" || name == "--test-admin-port") {
      extra->emplace_back(name, args[i + 1]);
      continue;
    }
    if (name.rfind("--", 0) != 0) {
      *error = "not a switch: " + name;
      return false;
    }
    std::string key = name.substr(2);
    // "--http-port" becomes "http_port", the spelling used in the file.
    for (char& ch : key) {
      if (ch == '-') ch = '_';
    }
    if (!ApplySetting(key, args[i + 1], config, error)) return false;
  }
  return true;
}

bool CheckConfig(const ServiceConfig& config, std::string* error) {
  if (config.plain && !IsLoopbackAddress(config.listen)) {
    *error = "plain transport is only for loopback, not " + config.listen;
    return false;
  }
  if (config.public_host.empty() && IsUnspecified(config.listen)) {
    *error = "listening on every address needs a public_host to hand out";
    return false;
  }
  // The limit equals kDefaultPasswordIterations in secrets.h but is written out here, so a change
  // to one needs the other, message included.
  if (config.password_iterations < 600000 && !IsLoopbackAddress(config.listen)) {
    *error = "password_iterations below 600000 is only for loopback (tests, development)";
    return false;
  }
  if (config.tls_cert.empty() != config.tls_key.empty()) {
    *error = "tls_cert and tls_key go together";
    return false;
  }
  return true;
}

}  // namespace localcloud
