// The frame store: sizes handed out for a table of requests, the age limit,
// one frame per caller stamp, remote frames by account, the listeners told
// of each stored frame, upright bottom-up bitmaps, bad input, and frames
// written from another thread while this one reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "module/video/frame_helpers.h"
#include "module/video/video_frame_store.h"

namespace vel_comp {
namespace {

// Fills the whole frame with 128, the neutral chroma value, then overwrites the luma plane at its
// front. For 64 x 48 that is 3072 luma bytes followed by 1536 chroma bytes, which makes a plain
// grey picture.
std::vector<uint8_t> SolidI420(int width, int height, uint8_t y) {
  std::vector<uint8_t> frame(I420FrameSize(width, height), 128);
  // The cast comes before the multiplication so that the product is computed in size_t, not int.
  std::fill(frame.begin(), frame.begin() + static_cast<size_t>(width) * height, y);
  return frame;
}

// Bytes lie in memory as blue, green, red, alpha, with alpha fully opaque. Equal colour values
// give a grey picture.
std::vector<uint8_t> SolidArgb(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> frame(ArgbFrameSize(width, height));
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = b;
    frame[i + 1] = g;
    frame[i + 2] = r;
    frame[i + 3] = 255;
  }
  return frame;
}

// The store takes its time from now_ instead of the real clock, so frame stamps and ages change
// only when a test moves now_.
class VideoFrameStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.SetClockForTesting([this] { return now_.load(); });
  }

  // Declared before the store so that it is destroyed after it, because the store's clock reads
  // it. Atomic because one test advances it from a writer thread while the store is being read.
  std::atomic<int64_t> now_{1700000000000LL};
  VideoFrameStore store_;
};

// A request is a box the picture must fit with its proportions kept, and results have even sides.
// For 640 x 480, a 1000 x 300 box is limited by its height and gives 400 x 300. A 301 x 301 box
// gives a height of about 225, and rounding down to even makes it 300 x 224. A request of 0 x 0
// keeps the stored size.
TEST_F(VideoFrameStoreTest, SizesHandedOutForRequests) {
  struct Case {
    const char* name;
    int frame_type;
    int frame_width, frame_height;
    int request_width, request_height;
    int out_width, out_height;
  } cases[] = {
      {"odd ARGB stored even", VideoFrameStore::kFrameArgb, 641, 481, 0, 0, 640, 480},
      {"square request", VideoFrameStore::kFrameI420, 640, 480, 320, 320, 320, 240},
      {"no request", VideoFrameStore::kFrameI420, 640, 480, 0, 0, 640, 480},
      {"odd request", VideoFrameStore::kFrameI420, 640, 480, 301, 301, 300, 224},
      {"tall request", VideoFrameStore::kFrameI420, 640, 480, 1000, 300, 400, 300},
      {"odd ARGB scaled", VideoFrameStore::kFrameArgbBottomUp, 641, 481, 320, 320, 320, 240},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> frame = c.frame_type == VideoFrameStore::kFrameI420
                                           ? SolidI420(c.frame_width, c.frame_height, 120)
                                           : SolidArgb(c.frame_width, c.frame_height, 90, 90, 90);
    // Gives each case its own stamp, so the stamp check below shows that this case's frame came
    // back and not the previous one.
    now_ += 10;
    ASSERT_TRUE(store_.AddVideoFrame(true, frame.data(), frame.size(), c.frame_width,
                                     c.frame_height, "", c.frame_type))
        << c.name;
    int64_t stamp = 0;
    // These go in as the requested box and come back as the size actually delivered.
    int width = c.request_width, height = c.request_height;
    std::vector<uint8_t> out(ArgbFrameSize(1280, 960));
    ASSERT_TRUE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, true, ""))
        << c.name;
    EXPECT_EQ(width, c.out_width) << c.name;
    EXPECT_EQ(height, c.out_height) << c.name;
    EXPECT_EQ(stamp, now_.load()) << c.name;
  }
}

// Covers two separate reasons to refuse a frame: its age, and a caller stamp that shows it was
// already handed out.
TEST_F(VideoFrameStoreTest, FramesAreHandedOutOncePerStampAndOnlyWhileYoung) {
  const std::vector<uint8_t> frame = SolidI420(64, 48, 100);
  std::vector<uint8_t> out(ArgbFrameSize(64, 48));
  const int64_t arrival = now_.load();
  ASSERT_TRUE(store_.AddVideoFrame(true, frame.data(), frame.size(), 64, 48, "", 0));
  struct Case {
    int64_t age_ms;
    bool handed_out;
  } cases[] = {{0, true}, {999, true}, {1000, false}, {1500, false}};
  for (const Case& c : cases) {
    // Set from the arrival time, not advanced step by step, so each age is exact. The stamp starts
    // at 0 on every pass, which leaves age as the only reason to refuse: 999 ms passes, 1000 ms
    // does not.
    now_ = arrival + c.age_ms;
    int64_t stamp = 0;
    int width = 0, height = 0;
    EXPECT_EQ(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, true, ""),
              c.handed_out)
        << c.age_ms << " ms";
  }

  // Turning the clock back makes the same frame young again. That it can be read shows that the
  // refusals above did not discard it.
  now_ = arrival + 10;
  int64_t stamp = 0;
  int width = 0, height = 0;
  ASSERT_TRUE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, ""));
  // The stamp is the time the frame was stored, not the time it was read 10 ms later.
  EXPECT_EQ(stamp, arrival);
  EXPECT_FALSE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, ""))
      << "the same frame twice for one stamp";
  now_ = arrival + 20;
  ASSERT_TRUE(store_.AddVideoFrame(true, frame.data(), frame.size(), 64, 48, "", 0));
  // The caller's stamp still names the old frame, so the newer one is handed out and moves the
  // stamp on.
  EXPECT_TRUE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, ""));
  EXPECT_EQ(stamp, arrival + 20);
}

// The account comes from the JSON passed with the frame. Without one, whether the key is missing
// or the text does not parse, a remote frame is refused.
TEST_F(VideoFrameStoreTest, RemoteFramesAreKeptByAccount) {
  const std::vector<uint8_t> dark = SolidI420(32, 32, 20), bright = SolidI420(32, 32, 220);
  EXPECT_FALSE(store_.AddVideoFrame(false, dark.data(), dark.size(), 32, 32, "{}", 0));
  EXPECT_FALSE(store_.AddVideoFrame(false, dark.data(), dark.size(), 32, 32, "not json", 0));
  ASSERT_TRUE(store_.AddVideoFrame(false, dark.data(), dark.size(), 32, 32, R"({"account":"a"})", 0));
  ASSERT_TRUE(store_.AddVideoFrame(false, bright.data(), bright.size(), 32, 32, R"({"account":"b"})", 0));
  std::vector<uint8_t> out(I420FrameSize(32, 32));
  // Neither scaling nor colour conversion is asked for, so the first luma byte must come back
  // exactly as stored.
  for (auto [account, luma] : {std::pair<const char*, int>{"a", 20}, {"b", 220}}) {
    int64_t stamp = 0;
    int width = 0, height = 0;
    ASSERT_TRUE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, account));
    EXPECT_EQ(out[0], luma) << account;
  }
  int64_t stamp = 0;
  int width = 0, height = 0;
  // An empty account asks for the local frame, and stored remote frames do not stand in for it.
  EXPECT_FALSE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, ""))
      << "no local frame";
  EXPECT_FALSE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, "c"));
}

// Local frames are announced with an empty account, remote ones with their sender's. The lists are
// compared without any waiting, so listeners must have been called by the time AddVideoFrame
// returns.
TEST_F(VideoFrameStoreTest, ListenersHearEachStoredFrameUntilRemoved) {
  const std::vector<uint8_t> frame = SolidI420(32, 32, 50);
  std::vector<std::string> first, second;
  const int first_id = store_.AddFrameListener([&](const std::string& account) { first.push_back(account); });
  store_.AddFrameListener([&](const std::string& account) { second.push_back(account); });
  ASSERT_TRUE(store_.AddVideoFrame(true, frame.data(), frame.size(), 32, 32, "", 0));
  ASSERT_TRUE(store_.AddVideoFrame(false, frame.data(), frame.size(), 32, 32, R"({"account":"a"})", 0));
  // Frames that are not stored are not told.
  EXPECT_FALSE(store_.AddVideoFrame(false, frame.data(), frame.size(), 32, 32, "{}", 0));
  EXPECT_FALSE(store_.AddVideoFrame(true, frame.data(), frame.size() - 1, 32, 32, "", 0));
  // Removing the first listener must leave the second in place: only the second list goes on to
  // receive "b".
  store_.RemoveFrameListener(first_id);
  ASSERT_TRUE(store_.AddVideoFrame(false, frame.data(), frame.size(), 32, 32, R"({"account":"b"})", 0));
  EXPECT_EQ(first, (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(second, (std::vector<std::string>{"", "a", "b"}));
}

TEST_F(VideoFrameStoreTest, BottomUpBitmapsComeOutUprightAndMirroringFlips) {
  // A 4 x 4 bottom-up bitmap: its last stored row (the picture's top) is
  // white, the rest black; the left column of every row is white too.
  std::vector<uint8_t> bitmap = SolidArgb(4, 4, 0, 0, 0);
  // Pixel x of stored row 3 starts at byte (3 * 4 + x) * 4, so x = 3 starts at 60. Three bytes are
  // filled, which leaves alpha as it was.
  for (int x = 0; x < 4; ++x) std::fill_n(&bitmap[(3 * 4 + x) * 4], 3, 255);
  for (int y = 0; y < 4; ++y) std::fill_n(&bitmap[(y * 4) * 4], 3, 255);
  ASSERT_TRUE(store_.AddVideoFrame(true, bitmap.data(), bitmap.size(), 4, 4, "", 2));
  std::vector<uint8_t> out(ArgbFrameSize(4, 4));
  int64_t stamp = 0;
  int width = 0, height = 0;
  // The output is I420, so the first 16 bytes are luma and pixel (x, y) is at y * 4 + x.
  ASSERT_TRUE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, false, ""));
  // The right-hand column is checked because the white left column does not reach it. Without the
  // flip, this pixel would be black and the one at the bottom right white.
  EXPECT_GT(out[0 * 4 + 3], 200) << "top row white";
  EXPECT_LT(out[3 * 4 + 3], 60) << "bottom row black away from the left column";

  // The stamp still holds the first frame's time, so the second frame needs a later one to be
  // handed out.
  now_ += 5;
  ASSERT_TRUE(store_.AddVideoFrame(true, bitmap.data(), bitmap.size(), 4, 4, "", 2));
  ASSERT_TRUE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, true, false, ""));
  // The bottom row was white at its left end. Mirrored, it is white at index 15 and dark at index
  // 12.
  EXPECT_GT(out[3 * 4 + 3], 200) << "the white column moved to the right";
  EXPECT_LT(out[3 * 4 + 0], 60);
}

// The refused inputs are one byte too few, a null pointer with a plausible size, an unknown frame
// type and a zero width. The same frame with correct arguments is then accepted, so each refusal
// comes from the one argument that was changed.
TEST_F(VideoFrameStoreTest, ShortInputIsDroppedAndShortOutputRefused) {
  const std::vector<uint8_t> frame = SolidI420(64, 48, 100);
  EXPECT_FALSE(store_.AddVideoFrame(true, frame.data(), frame.size() - 1, 64, 48, "", 0));
  EXPECT_FALSE(store_.AddVideoFrame(true, nullptr, frame.size(), 64, 48, "", 0));
  EXPECT_FALSE(store_.AddVideoFrame(true, frame.data(), frame.size(), 64, 48, "", 7));
  EXPECT_FALSE(store_.AddVideoFrame(true, frame.data(), frame.size(), 0, 48, "", 0));
  ASSERT_TRUE(store_.AddVideoFrame(true, frame.data(), frame.size(), 64, 48, "", 0));
  // One byte less than the ARGB picture needs.
  std::vector<uint8_t> out(ArgbFrameSize(64, 48) - 1);
  int64_t stamp = 0;
  int width = 0, height = 0;
  EXPECT_FALSE(store_.GetVideoFrame(&stamp, out.data(), out.size(), &width, &height, false, true, ""));
  // A refused read leaves the caller's stamp and size as they were.
  EXPECT_EQ(stamp, 0);
  EXPECT_EQ(width, 0);
}

TEST_F(VideoFrameStoreTest, FramesWrittenByAnotherThreadAreReadWhole) {
  // The writer alternates sizes and formats; every frame is one grey level,
  // so a picture read while a frame is half written would show two.
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    // Consecutive frames differ in size, and both I420 and the two ARGB layouts occur, so stored
    // frames keep changing shape under the reader.
    struct Shape {
      int type, width, height;
    } shapes[] = {{1, 641, 481}, {0, 320, 320}, {0, 640, 480}, {2, 301, 301}};
    for (int n = 0; !stop; ++n) {
      const Shape& s = shapes[n % 4];
      // Levels run from 40 to 199. Consecutive ones are 13 apart, or 147 when the range wraps, as
      // from 196 at n = 12 to 49 at n = 13. Both are far beyond the tolerance of 2 used below, so
      // a mix of two frames would show.
      const uint8_t level = static_cast<uint8_t>(40 + (n * 13) % 160);
      const std::vector<uint8_t> frame = s.type == 0 ? SolidI420(s.width, s.height, level)
                                                     : SolidArgb(s.width, s.height, level, level, level);
      store_.AddVideoFrame(true, frame.data(), frame.size(), s.width, s.height, "", s.type);
      store_.AddVideoFrame(false, frame.data(), frame.size(), s.width, s.height, R"({"account":"peer"})",
                           s.type);
      // Moves the clock on each round, so the reader sees new stamps and is offered new frames.
      now_ += 1;
      ++written;
    }
  });
  std::vector<uint8_t> out(ArgbFrameSize(320, 320));
  // One stamp for each source, since a shared one would let a local read hide a peer frame with
  // the same stamp.
  int64_t stamps[2] = {0, 0};
  int read = 0;
  // Both limits must be met: enough rounds written, and enough pictures actually read while
  // writing goes on.
  while (written < 400 || read < 20) {
    for (int source = 0; source < 2; ++source) {
      // Set again for each read because the call replaces the request with the delivered size.
      int width = 320, height = 320;
      // A refusal is normal here, as when no new frame has come since the last read.
      if (!store_.GetVideoFrame(&stamps[source], out.data(), out.size(), &width, &height, false, true,
                                source ? "peer" : ""))
        continue;
      ++read;
      const size_t bytes = static_cast<size_t>(width) * height * 4;
      // Compares the blue byte of each pixel with that of the first. The tolerance leaves room for
      // rounding in scaling and colour conversion.
      for (size_t p = 4; p < bytes; p += 4) {
        ASSERT_NEAR(out[p], out[0], 2) << "pixel " << p / 4 << " of a " << width << "x" << height;
      }
    }
    std::this_thread::yield();
  }
  // The writer loops until this is set, so it must come before the join. The join in turn must
  // come before the locals the writer uses go out of scope.
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace vel_comp
