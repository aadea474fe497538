// velcloud's configuration file and switches: what each setting takes, what
// is refused with which reason, and the addresses handed out.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "localcloud/service/service_config.h"

namespace localcloud {
namespace {

// Checks how settings become a ServiceConfig, in two stages. ParseConfigText judges each line by
// itself and names the line and the key it refuses; CheckConfig then judges settings that are
// valid alone but not together. ParseCommandLine lays switches over a file that it reads through
// --config and hands back the switches it leaves to its caller. The refusal texts are compared as
// well, so a change of wording has to be made here too.
TEST(ServiceConfigTest, FileSettingsAreReadAndBadOnesNamed) {
  ServiceConfig config;
  std::string error;
  // The text mixes the accepted forms: a CRLF line end, no spaces around "=", a comment after a
  // value, an empty line and an indented key.
  ASSERT_TRUE(ParseConfigText("# a school's service\n"
                              "listen = 0.0.0.0\r\n"
                              "link_port=443   # the link\n"
                              "\n"
                              "  http_port = 8443\n"
                              "data_dir = /var/lib/velcloud\n"
                              "public_host = classroom.school.example\n"
                              "tls_cert = /etc/velcloud/cert.pem\n"
                              "tls_key = /etc/velcloud/key.pem\n"
                              "app_key = 5c087b90008701a19ce4b025058f3946\n"
                              "handshake_timeout = 5\n"
                              "max_handshakes = 32\n"
                              "http_threads = 24\n"
                              "http_max_waiting = 100\n"
                              "http_timeout = 20\n"
                              "sign_in_timeout = 5\n"
                              "max_handshakes_per_address = 4\n"
                              "max_unsigned_links = 1000\n"
                              "max_unsigned_links_per_address = 100\n"
                              "http_request_timeout = 30\n"
                              "http_max_pending_per_address = 8\n",
                              &config, &error))
      << error;
  // An exact match shows that the carriage return at the line's end did not become part of the
  // value.
  EXPECT_EQ(config.listen, "0.0.0.0");
  EXPECT_EQ(config.link_port, 443);
  EXPECT_EQ(config.http_port, 8443);
  EXPECT_EQ(config.data_dir, "/var/lib/velcloud");
  EXPECT_EQ(config.handshake_timeout_s, 5);
  EXPECT_EQ(config.max_handshakes, 32);
  EXPECT_EQ(config.http_threads, 24);
  EXPECT_EQ(config.http_max_waiting, 100);
  EXPECT_EQ(config.http_timeout_s, 20);
  EXPECT_EQ(config.sign_in_timeout_s, 5);
  EXPECT_EQ(config.max_handshakes_per_address, 4);
  EXPECT_EQ(config.max_unsigned_links, 1000);
  EXPECT_EQ(config.max_unsigned_links_per_address, 100);
  EXPECT_EQ(config.http_request_timeout_s, 30);
  EXPECT_EQ(config.http_max_pending_per_address, 8);
  // The text names no transport, so this is the default: TLS unless plain is asked for.
  EXPECT_FALSE(config.plain);
  EXPECT_TRUE(CheckConfig(config, &error)) << error;
  EXPECT_EQ(config.LinkAddress(443), "classroom.school.example:443");
  EXPECT_EQ(config.HttpAddress(8443), "https://classroom.school.example:8443");

  const struct {
    const char* text;
    const char* reason;
  } kBad[] = {
      {"listen = school", "line 1: listen: not an IP address: school"},
      {"listen = ::%1 x", "line 1: listen: not an IP address: ::%1 x"},  // found by the fuzzer
      {"\nlink_port = 65536", "line 2: link_port: not a port: 65536"},
      {"http_port = -1", "line 1: http_port: not a port: -1"},
      {"http_port = 80x", "line 1: http_port: not a port: 80x"},
      {"public_host = a/b", "line 1: public_host: not a host name or address: a/b"},
      {"public_host = x\"><script>", "line 1: public_host: not a host name or address: x\"><script>"},
      {"transport = ssl", "line 1: transport: tls or plain, not ssl"},
      {"handshake_timeout = 0", "line 1: handshake_timeout: seconds from 1 to 300, not 0"},
      {"http_threads = 0", "line 1: http_threads: from 1 to 256, not 0"},
      {"http_max_waiting = 10001", "line 1: http_max_waiting: from 1 to 10000, not 10001"},
      {"http_timeout = 301", "line 1: http_timeout: seconds from 1 to 300, not 301"},
      {"sign_in_timeout = 0", "line 1: sign_in_timeout: seconds from 1 to 300, not 0"},
      {"max_unsigned_links_per_address = x", "line 1: max_unsigned_links_per_address: from 1 to 100000, not x"},
      {"http_request_timeout = 301", "line 1: http_request_timeout: seconds from 1 to 300, not 301"},
      {"colour = blue", "line 1: unknown setting colour"},
      {"listen 127.0.0.1", "line 1: not \"key = value\""},
      {"app_secret = short", "line 1: app_secret: too short"},
      {"listen = ::1\x01", "line 1: listen: a control character in the value"},
  };
  for (const auto& bad : kBad) {
    // A new config for each case, so that nothing set by one can affect the next.
    ServiceConfig c;
    std::string reason;
    EXPECT_FALSE(ParseConfigText(bad.text, &c, &reason)) << bad.text;
    EXPECT_EQ(reason, bad.reason);
  }
  std::string reason;
  // The text is a single long comment and would be valid but for its size, one byte over the
  // limit.
  EXPECT_FALSE(ParseConfigText(std::string(kMaxConfigBytes + 1, '#'), &config, &reason));
  // Found by the fuzzer: a NUL inside a value.
  EXPECT_FALSE(ParseConfigText(std::string("listen = ::1\0transport = plain", 30), &config, &reason));
  // The length of 30 makes the parser see past the NUL: 12 characters, the NUL and 17 more. The
  // value is refused, not cut off at the NUL with the rest of the line ignored.
  EXPECT_EQ(reason, "line 1: listen: a control character in the value");
}

TEST(ServiceConfigTest, WholeConfigurationsAreChecked) {
  // Each text here is made of valid lines; what is refused is the combination, such as plain
  // transport on an address that is not loopback.
  const struct {
    const char* text;
    bool ok;
    const char* reason;
  } kCases[] = {
      {"transport = plain", true, ""},
      {"transport = plain\nlisten = 127.0.0.2", true, ""},
      {"transport = plain\nlisten = ::1", true, ""},
      {"transport = plain\nlisten = 192.168.1.10", false, "plain transport is only for loopback, not 192.168.1.10"},
      {"listen = 0.0.0.0", false, "listening on every address needs a public_host to hand out"},
      {"listen = ::\npublic_host = 10.0.0.5", true, ""},
      {"tls_cert = /etc/cert.pem", false, "tls_cert and tls_key go together"},
  };
  for (const auto& c : kCases) {
    ServiceConfig config;
    std::string error;
    // Parsing has to succeed first, or a refusal below would not come from CheckConfig.
    ASSERT_TRUE(ParseConfigText(c.text, &config, &error)) << error;
    EXPECT_EQ(CheckConfig(config, &error), c.ok) << c.text;
    // The error is compared only after a refusal, as nothing is expected of its content after a
    // success.
    if (!c.ok) {
      EXPECT_EQ(error, c.reason);
    }
  }
  // An IPv6 address is put in brackets, since its own colons could not be told from the one before
  // the port. No public host is set, so the listening address is handed out.
  ServiceConfig v6;
  v6.listen = "::1";
  v6.plain = true;
  EXPECT_EQ(v6.LinkAddress(37180), "[::1]:37180");
  EXPECT_EQ(v6.HttpAddress(37181), "http://[::1]:37181");
}

TEST(ServiceConfigTest, SwitchesComeAfterTheFileAndAFileNamesItsOwnSeed) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("velcloud-config-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "velcloud.conf").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the command line is parsed.
  std::ofstream(file) << "listen = 127.0.0.2\nlink_port = 1000\npublic_host = school.test\n";

  ServiceConfig config;
  // Stands for a seed set before parsing. The file names none, and reading it has to clear this
  // one, not keep it.
  config.seed = "development-seed.json";
  std::vector<std::pair<std::string, std::string>> extra;
  std::string error;
  // The switch --link-port stands before --config on purpose: its 0 still has to win over the
  // file's 1000, so the order of the two does not matter.
  ASSERT_TRUE(ParseCommandLine({"--link-port", "0", "--config", file, "--public-host", "other.test", "--port-file", "p",
                                "--test-admin-port", "0"},
                               &config, &extra, &error))
      << error;
  EXPECT_EQ(config.listen, "127.0.0.2");
  EXPECT_EQ(config.link_port, 0);
  EXPECT_EQ(config.public_host, "other.test");
  EXPECT_EQ(config.seed, "");
  // The two switches that are no settings, --port-file and --test-admin-port, come back as pairs
  // in their order.
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(extra[0].first, "--port-file");

  // In turn: a switch without its value, an unknown switch, a name without dashes and a file that
  // cannot be read. Only the first element spells out its type, from which the list's element type
  // is deduced.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--link-port"}, {"--colour", "blue"}, {"link-port", "1"}, {"--config", "/nonexistent"}}) {
    ServiceConfig c;
    EXPECT_FALSE(ParseCommandLine(bad, &c, &extra, &error)) << bad[0];
  }
  std::filesystem::remove_all(dir);
}

TEST(ServiceConfigTest, UploadQuotaIsInMebibytes) {
  ServiceConfig config;
  std::string error;
  EXPECT_EQ(config.upload_quota_mb, 1024);
  ASSERT_TRUE(ParseConfigText("upload_quota_mb = 300\n", &config, &error)) << error;
  EXPECT_EQ(config.upload_quota_mb, 300);
  // Zero, one more than the maximum and a number with a unit: the value is a plain count of MiB,
  // so "1G" is not understood as 1024.
  for (const char* bad : {"upload_quota_mb = 0", "upload_quota_mb = 16777217", "upload_quota_mb = 1G"}) {
    EXPECT_FALSE(ParseConfigText(bad, &config, &error)) << bad;
    // Only a part is searched for, because the line number comes before it and the refused value
    // after it.
    EXPECT_NE(error.find("upload_quota_mb: MiB from 1 to 16777216"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace localcloud
