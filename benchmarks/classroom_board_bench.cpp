// The class's whiteboard, end to end over the local cloud:
//  - strokes drawn by the teacher (one mouse step every 16 ms, as a hand
//    moves a pointer), each operation timed from its mouse step on the
//    teacher's client to the moment a student's classroom has drawn and
//    painted the message that carries it, on the three students;
//  - the teacher's board grown to 10,000 operations, then a latecomer
//    enters and asks for the board: from its query to the teacher's last
//    sync packet drawn and painted on its board.
#include <cstdio>

#include "benchmarks/classroom_bench.h"

namespace classroom_bench {

namespace {

const int kStrokes = 30;
// Fourteen mouse steps a stroke: a press, twelve moves and the release
// step (a move to the release point, then the release there), which make
// fifteen operations.
const int kPoints = 14;
const int kStepMs = 16;
const double kMedianGoalMs = 100;
const double kP99GoalMs = 250;
const size_t kBoardOps = 10000;
const int kSyncRounds = 5;
const double kSyncGoalMs = 2000;

double StrokeY(int stroke) { return 0.08 + stroke * (0.84 / kStrokes); }
double PointX(int point) { return 0.1 + point * 0.06; }

size_t TeacherOps(Class* room) { return room->teacher().Act("board_state")["own"]["ops"].asUInt(); }

}  // namespace

void MeasureStrokes(Class* room) {
  std::printf("\n3. Strokes drawn by the teacher on the boards of three students (four client "
              "processes)\n");
  for (int i = 0; i < 3; ++i) {
    Json::Value args;
    args["ops"] = true;
    if (room->student(i).Act("bench_board_watch", args).isNull()) {
      std::printf("  %s's board cannot be watched\n", kStudents[i]);
      return;
    }
  }
  // The mouse steps, and when each reached the teacher's classroom.
  std::vector<std::vector<double>> input(kStrokes, std::vector<double>(kPoints, 0));
  for (int stroke = 0; stroke < kStrokes; ++stroke) {
    for (int point = 0; point < kPoints; ++point) {
      Json::Value args;
      args["phase"] = point == 0 ? "down" : point + 1 == kPoints ? "up" : "move";
      args["x"] = PointX(point);
      args["y"] = StrokeY(stroke);
      const Json::Value reply = room->teacher().Act("bench_pointer", args);
      if (reply.isNull()) {
        std::printf("  the teacher's board took no pointer\n");
        return;
      }
      input[stroke][point] = reply["t"].asDouble();
      ::Sleep(kStepMs);
    }
    ::Sleep(150);
    if (stroke == 0 && TeacherOps(room) == 0) {
      Json::FastWriter writer;
      std::printf("  the teacher's board took no stroke: %s\n",
                  writer.write(room->teacher().client.Action("board_state")).c_str());
      return;
    }
  }
  ::Sleep(1000);
  std::vector<double> every_op, stroke_done;
  int unmatched = 0;
  // Operations come in the order drawn: a press opens a stroke, its moves
  // follow (the release's own move last) and the release closes it.
  for (int i = 0; i < 3; ++i) {
    const Json::Value notes = room->student(i).Act("bench_board_received");
    int stroke = -1, moves = 0;
    for (const Json::Value& note : notes["messages"]) {
      if (note["from"].asString() != kTeacher)
        continue;
      for (const Json::Value& op : note["ops"]) {
        const int type = op[0].asInt();
        int point = -1;
        if (type == 1) {
          ++stroke;
          moves = 0;
          point = 0;
        } else if (type == 2) {
          point = ++moves;
        } else if (type == 3) {
          point = moves == kPoints - 1 ? kPoints - 1 : -1;
        }
        if (stroke < 0 || stroke >= kStrokes || point < 0 || point >= kPoints) {
          ++unmatched;
          continue;
        }
        const double delay = note["t"].asDouble() - input[stroke][point];
        every_op.push_back(delay);
        if (type == 3)
          stroke_done.push_back(delay);
      }
    }
  }
  PrintSpread("each operation, press to paint", SpreadOf(every_op));
  const Spread done = SpreadOf(stroke_done);
  PrintSpread("each stroke's release to paint", done);
  const Spread all = SpreadOf(every_op);
  std::printf("  operations drawn %zu of %d (%d out of place); median / %.0f ms goal: %.2f, "
              "p99 / %.0f ms goal: %.2f (at most 1 meets them)\n",
              every_op.size(), 3 * kStrokes * (kPoints + 1), unmatched, kMedianGoalMs, all.median / kMedianGoalMs,
              kP99GoalMs, all.p99 / kP99GoalMs);
}

void MeasureLatecomerSync(Class* room) {
  std::printf("\n4. A latecomer's sync of a board of %zu operations (query, packets, drawn)\n", kBoardOps);
  // The teacher fills the board with strokes of forty points.
  for (int stroke = 0; TeacherOps(room) < kBoardOps && stroke < 1000; ++stroke) {
    std::vector<std::pair<double, double>> points;
    const double y = 0.05 + (stroke % 90) * 0.01;
    const double x0 = 0.05 + (stroke / 90 % 3) * 0.3;
    for (int p = 0; p < 40; ++p)
      points.emplace_back(x0 + p * 0.006, y + (p % 4) * 0.002);
    room->teacher().client.Drag(kClassroom, L"my_board", points);
  }
  const size_t ops = TeacherOps(room);
  std::printf("  the teacher's board holds %zu operations\n", ops);
  if (!room->StartLatecomer()) {
    std::printf("  the latecomer did not join the board\n");
    return;
  }
  Member& late = room->latecomer();
  // Its own query at joining is answered first.
  WaitFor([&] {
    return late.Act("board_state")["members"][kTeacher]["ops"].asUInt() >= ops;
  }, 30000);
  Json::Value args;
  args["ops"] = false;
  if (late.Act("bench_board_watch", args).isNull()) {
    std::printf("  the latecomer's board cannot be watched\n");
    return;
  }
  std::vector<double> syncs;
  for (int round = 0; round < kSyncRounds; ++round) {
    late.Act("bench_board_received");
    const Json::Value query = late.Act("bench_board_query");
    if (query.isNull()) {
      std::printf("  the latecomer cannot ask for the board\n");
      return;
    }
    const double asked = query["t"].asDouble();
    double first = 0, drawn = 0;
    size_t packets = 0, chars = 0, layer_ops = 0;
    WaitFor([&] {
      const Json::Value notes = late.Act("bench_board_received");
      for (const Json::Value& note : notes["messages"]) {
        if (note["from"].asString() != kTeacher)
          continue;
        ++packets;
        chars += note["size"].asUInt();
        if (first == 0)
          first = note["t"].asDouble();
        if (note["sync"].asString() == kTeacher && note["last"].asBool() && note["layer_ops"].asUInt() > 0) {
          drawn = note["t"].asDouble();
          layer_ops = note["layer_ops"].asUInt();
        }
      }
      return drawn > 0;
    }, 30000);
    if (drawn == 0) {
      std::printf("  round %d: the board did not arrive\n", round);
      continue;
    }
    syncs.push_back(drawn - asked);
    std::printf("  round %d: %zu operations drawn in %zu messages (%zu characters): first message "
                "after %.1f ms, board drawn after %.1f ms\n",
                round, layer_ops, packets, chars, first - asked, drawn - asked);
    ::Sleep(300);
  }
  const Spread spread = SpreadOf(syncs);
  PrintSpread("query to board drawn", spread);
  std::printf("  median / %.0f ms goal: %.2f, worst / goal: %.2f (at most 1 meets it)\n", kSyncGoalMs,
              spread.median / kSyncGoalMs, spread.max / kSyncGoalMs);
}

}  // namespace classroom_bench
