// The class's four speakers: the three students ask to speak, the teacher
// grants them, and each of the four clients sends its synthetic camera
// (640x480, 15 frames a second) and its microphone (the stand-in's talking
// tone where the machine has none), shows the four speakers in its
// classroom's four pictures and plays the other three voices mixed. Over
// the measured window each client reports its CPU time (goal: under 30 %
// of one core each, decoding, mixing and painting included), whose voices
// its volume events heard,
// decodes every frame the SDK hands over (sender and number, with the time
// its own camera made it or the others' arrived) and every frame number
// its window's own paints put into the pictures, with the paint's time.
// From those: camera to paint per receiving client, and frames painted per
// second in each picture.
#include <algorithm>
#include <cstdio>
#include <map>

#include "base/util/unicode_conversion.h"
#include "benchmarks/classroom_bench.h"
#include "localcloud/libs/vel/vchat_pattern.h"

namespace classroom_bench {

namespace {

const int kMeasureSeconds = 15;
const int kWarmUpSeconds = 3;
const double kCpuGoal = 0.30;
const double kMedianGoalMs = 150;
const double kP99GoalMs = 300;
const app_test::RemoteWindow kSpeakMode{L"SpeekModeForm", L""};

std::vector<std::string> Everybody() {
  return {kTeacher, kStudents[0], kStudents[1], kStudents[2]};
}

// Whether every picture of |member|'s classroom shows one of the four.
bool ShowsEverybody(Member* member) {
  const Json::Value report = member->Act("bench_video_report");
  std::vector<std::string> shown;
  for (const Json::Value& picture : report["pictures"]) {
    if (picture["visible"].asBool() && picture["width"].asInt() > 0)
      shown.push_back(picture["account"].asString());
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> all = Everybody();
  std::sort(all.begin(), all.end());
  return shown == all;
}

// The counts of |account|'s frames in a client's report.
const Json::Value& StreamOf(const Json::Value& report, const std::string& account) {
  return report["streams"][std::to_string(localcloud::vchat_pattern::SenderId(account))];
}

// Key of a sender's numbered frame.
uint64_t FrameKey(uint32_t sender, uint32_t counter) { return (static_cast<uint64_t>(sender) << 32) | counter; }

// The times of a report's list of [sender, number, t].
std::map<uint64_t, double> TimesOf(const Json::Value& frames) {
  std::map<uint64_t, double> times;
  for (const Json::Value& frame : frames)
    times[FrameKey(frame[0].asUInt(), frame[1].asUInt())] = frame[2].asDouble();
  return times;
}

// Camera to paint (and its two halves) of the frames |member| painted from
// the others' cameras and from its own, against the times every camera
// noted.
struct Delays {
  std::vector<double> to_paint, to_arrival, arrival_to_paint, own_to_paint;
  int unmatched = 0;  // painted frames made before the watch began
};

Delays DelaysOf(Member* member, const Json::Value& report, const std::map<uint64_t, double>& made) {
  Delays delays;
  const uint32_t own = localcloud::vchat_pattern::SenderId(member->account);
  const std::map<uint64_t, double> arrived = TimesOf(report["arrived"]);
  for (const Json::Value& paint : report["paints"]) {
    const uint32_t sender = paint[0].asUInt();
    const uint64_t key = FrameKey(sender, paint[1].asUInt());
    const double painted = paint[2].asDouble();
    const auto camera = made.find(key);
    if (camera == made.end()) {
      ++delays.unmatched;
      continue;
    }
    if (sender == own) {
      delays.own_to_paint.push_back(painted - camera->second);
      continue;
    }
    delays.to_paint.push_back(painted - camera->second);
    const auto arrival = arrived.find(key);
    if (arrival != arrived.end()) {
      delays.to_arrival.push_back(arrival->second - camera->second);
      delays.arrival_to_paint.push_back(painted - arrival->second);
    }
  }
  return delays;
}

void PrintAgainstGoals(const char* name, const Spread& spread) {
  PrintSpread(name, spread);
  std::printf("  %-34s median/%.0f ms %.2f, p99/%.0f ms %.2f\n", "", kMedianGoalMs, spread.median / kMedianGoalMs,
              kP99GoalMs, spread.p99 / kP99GoalMs);
}

}  // namespace

void MeasureVideo(Class* room) {
  std::printf("\n1. A teacher and three speakers: four 640x480 cameras at 15 fps into the four "
              "pictures of every client, and four voices, each client sending its own and playing the "
              "other three (four client processes)\n");
  for (int i = 0; i < 3; ++i)
    room->student(i).client.Click(kClassroom, L"speek_request");
  // The teacher clicks the grant on each requesting student's row.
  for (int i = 0; i < 3; ++i) {
    const std::wstring grant = vbase::UTF8ToUTF16(kStudents[i]) + L"/btn_av_n";
    if (!WaitFor([&] { return room->teacher().client.Visible(kClassroom, grant); }, 30000) ||
        !room->teacher().client.Click(kClassroom, grant)) {
      std::printf("  %s's request to speak did not reach the teacher\n", kStudents[i]);
      return;
    }
  }
  // Each granted student keeps the speaking mode's choices (all on).
  for (int i = 0; i < 3; ++i) {
    Member& student = room->student(i);
    if (!app_test::RemoteClient::WaitUntil([&] { return student.client.HasWindow(kSpeakMode); }, 30000)) {
      std::printf("  %s was not asked for its speaking mode\n", kStudents[i]);
      return;
    }
    student.client.Click(kSpeakMode, L"btn_ok");
  }
  for (Member* member : room->members())
    member->Act("bench_video_watch");
  for (Member* member : room->members()) {
    if (!WaitFor([&] { return ShowsEverybody(member); }, 90000)) {
      std::printf("  %s's pictures do not show the four speakers\n", member->account.c_str());
      return;
    }
  }
  ::Sleep(kWarmUpSeconds * 1000);

  // Each client reads its own CPU time (Wine gives GetProcessTimes of
  // another process as zero) and the shared clock beside it.
  std::map<Member*, Json::Value> cpu_start;
  for (Member* member : room->members())
    member->Act("bench_video_watch");
  const double start = NowMs();
  for (Member* member : room->members())
    cpu_start[member] = member->Act("bench_cpu");
  ::Sleep(kMeasureSeconds * 1000);
  std::map<Member*, double> share;
  for (Member* member : room->members()) {
    const Json::Value end = member->Act("bench_cpu");
    share[member] = (end["cpu_ms"].asDouble() - cpu_start[member]["cpu_ms"].asDouble()) /
                    (end["now"].asDouble() - cpu_start[member]["now"].asDouble());
  }
  const double wall = NowMs() - start;
  Json::Value stop;
  stop["stop"] = true;
  std::map<Member*, Json::Value> reports;
  for (Member* member : room->members())
    reports[member] = member->Act("bench_video_report", stop);

  bool in_order = true;  // nothing out of order, nothing lost on the way, pictures right
  bool all_voices = true;  // every client sent its voice and heard the three others
  int lost = 0, not_sent = 0;
  double worst_cpu = 0;
  for (Member* member : room->members()) {
    worst_cpu = std::max(worst_cpu, share[member]);
    std::printf("  %-10s CPU %5.1f %% of one core with four pictures and four voices (goal < 30 %%, ratio "
                "%.2f)\n",
                member->account.c_str(), share[member] * 100, share[member] / kCpuGoal);
    const Json::Value& report = reports[member];
    if (report.isNull()) {
      std::printf("    no report\n");
      in_order = false;
      continue;
    }
    // Every voice: this side's own sent, the other three's heard.
    const int volume_events = report["volume_events"].asInt();
    std::printf("    voices in %d volume events: own %d", volume_events, report["voices"]["self"].asInt());
    bool voices = report["voices"]["self"].asInt() > 0;
    for (const std::string& account : Everybody()) {
      if (account == member->account)
        continue;
      const int heard = report["voices"][account].asInt();
      std::printf(", %s %d", account.c_str(), heard);
      voices = voices && heard > 0;
    }
    std::printf("%s\n", voices ? "" : "  (a voice is missing)");
    all_voices = all_voices && voices;
    for (const std::string& account : Everybody()) {
      const Json::Value& stream = StreamOf(report, account);
      const int frames = stream["frames"].asInt();
      const int numbered = frames ? static_cast<int>(stream["last"].asUInt() - stream["first"].asUInt()) + 1 : 0;
      const int out_of_order = stream["out_of_order"].asInt();
      // A number missing on every client that could have had it was never
      // sent: the sender's library skips a camera frame while three of its
      // frames are unanswered. Anything else missing was lost on the way.
      int skipped = 0, lost_here = 0;
      for (const Json::Value& number : stream["missing_numbers"]) {
        bool everywhere = true;
        for (Member* other : room->members()) {
          if (other->account == account || other == member)
            continue;
          const Json::Value& theirs = StreamOf(reports[other], account);
          const uint32_t n = number.asUInt();
          if (n < theirs["first"].asUInt() || n > theirs["last"].asUInt())
            continue;
          bool missing = false;
          for (const Json::Value& their_number : theirs["missing_numbers"])
            missing = missing || their_number.asUInt() == n;
          everywhere = everywhere && missing;
        }
        ++(everywhere ? skipped : lost_here);
      }
      lost_here += stream["missing"].asInt() - static_cast<int>(stream["missing_numbers"].size());
      std::printf("    frames of %-10s taken %4d of %4d numbered (%4.1f/s), not sent %d, lost %d, out of "
                  "order %d%s\n",
                  account.c_str(), frames, numbered, frames / (wall / 1000), skipped, lost_here, out_of_order,
                  account == member->account ? "  (own camera)" : "");
      in_order = in_order && frames > 0 && lost_here == 0 && out_of_order == 0;
      lost += lost_here;
      not_sent += skipped;
    }
    for (const Json::Value& painted : report["painted"]) {
      std::printf("    picture of %-10s %4d frames painted (%4.1f/s), wrong sender %d, out of order %d, "
                  "unreadable paints %d\n",
                  painted["account"].asString().c_str(), painted["frames"].asInt(),
                  painted["frames"].asInt() / (wall / 1000), painted["wrong_sender"].asInt(),
                  painted["out_of_order"].asInt(), painted["unreadable"].asInt());
      in_order = in_order && painted["frames"].asInt() > 0 && painted["wrong_sender"].asInt() == 0 &&
                 painted["out_of_order"].asInt() == 0 && painted["unreadable"].asInt() == 0;
    }
    in_order = in_order && report["unreadable"].asInt() == 0;
  }
  // Camera to paint: each camera's frames as made, against every paint of
  // them in the others' pictures.
  std::map<uint64_t, double> made;
  for (Member* member : room->members()) {
    const std::map<uint64_t, double> own = TimesOf(reports[member]["made"]);
    made.insert(own.begin(), own.end());
  }
  std::printf("  camera to paint (the sending camera's frame to the receiver's window painted with it, three "
              "remote streams per client):\n");
  std::vector<double> all;
  for (Member* member : room->members()) {
    const Delays delays = DelaysOf(member, reports[member], made);
    std::printf("  %s (%d painted frames made before the watch began left out)\n", member->account.c_str(),
                delays.unmatched);
    PrintAgainstGoals("camera to paint", SpreadOf(delays.to_paint));
    PrintSpread("  of which camera to arrival", SpreadOf(delays.to_arrival));
    PrintSpread("  and arrival to paint", SpreadOf(delays.arrival_to_paint));
    PrintSpread("own camera to own picture", SpreadOf(delays.own_to_paint));
    all.insert(all.end(), delays.to_paint.begin(), delays.to_paint.end());
  }
  const Spread overall = SpreadOf(all);
  std::printf("  every client\n");
  PrintAgainstGoals("camera to paint", overall);
  std::printf("  goals (median < %.0f ms, p99 < %.0f ms): %s\n", kMedianGoalMs, kP99GoalMs,
              overall.count > 0 && overall.median < kMedianGoalMs && overall.p99 < kP99GoalMs ? "met" : "NOT met");
  std::printf("  over %.1f s: highest client CPU with four pictures and four voices %.1f %% of one core (goal "
              "< 30 %%, ratio %.2f: %s); every voice heard: %s; every frame sent delivered in order and every "
              "picture in order: %s (frames lost on the way %d; not sent by their sender, counted on each "
              "receiver: %d)\n",
              wall / 1000, worst_cpu * 100, worst_cpu / kCpuGoal, worst_cpu < kCpuGoal ? "met" : "NOT met",
              all_voices ? "yes" : "NO", in_order ? "yes" : "NO", lost, not_sent);
}

}  // namespace classroom_bench
