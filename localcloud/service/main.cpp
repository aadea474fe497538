// velcloud: the local stand-in for the vendor's cloud, its application server
// and the maker's lesson web service.
//
//   velcloud [--config FILE] [--listen ADDRESS] [--link-port N] [--http-port N]
//            [--data-dir DIR] [--seed FILE] [--public-host HOST]
//            [--tls-cert FILE --tls-key FILE] [--transport tls|plain]
//            [--port-file FILE] [--test-admin-port N]
//   velcloud [--config FILE] revoke ACCOUNT
//
// Settings and their file are described in service_config.h and README.md.
// Port 0 picks a free port; --port-file then tells where the service listens
// ("link=HOST:P" and "http=https://HOST:Q", one per line, "fingerprint=..."
// with TLS, and "admin=http://127.0.0.1:R" with the test admin port). The
// test admin port (test_admin.h) is for test fixtures only, off unless asked
// for, and always plain on loopback. Without a seed (--seed, or the
// configuration's `seed`) the service adds no accounts: none is built in.
// `revoke` ends an account's tokens and links (revoke_command.h).
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "localcloud/service/background_queue.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/hub.h"
#include "localcloud/service/link_server.h"
#include "localcloud/service/log.h"
#include "localcloud/service/revoke_command.h"
#include "localcloud/service/secrets.h"
#include "localcloud/service/seed.h"
#include "localcloud/service/service_config.h"
#include "localcloud/service/store.h"
#include "localcloud/service/test_admin.h"
#include "localcloud/service/tls_identity.h"
#include "localcloud/service/tls_policy.h"
#include "localcloud/service/web_server.h"

namespace {

std::string DefaultDataDir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = cache && *cache ? cache : std::string(home ? home : ".") + "/.cache";
  return base + "/velmora-classroom/localcloud";
}

// Every connection is a file descriptor: the soft limit goes up to the hard
// one (systemd's LimitNOFILE sets both), so that the bounds on connections
// are met before the process runs out of them.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool ParsePort(const std::string& text, int* port) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || !end || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

// The links' TLS context: the servers' policy (tls_policy.h), the
// certificate's chain and key.
std::unique_ptr<asio::ssl::context> MakeTlsContext(const localcloud::TlsIdentity& identity) {
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::single_dh_use);
  localcloud::ApplyServerTlsPolicy(context->native_handle());
  context->use_certificate_chain_file(identity.cert_path);
  context->use_private_key_file(identity.key_path, asio::ssl::context::pem);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace localcloud;
  ServiceConfig options;
  options.data_dir = DefaultDataDir();
  std::vector<std::pair<std::string, std::string>> extra;
  std::string error;
  std::string port_file;
  int test_admin_port = -1;  // off
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string revoke_accid;
  const bool revoke = TakeRevokeCommand(&args, &revoke_accid);
  if (!ParseCommandLine(args, &options, &extra, &error) || !CheckConfig(options, &error)) {
    std::cerr << "velcloud: " << error << "\n"
              << "usage: velcloud [--config FILE] [--listen ADDRESS] [--link-port N] [--http-port N] [--data-dir DIR]\n"
                 "                [--seed FILE] [--public-host HOST] [--tls-cert FILE --tls-key FILE]\n"
                 "                [--transport tls|plain] [--port-file FILE] [--test-admin-port N]\n"
                 "       velcloud [--config FILE] revoke ACCOUNT\n";
    return 2;
  }
  if (revoke) return RunRevokeCommand(options, revoke_accid);
  SetPasswordIterations(options.password_iterations);
  for (const auto& [name, value] : extra) {
    if (name == "--port-file") port_file = value;
    if (name == "--test-admin-port" && !ParsePort(value, &test_admin_port)) {
      std::cerr << "velcloud: --test-admin-port: not a port: " << value << "\n";
      return 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);  // a peer that went away is a write error, not a reason to die
  std::signal(SIGXFSZ, SIG_IGN);  // so is a file that may not grow any more (a full disk, a size limit)
  RaiseFileLimit();
  try {
    std::filesystem::create_directories(options.data_dir);
    Store store(options.data_dir + "/localcloud.db");
    SeedResult seed;
    if (!options.seed.empty()) seed = ApplySeedFile(options.seed, &store);
    if (!options.app_key.empty()) seed.app_key = options.app_key;
    if (!options.app_secret.empty()) seed.app_secret = options.app_secret;
    if (seed.app_key.empty()) throw std::runtime_error("no app_key: neither the configuration nor a seed gives one");

    // The certificate first: a service that cannot speak TLS does not start.
    std::unique_ptr<asio::ssl::context> tls;
    TlsIdentity identity;
    if (!options.plain) {
      identity = LoadOrMakeTlsIdentity(options.CertPath(), options.KeyPath(),
                                       options.public_host.empty() ? options.listen : options.public_host,
                                       options.tls_cert.empty());
      if (identity.made_now) LogLine("velcloud made a self-signed TLS certificate: " + identity.cert_path);
      LogLine("velcloud TLS certificate SHA-256 fingerprint: " + identity.fingerprint);
      std::cout << "TLS certificate SHA-256 fingerprint: " << identity.fingerprint << std::endl;
      tls = MakeTlsContext(identity);
    }

    FileStore files(options.data_dir + "/files");
    files.SetQuota(int64_t{options.upload_quota_mb} * 1024 * 1024);
    asio::io_context io(1);
    // Uploads are hashed here, off the hub's thread; ends before the hub's
    // loop and the store go.
    BackgroundQueue hasher;
    files.UseHasher(&hasher, [&io](std::function<void()> task) {
      asio::post(io, [task = std::move(task)] { Hub::RunGuarded("finishing an upload", task); });
    });
    HubConfig config{seed.app_key, "", nullptr, &files, ""};
    config.data_dir = options.data_dir;
    config.app_secret = seed.app_secret;
    config.token_lifetime_ms = options.token_lifetime_s * 1000LL;
    config.registration_token_lifetime_ms = options.registration_token_lifetime_s * 1000LL;
    config.registration_on = options.RegistrationOn();
    config.registrations_per_hour = options.registrations_per_hour;
    config.post_to_hub = [&io](std::function<void()> task) {
      asio::post(io, [task = std::move(task)] { Hub::RunGuarded("posted work", task); });
    };
    Hub hub(&store, config);
    LinkTls link_tls;
    link_tls.context = tls.get();
    link_tls.handshake_timeout_ms = options.handshake_timeout_s * 1000;
    link_tls.max_handshakes = options.max_handshakes;
    link_tls.max_handshakes_per_address = options.max_handshakes_per_address;
    LinkLimits link_limits;
    link_limits.sign_in_timeout_ms = options.sign_in_timeout_s * 1000;
    link_limits.max_unsigned = options.max_unsigned_links;
    link_limits.max_unsigned_per_address = options.max_unsigned_links_per_address;
    link_limits.picture_piece_bytes = static_cast<size_t>(options.picture_piece_bytes);
    LinkServer links(&io, &hub, static_cast<uint16_t>(options.link_port), LinkServer::kMaxQueuedBytes, options.listen,
                     link_tls, link_limits);
    // What clients are given: the public address, with the ports bound.
    const std::string link_address = options.LinkAddress(links.port());
    hub.SetLinkAddress(link_address);
    WebApi api(&hub);
    WebListen web_listen;
    web_listen.address = options.listen;
    web_listen.cert_path = tls ? identity.cert_path : "";
    web_listen.key_path = tls ? identity.key_path : "";
    web_listen.threads = static_cast<size_t>(options.http_threads);
    web_listen.max_waiting = static_cast<size_t>(options.http_max_waiting);
    web_listen.timeout_s = options.http_timeout_s;
    web_listen.handshake_timeout_ms = options.handshake_timeout_s * 1000;
    web_listen.request_timeout_ms = options.http_request_timeout_s * 1000;
    web_listen.max_pending_per_address = static_cast<size_t>(options.http_max_pending_per_address);
    WebServer web(&io, &api, static_cast<uint16_t>(options.http_port), &files, web_listen);
    const std::string http_address = options.HttpAddress(web.port());
    hub.SetHttpAddress(http_address);

    std::unique_ptr<TestAdmin> test_admin;
    std::string admin_line;
    if (test_admin_port >= 0) {
      test_admin = std::make_unique<TestAdmin>(&io, &hub, static_cast<uint16_t>(test_admin_port));
      admin_line = "admin=http://127.0.0.1:" + std::to_string(test_admin->port()) + "\n";
    }

    if (!port_file.empty()) {
      // Written whole under another name, then renamed: a reader never sees half.
      const std::string temp = port_file + ".tmp";
      std::ofstream(temp) << "link=" << link_address << "\nhttp=" << http_address << "\n"
                          << (tls ? "fingerprint=" + identity.fingerprint + "\n" : "") << admin_line;
      std::filesystem::rename(temp, port_file);
    }
    LogLine("velcloud listening on " + options.listen + (tls ? " (TLS)" : " (plain)") + ": link " + link_address +
            ", http " + http_address + ", data " + options.data_dir + ", registration " +
            (config.registration_on ? "on" : "off"));

    // Expired tokens and tickets and abandoned uploads go now and then.
    asio::steady_timer prune_timer(io);
    std::function<void()> prune = [&] {
      hub.Prune();
      prune_timer.expires_after(std::chrono::minutes(10));
      prune_timer.async_wait([&](const asio::error_code& error) {
        if (!error) prune();
      });
    };
    prune();

    // Revocations asked for by `velcloud revoke` (another process).
    asio::steady_timer revocation_timer(io);
    std::function<void()> look_for_revocations = [&] {
      Hub::RunGuarded("revoking accounts", [&] {
        TakeRevocationRequests(options.data_dir, [&](const std::string& accid) { return hub.RevokeAccount(accid); });
      });
      revocation_timer.expires_after(std::chrono::seconds(1));
      revocation_timer.async_wait([&](const asio::error_code& error) {
        if (!error) look_for_revocations();
      });
    };
    look_for_revocations();

    // Stopping: the web server first, while the hub thread still runs the
    // work its last requests are waiting for; then the hub thread itself.
    std::thread stopper;
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const asio::error_code&, int) {
      LogLine("velcloud stopping");
      stopper = std::thread([&] {
        web.Stop();
        if (test_admin) test_admin->Stop();
        io.stop();
      });
    });
    // The last safety net: a failure that escaped its handler is logged and
    // the service goes on with the next piece of work.
    for (;;) {
      try {
        io.run();
        break;
      } catch (const std::exception& e) {
        LogLine(std::string("error on the hub thread: ") + e.what());
      }
    }
    if (stopper.joinable()) stopper.join();
  } catch (const std::exception& e) {
    LogLine(std::string("velcloud failed: ") + e.what());
    return 1;
  }
  return 0;
}
