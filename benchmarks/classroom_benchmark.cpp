// The classroom's speed goals, measured on one class of the local service
// in one run: a teacher and three students, each the real client in a
// process of its own (the driven client), plus a latecomer at the end.
//   2. a chat message from one member rendered in the others' chat
//   3. a teacher's stroke on the students' boards, and a latecomer's sync
//      of a board of 10,000 operations
//   1. the teacher and three speakers sending 640x480 cameras at 15 fps
//      into the four pictures of every client, and their four voices:
//      camera to paint, frames painted per second, the voices heard and
//      each client's CPU share (last, so that the load does not weigh on
//      the other figures)
// Receivers time what they show at their window's own paints, never after
// a forced update. Each prints medians, percentiles and the ratio to its
// goal. Needs the
// local service: `ctest -R classroom_benchmark -V` starts it as the
// fixture of the Windows tests does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchmarks/classroom_bench.h"

int main() {
  using namespace classroom_bench;
  // Each line as it comes, also when the run is cut short.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!localcloud::testing::Service().ok) {
    std::printf("the local service is not running (ctest -R classroom_benchmark starts it)\n");
    return 1;
  }
  Class room;
  const double start = NowMs();
  if (!room.Start()) {
    std::printf("the class did not start\n");
    return 1;
  }
  std::printf("a class of four client processes entered in %.1f s\n", (NowMs() - start) / 1000);
  // The clocks of the clients are this program's.
  const double before = NowMs();
  const double theirs = room.teacher().Act("bench_clock")["now"].asDouble();
  const double after = NowMs();
  std::printf("client clock within [%.1f, %.1f] ms of the benchmark's\n", theirs - after, theirs - before);

  // VEL_BENCH_ONLY=chat|strokes|sync|video runs one part.
  const char* only = std::getenv("VEL_BENCH_ONLY");
  auto runs = [only](const char* part) { return !only || !*only || std::strcmp(only, part) == 0; };
  if (runs("chat"))
    MeasureChat(&room);
  if (runs("strokes"))
    MeasureStrokes(&room);
  if (runs("sync")) {
    MeasureLatecomerSync(&room);
    room.EndLatecomer();
  }
  if (runs("video"))
    MeasureVideo(&room);
  return 0;
}
