// A private velcloud for one benchmark run: its own data folder and seed,
// ports chosen by the system, stopped and removed when the object goes.
#ifndef LOCALCLOUD_BENCH_BENCH_SERVICE_H_
#define LOCALCLOUD_BENCH_BENCH_SERVICE_H_

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <json/json.h>

namespace localcloud::bench {

// The application key the benchmarks' seeds and sign-ins use.
constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
// The password of every benchmark account.
constexpr const char* kBenchPassword = "benchpass";

class BenchLink;

// A seed with one lesson (and its room) for the accounts, the first the
// teacher, the others its students.
Json::Value ClassSeed(const std::string& lesson, int64_t room_id, const std::vector<std::string>& accounts);

// A link to the service on loopback: no delay for small frames, reads that
// give up after ten seconds. The socket, or -1.
int ConnectLoopback(int port);

class BenchService {
 public:
  // |tag| names the temporary folder.
  explicit BenchService(const std::string& tag);
  ~BenchService();
  BenchService(const BenchService&) = delete;
  BenchService& operator=(const BenchService&) = delete;

  // Writes |seed|, starts the service (with |switches| besides the
  // benchmark's own, e.g. {"--picture-piece-bytes", "0"}) and waits for its
  // ports.
  bool Start(const Json::Value& seed, const std::vector<std::string>& switches = {});

  // The lesson login over HTTP; false unless the reply says RST true.
  bool LessonLogin(const std::string& lesson, const std::string& account,
                   const std::string& password, Json::Value* reply) const;

  // Lesson login, then sign-in on |link| (connected here, to |via_port|
  // when given: a relay to the link's port); false with a line on stderr
  // when either fails.
  bool SignIn(const std::string& lesson, const std::string& account, BenchLink* link, int via_port = 0) const;
  // SignIn, then into the audio/video room |room| (made first when |create|);
  // the room's channel.
  bool JoinAvRoom(const std::string& lesson, const std::string& account, const std::string& room, bool create,
                  BenchLink* link, int64_t* channel_id, int via_port = 0) const;

  pid_t pid() const { return pid_; }
  int link_port() const { return link_port_; }
  int http_port() const { return http_port_; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int link_port_ = 0;
  int http_port_ = 0;
};

}  // namespace localcloud::bench

#endif  // LOCALCLOUD_BENCH_BENCH_SERVICE_H_
