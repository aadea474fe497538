// When a held picture is given out: at once without its sender's sound or
// without a capture time, when the sound of its moment is heard, after
// kMaxHoldMs at the latest; only the newest of a member's due pictures, and
// never more than kMaxPicturesPerMember waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localcloud/libs/media/picture_hold.h"

namespace localcloud::media {
namespace {

PictureHold::Picture PictureOf(const std::string& account, int64_t capture_ms, int64_t arrived_ms) {
  PictureHold::Picture picture;
  picture.account = account;
  picture.capture_ms = capture_ms;
  picture.arrived_ms = arrived_ms;
  return picture;
}

TEST(MediaPictureHold, GivesAPictureOutWhenItsSoundIsHeardOrItCannotWait) {
  struct Case {
    const char* what;
    bool sound;            // the sender's sound plays
    int64_t heard_ms;      // the capture time of the sound heard at |now|
    int64_t capture_ms;    // the picture's
    int64_t now_ms;        // arrived at 1000
    bool due;
  };
  const Case kCases[] = {
      {"no sound from the sender", false, 0, 5000, 1000, true},
      {"no capture time", true, 0, -1, 1000, true},
      {"its sound is not heard yet", true, 4990, 5000, 1100, false},
      {"its sound is heard", true, 5000, 5000, 1100, true},
      {"later sound is heard", true, 5100, 5000, 1100, true},
      {"waited as long as it may", true, 0, 5000, 1000 + PictureHold::kMaxHoldMs, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PictureHold hold;
    hold.Hold(PictureOf("a", c.capture_ms, 1000));
    std::vector<PictureHold::Picture> due;
    hold.TakeDue(
        c.now_ms,
        [&](const std::string& account, int64_t, int64_t* heard) {
          EXPECT_EQ(account, "a");
          *heard = c.heard_ms;
          return c.sound;
        },
        &due);
    EXPECT_EQ(due.size(), c.due ? 1u : 0u);
    EXPECT_EQ(hold.held(), c.due ? 0u : 1u);
  }
}

TEST(MediaPictureHold, KeepsFewPicturesAndGivesOnlyTheNewestDue) {
  PictureHold hold;
  const auto heard_at = [](int64_t capture_ms) {
    return [capture_ms](const std::string&, int64_t, int64_t* heard) {
      *heard = capture_ms;
      return true;
    };
  };
  for (int i = 0; i < 20; ++i) hold.Hold(PictureOf("a", 100 + i, 0));
  EXPECT_EQ(hold.held(), PictureHold::kMaxPicturesPerMember);
  std::vector<PictureHold::Picture> due;
  hold.TakeDue(1, heard_at(115), &due);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].capture_ms, 115);
  EXPECT_EQ(hold.held(), 4u);
  hold.Forget("a");
  EXPECT_EQ(hold.held(), 0u);
}

}  // namespace
}  // namespace localcloud::media
