// The classroom board's own share of its two speed goals, measured in one
// run (the network's share is not here): a latecomer's sync of a board of
// 10,000 operations (the teacher reads its layer and cuts the packets, the
// latecomer reads every packet and draws the board once), against the 2 s
// the whole sync may take; and one 60 ms batch of a stroke written, read
// and drawn, against the 100 ms a stroke may take to reach a student.
#include <cstdio>
#include <list>
#include <string>

#include "benchmarks/board_benchmark_util.h"
#include "gui/chatroom/board_command.h"

namespace {

using board_bench::Clock;
using board_bench::Ms;

ui::MultiBoardOpInfo Op(int type, float x, float y) { return board_bench::Op(type, x, y, 0xD1021C); }

}  // namespace

int main() {
  {
    const RECT area = {0, 0, 996, 747};
    board_bench::PaintTarget target(area);
    const HDC dc = target.dc();

    // The teacher's board: 250 strokes of 40 points, 10,000 operations.
    ui::BoardLayerControl teacher;
    teacher.size_mode = 0;
    teacher.SetPos(area);
    std::list<ui::MultiBoardOpInfo> ops;
    for (int s = 0; s < 250; ++s) {
      const float y = (s % 125) / 125.0f + 0.003f;
      const float x0 = (s / 125) * 0.5f;
      for (int p = 0; p < 39; ++p)
        ops.push_back(Op(p == 0 ? 1 : 2, x0 + p * 0.011f, y + (p % 5) * 0.002f));
      ops.push_back(Op(3, x0 + 0.45f, y));
    }
    teacher.ApplyDrawOps(ops);

    Clock::time_point start = Clock::now();
    const std::list<ui::MultiBoardOpInfo> board = teacher.GetAllDrawOps();
    std::list<std::string> packets;
    const int count = vel_chatroom::BuildSyncPackets("teacher01", board, packets);
    const double build = Ms(Clock::now() - start);

    ui::BoardLayerControl latecomer;
    latecomer.size_mode = 0;
    latecomer.SetPos(area);
    start = Clock::now();
    std::list<ui::MultiBoardOpInfo> received;
    for (const std::string& packet : packets) {
      std::list<ui::MultiBoardOpInfo> read = vel_chatroom::ParseBoardCommands(packet);
      read.pop_front();  // the header
      received.splice(received.end(), read);
    }
    latecomer.ApplyDrawOps(received);
    latecomer.Paint(dc, area);
    const double apply = Ms(Clock::now() - start);
    const double sync = build + apply;

    // One batch: a pen-down, three moves and a pen-up (a 60 ms flush's worth).
    const int kBatches = 200;
    start = Clock::now();
    for (int i = 0; i < kBatches; ++i) {
      const float y = 0.1f + (i % 80) * 0.01f;
      std::string text;
      for (int p = 0; p < 5; ++p)
        text += vel_chatroom::FormatBoardOp(Op(p == 0 ? 1 : (p == 4 ? 3 : 2), 0.2f + p * 0.05f, y));
      latecomer.ApplyDrawOps(vel_chatroom::ParseBoardCommands(text));
      latecomer.Paint(dc, area);
    }
    const double stroke = Ms(Clock::now() - start) / kBatches;

    std::printf("classroom board sync of %zu operations in %d packets (%zu characters):\n",
                board.size(), count, [&packets] {
                  size_t n = 0;
                  for (const std::string& p : packets) n += p.size();
                  return n;
                }());
    std::printf("  teacher reads and cuts:        %.1f ms\n", build);
    std::printf("  latecomer reads and draws:     %.1f ms\n", apply);
    std::printf("  share of the 2 s goal:         %.3f\n", sync / 2000.0);
    std::printf("one stroke batch written, read, drawn and painted: %.3f ms\n", stroke);
    std::printf("  share of the 100 ms median goal: %.4f\n", stroke / 100.0);
  }
  return 0;
}
