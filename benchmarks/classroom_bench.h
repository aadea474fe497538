// The classroom benchmark's class: a teacher and three students, each the
// real client in a process of its own (the driven client) against the
// local service, and the measurements made on it. Times are milliseconds
// of QueryPerformanceCounter, shared by every process of the machine, so
// a time noted inside a client compares with one taken here.
#ifndef BENCHMARKS_CLASSROOM_BENCH_H_
#define BENCHMARKS_CLASSROOM_BENCH_H_

#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <windows.h>

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/test/driven/remote_client.h"
#include "app/test/driven/shared_clock.h"
#include "benchmarks/latency_spread.h"

namespace classroom_bench {

extern const char kLesson[];
extern const char kTeacher[];
extern const char* const kStudents[3];
extern const char kLatecomer[];
extern const app_test::RemoteWindow kClassroom;

// The clock the clients note their times with.
inline double NowMs() { return app_test::SharedClockMs(); }
// Polls |done| every 20 ms for at most |timeout_ms|.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 60000);

using benchmark_util::PrintSpread;
using benchmark_util::Spread;
using benchmark_util::SpreadOf;

// One client of the class.
struct Member {
  std::string account;
  app_test::RemoteClient client;
  // A named action of the benchmark; its reply (null when it failed).
  Json::Value Act(const std::string& name, const Json::Value& args = Json::Value());
};

class Class {
 public:
  Class();
  ~Class();
  // The students, then the teacher (the students' lobbies create the
  // audio/video room that the teacher's classroom joins); true once every
  // classroom lists the four.
  bool Start();
  // The latecomer enters; true once its board is joined.
  bool StartLatecomer();
  // Ends the latecomer's process (its data folder goes with the class).
  void EndLatecomer();

  Member& teacher() { return *members_[0]; }
  Member& student(int i) { return *members_[1 + i]; }
  Member& latecomer() { return *latecomer_; }
  // Teacher first, then the students.
  std::vector<Member*> members();

 private:
  // Creates the class's audio/video room as a student's lobby does; 200,
  // or 417 when it exists.
  int CreateVChatRoom();
  bool Enter(Member* member);
  std::unique_ptr<app_test::ClientCopy> copy_;
  std::vector<std::unique_ptr<Member>> members_;
  std::unique_ptr<Member> latecomer_;
  std::vector<std::wstring> folders_;  // data folders of ended clients
};

// 1. Four cameras into the four pictures of every client: camera to paint,
//    frames painted per second, CPU share.
void MeasureVideo(Class* room);
// 2. Chat messages from each member to the others.
void MeasureChat(Class* room);
// 3. The teacher's strokes on the students' boards, then a latecomer's
//    sync of a board of 10,000 operations.
void MeasureStrokes(Class* room);
void MeasureLatecomerSync(Class* room);

}  // namespace classroom_bench

#endif  // BENCHMARKS_CLASSROOM_BENCH_H_
