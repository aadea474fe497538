// velcloud: the local stand-in for the vendor's cloud, its application server
// and the maker's lesson web service, listening on loopback only.
//
//   velcloud [--data-dir DIR] [--seed FILE] [--link-port N] [--http-port N]
//            [--port-file FILE] [--test-admin-port N]
//
// Port 0 picks a free port; --port-file then tells where the service listens
// ("link=127.0.0.1:P" and "http=http://127.0.0.1:Q", one per line, and
// "admin=http://127.0.0.1:R" with the test admin port). The test admin port
// (test_admin.h) is for test fixtures only and is off unless asked for.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <asio.hpp>

#include "localcloud/service/background_queue.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/hub.h"
#include "localcloud/service/link_server.h"
#include "localcloud/service/log.h"
#include "localcloud/service/seed.h"
#include "localcloud/service/store.h"
#include "localcloud/service/test_admin.h"
#include "localcloud/service/web_server.h"

#ifndef VELCLOUD_DEFAULT_SEED
#define VELCLOUD_DEFAULT_SEED "default-seed.json"
#endif

namespace {

struct Options {
  std::string data_dir;
  std::string seed = VELCLOUD_DEFAULT_SEED;
  int link_port = 37180;
  int http_port = 37181;
  std::string port_file;
  int test_admin_port = -1;  // off
};

std::string DefaultDataDir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string base = cache && *cache ? cache : std::string(home ? home : ".") + "/.cache";
  return base + "/velmora-classroom/localcloud";
}

bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  o->data_dir = DefaultDataDir();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!value) return false;
    if (arg == "--data-dir") o->data_dir = value;
    else if (arg == "--seed") o->seed = value;
    else if (arg == "--link-port") { if (!ParsePort(value, &o->link_port)) return false; }
    else if (arg == "--http-port") { if (!ParsePort(value, &o->http_port)) return false; }
    else if (arg == "--port-file") o->port_file = value;
    else if (arg == "--test-admin-port") { if (!ParsePort(value, &o->test_admin_port)) return false; }
    else return false;
    ++i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace localcloud;
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::cerr << "usage: velcloud [--data-dir DIR] [--seed FILE] [--link-port N] [--http-port N] [--port-file FILE] [--test-admin-port N]\n";
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a peer that went away is a write error, not a reason to die
  std::signal(SIGXFSZ, SIG_IGN);  // so is a file that may not grow any more (a full disk, a size limit)
  try {
    std::filesystem::create_directories(options.data_dir);
    Store store(options.data_dir + "/localcloud.db");
    const SeedResult seed = ApplySeedFile(options.seed, &store);

    FileStore files(options.data_dir + "/files");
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
    config.post_to_hub = [&io](std::function<void()> task) {
      asio::post(io, [task = std::move(task)] { Hub::RunGuarded("posted work", task); });
    };
    Hub hub(&store, config);
    LinkServer links(&io, &hub, static_cast<uint16_t>(options.link_port));
    const std::string link_address = "127.0.0.1:" + std::to_string(links.port());
    hub.SetLinkAddress(link_address);
    WebApi api(&hub);
    WebServer web(&io, &api, static_cast<uint16_t>(options.http_port), &files);
    const std::string http_address = "http://127.0.0.1:" + std::to_string(web.port());
    hub.SetHttpAddress(http_address);

    std::unique_ptr<TestAdmin> test_admin;
    std::string admin_line;
    if (options.test_admin_port >= 0) {
      test_admin = std::make_unique<TestAdmin>(&io, &hub, static_cast<uint16_t>(options.test_admin_port));
      admin_line = "admin=http://127.0.0.1:" + std::to_string(test_admin->port()) + "\n";
    }

    if (!options.port_file.empty()) {
      // Written whole under another name, then renamed: a reader never sees half.
      const std::string temp = options.port_file + ".tmp";
      std::ofstream(temp) << "link=" << link_address << "\nhttp=" << http_address << "\n" << admin_line;
      std::filesystem::rename(temp, options.port_file);
    }
    LogLine("velcloud listening: link " + link_address + ", http " + http_address + ", data " + options.data_dir);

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
