// The handshake of the libraries' proxy tunnels against whatever a proxy
// may answer: the first byte picks the proxy's kind and whether a user and
// password are given, the rest is the proxy's side of the conversation. It
// never reads past a bound, says why whenever it refuses, and accepts an
// HTTP answer only once its head is complete.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "localcloud/libs/common/proxy_handshake.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "proxy reply: %s\n", what);
  std::abort();
}

// The proxy's bytes as they come; what the handshake sends is kept.
class ScriptedProxy : public localcloud::ProxyStream {
 public:
  ScriptedProxy(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Send(const std::string& bytes) override {
    sent_ += bytes;
    return true;
  }
  bool Receive(unsigned char* out, size_t size) override {
    Check(size > 0 && size <= 257, "reads in bounded pieces");
    if (size > size_ - read_) return false;
    std::memcpy(out, data_ + read_, size);
    read_ += size;
    return true;
  }
  size_t read() const { return read_; }
  const uint8_t* data() const { return data_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t read_ = 0;
  std::string sent_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kTypes[] = {localcloud::kProxyHttp, localcloud::kProxySocks4, localcloud::kProxySocks4a,
                               localcloud::kProxySocks5};
  localcloud::ProxySetting proxy;
  proxy.type = kTypes[data[0] & 3];
  proxy.host = "proxy.example";
  proxy.port = 1080;
  if (data[0] & 4) {
    proxy.user = "alice";
    proxy.password = "secret";
  }
  ScriptedProxy stream(data + 1, size - 1);
  const localcloud::ProxyHandshake handshake(proxy, [](const std::string&, unsigned char out[4]) {
    std::memcpy(out, "\x7f\x00\x00\x01", 4);
    return true;
  });
  std::string why;
  const bool open = handshake.Open(&stream, "classroom.school.example", 37180, &why);
  Check(open == why.empty(), "a refusal says why, an open tunnel nothing");
  if (open && proxy.type == localcloud::kProxyHttp) {
    const size_t read = stream.read();
    Check(read >= 4 && std::memcmp(stream.data() + read - 4, "\r\n\r\n", 4) == 0, "a whole head");
    Check(read <= localcloud::ProxyHandshake::kMaxHttpReplyBytes, "a bounded head");
  }
  return 0;
}
