// A loopback TCP relay for one link whose way from the service to the client
// has a set bandwidth, as a student's poor school network has. What it
// holds unread from the service is the network's own queue, where nothing
// can overtake: the system's receive buffer of |buffer_bytes| (which Linux
// doubles), small so that the service feels the slowness as it would a real
// link's.
#ifndef LOCALCLOUD_BENCH_SHAPED_RELAY_H_
#define LOCALCLOUD_BENCH_SHAPED_RELAY_H_

#include <cstddef>
#include <cstdint>
#include <thread>

namespace localcloud::bench {

class ShapedRelay {
 public:
  // Relays the first connection to its port to |service_port|, the way down
  // at |bytes_per_second|.
  ShapedRelay(int service_port, int64_t bytes_per_second, size_t buffer_bytes);
  ~ShapedRelay();
  ShapedRelay(const ShapedRelay&) = delete;
  ShapedRelay& operator=(const ShapedRelay&) = delete;
  int port() const { return port_; }

 private:
  void Run();

  int service_port_;
  int64_t rate_;
  size_t buffer_bytes_;
  int listener_ = -1;
  int port_ = 0;
  int client_ = -1;
  int service_ = -1;
  std::thread thread_;
};

}  // namespace localcloud::bench

#endif  // LOCALCLOUD_BENCH_SHAPED_RELAY_H_
