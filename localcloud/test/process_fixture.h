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

#include <gtest/gtest.h>

#include "localcloud/protocol/frame.h"

namespace localcloud::testing {

class Service {
 public:
  explicit Service(const std::filesystem::path& dir) : dir_(dir) {
    namespace fs = std::filesystem;
    fs::remove(dir_ / "ports");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDERR_FILENO);
      execl(VELCLOUD_PROGRAM, VELCLOUD_PROGRAM, "--data-dir", (dir_ / "data").c_str(), "--link-port", "0",
            "--http-port", "0", "--port-file", (dir_ / "ports").c_str(), static_cast<char*>(nullptr));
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
    for (int i = 0; i < 3000 && !fs::exists(dir_ / "ports"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(dir_ / "ports");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("link=127.0.0.1:", 0) == 0) link_port = std::stoi(line.substr(15));
      if (line.rfind("http=http://127.0.0.1:", 0) == 0) http_port = std::stoi(line.substr(22));
    }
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
  bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }
  // What the service wrote to its log so far.
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

  int link_port = 0;
  int http_port = 0;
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
