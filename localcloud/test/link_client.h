// A blocking client of the framed link protocol over a real socket, as the
// libraries speak it, for tests that run the link server or the program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/protocol/frame.h"

namespace localcloud::testing {

class LinkClient {
 public:
  // A receive buffer size other than 0 is set before connecting (a small one
  // makes a link that stops reading fill up quickly).
  explicit LinkClient(int port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    // Only ends a hung test: a busy machine answers far later than an idle one.
    timeval tv{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  }
  ~LinkClient() { close(fd_); }
  LinkClient(const LinkClient&) = delete;
  LinkClient& operator=(const LinkClient&) = delete;

  void SendRaw(const std::string& bytes) {
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // The next frame, or a null value when the link closed.
  Json::Value Receive() {
    protocol::Frame frame;
    for (;;) {
      const auto r = reader_.Next(&frame);
      if (r == protocol::FrameReader::Result::kFrame) return frame.json;
      char buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) return Json::Value();
      reader_.Feed(buf, n);
    }
  }
  // Sends a request and waits for its reply; what arrives before the reply
  // is kept in |events|.
  Json::Value Call(const std::string& op, Json::Value req = Json::Value(Json::objectValue)) {
    req["op"] = op;
    req["sn"] = ++sn_;
    SendRaw(protocol::EncodeFrame(req));
    for (;;) {
      Json::Value v = Receive();
      if (v.isNull() || (v.isMember("re") && v["re"].asInt() == sn_)) return v;
      events.push_back(v);
    }
  }

  bool connected = false;
  std::vector<Json::Value> events;

 private:
  int fd_ = -1;
  int sn_ = 0;
  protocol::FrameReader reader_;
};

}  // namespace localcloud::testing
