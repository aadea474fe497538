// The real velcloud program on free loopback ports, with its log captured
// (link_client.h speaks to it).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/protocol/frame.h"

namespace localcloud::testing {

class Service {
 public:
  // Plain on loopback with the development seed, unless |args| say
  // otherwise (later switches win).
  explicit Service(const std::filesystem::path& dir, std::vector<std::string> args = {}) : dir_(dir) {
    namespace fs = std::filesystem;
    // The development seed, named (the program has none built in), and a
    // cheap password hash: the tests that measure the real one say so.
    std::vector<std::string> all = {VELCLOUD_PROGRAM, "--data-dir", (dir_ / "data").string(), "--link-port", "0",
                                    "--http-port", "0", "--port-file", (dir_ / "ports").string(), "--transport",
                                    "plain", "--seed", VELCLOUD_DEFAULT_SEED, "--password-iterations", "1000"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    fs::remove(dir_ / "ports");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDERR_FILENO);
      execv(VELCLOUD_PROGRAM, argv.data());
      _exit(127);
    }
    close(fds[1]);
    log_reader_ = std::thread([this, fd = fds[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof(buf))) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.append(buf, static_cast<size_t>(n));
      }
      close(fd);
    });
    for (int i = 0; i < 3000 && !fs::exists(dir_ / "ports"); ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // refused to start
        exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(dir_ / "ports");
    std::string line;
    while (std::getline(in, line)) {
      const std::string value = line.substr(line.find('=') + 1);
      if (line.rfind("link=", 0) == 0) link_address = value;
      if (line.rfind("http=", 0) == 0) http_address = value;
      if (line.rfind("fingerprint=", 0) == 0) fingerprint = value;
    }
    if (!link_address.empty()) link_port = std::stoi(link_address.substr(link_address.rfind(':') + 1));
    if (!http_address.empty()) http_port = std::stoi(http_address.substr(http_address.rfind(':') + 1));
  }
  ~Service() { Stop(); }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      pid_ = -1;
    }
    if (log_reader_.joinable()) log_reader_.join();
  }
  // Ends the program at once, as a crash or a power cut would: nothing of
  // its own shutdown runs.
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (log_reader_.joinable()) log_reader_.join();
  }
  bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }
  // What the service wrote to its log so far.
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

  // Waits until the log holds |text| (up to |seconds|).
  bool WaitForLog(const std::string& text, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  int link_port = 0;
  int http_port = 0;
  std::string link_address;  // as handed out: the public address
  std::string http_address;
  std::string fingerprint;  // with TLS
  bool exited_cleanly = false;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::mutex mutex_;
  std::string log_;
  std::thread log_reader_;
};

inline std::string SeedAppKey() {
  std::ifstream in(VELCLOUD_DEFAULT_SEED);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value seed;
  protocol::ParseJson(text.str(), &seed);
  return seed["app_key"].asString();
}

}  // namespace localcloud::testing
