// The board layer's painting, measured side by side in one run: a board
// holding 300 finished strokes of 40 points gets one more point of an open
// stroke per paint (what a paint costs while somebody draws), against a
// paint that redraws every stroke (what a paint costs after an undo or a
// clear drops the cached board). Prints both times and their ratio.
#include <cstdio>
#include <list>

#include "benchmarks/board_benchmark_util.h"

namespace {

using board_bench::Clock;
using board_bench::Ms;

ui::MultiBoardOpInfo Op(int type, float x, float y) { return board_bench::Op(type, x, y, 0x0033AA); }

}  // namespace

int main() {
  {
    const RECT area = {0, 0, 996, 747};  // the board shown at 1.5 times its size
    board_bench::PaintTarget target(area);
    const HDC dc = target.dc();

    ui::BoardLayerControl layer;
    layer.size_mode = 0;
    layer.SetPos(area);
    std::list<ui::MultiBoardOpInfo> ops;
    for (int s = 0; s < 300; ++s) {
      const float y = (s % 100) / 100.0f + 0.004f;
      for (int p = 0; p < 40; ++p)
        ops.push_back(Op(p == 0 ? 1 : 2, (s / 100) * 0.3f + p * 0.007f, y + (p % 7) * 0.001f));
      ops.push_back(Op(3, (s / 100) * 0.3f + 0.28f, y));
    }
    layer.ApplyDrawOps(ops);
    layer.Paint(dc, area);  // the cached board now holds every stroke

    const int kPaints = 200;
    layer.ApplyDrawOp(Op(1, 0.05f, 0.5f));
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kPaints; ++i) {
      layer.ApplyDrawOp(Op(2, 0.05f + (i + 1) * 0.004f, 0.5f + (i % 2) * 0.01f));
      layer.Paint(dc, area);
    }
    const double incremental = Ms(Clock::now() - start) / kPaints;

    const int kRebuilds = 20;
    start = Clock::now();
    for (int i = 0; i < kRebuilds; ++i) {
      layer.ApplyDrawOp(Op(1, 0.5f, 0.5f));
      layer.ApplyDrawOp(Op(3, 0.6f, 0.5f));
      layer.Undo(false);  // drops the cached board: the next paint redraws all
      layer.Paint(dc, area);
    }
    const double full = Ms(Clock::now() - start) / kRebuilds;

    std::printf("board layer, 300 strokes of 40 points, painted at 996x747:\n");
    std::printf("  paint while drawing (one new point): %.3f ms\n", incremental);
    std::printf("  paint after an undo (every stroke):  %.3f ms\n", full);
    std::printf("  ratio full / incremental: %.1f\n", incremental > 0 ? full / incremental : 0.0);
  }
  return 0;
}
