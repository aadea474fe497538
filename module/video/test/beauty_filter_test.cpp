// The beauty filter takes the newest local frame of a store, stretches a
// dull picture's colours and keeps the synthetic camera's code strip
// legible; a frame of more than 1280 x 720 pixels is refused and leaves the
// last filtered frame as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "localcloud/libs/vel/vchat_pattern.h"
#include "module/video/beauty_filter.h"
#include "module/video/frame_helpers.h"
#include "module/video/video_frame_store.h"

namespace vel_comp {
namespace {

namespace pattern = localcloud::vchat_pattern;

// The sender and counter are drawn into the picture itself, so a test can read them back with
// pattern::Decode after filtering.
std::vector<uint8_t> PatternFrame(int width, int height, uint32_t sender, uint32_t counter) {
  std::vector<uint8_t> frame(pattern::I420Size(width, height));
  pattern::Draw(frame.data(), width, height, sender, counter);
  return frame;
}

// A store whose clock moves on by 10 ms at each reading.
class StoreWithClock {
 public:
  StoreWithClock() {
    // The clock captures this object's address, so the object must stay where it was constructed.
    // The first reading is 1000010.
    store.SetClockForTesting([this] { return now += 10; });
  }
  bool AddCapture(const std::vector<uint8_t>& frame, int width, int height) {
    return store.AddVideoFrame(true, frame.data(), frame.size(), width, height, std::string(),
                               VideoFrameStore::kFrameI420);
  }
  // Declared before the store, so that it is initialised before the store and outlives it; the
  // store's clock refers to it.
  int64_t now = 1000000;
  VideoFrameStore store;
};

TEST(BeautyFilterTest, FiltersTheNewestCameraFrameOnceAndKeepsItsStripLegible) {
  StoreWithClock source;
  BeautyFilter filter;
  EXPECT_FALSE(filter.FilterNewestFrame(&source.store)) << "no frame yet";
  ASSERT_TRUE(source.AddCapture(PatternFrame(640, 480, 0x1234abcd, 77), 640, 480));
  ASSERT_TRUE(filter.FilterNewestFrame(&source.store));
  EXPECT_EQ(filter.width(), 640);
  EXPECT_EQ(filter.height(), 480);
  EXPECT_EQ(filter.frame_size(), I420FrameSize(640, 480));
  uint32_t sender = 0, counter = 0;
  // Decoding reads the filtered output, not the input, so colour work that damaged the strip would
  // fail here.
  ASSERT_TRUE(pattern::Decode(filter.frame(), filter.frame_size(), 640, 480, &sender, &counter));
  EXPECT_EQ(sender, 0x1234abcdu);
  EXPECT_EQ(counter, 77u);
  EXPECT_FALSE(filter.FilterNewestFrame(&source.store)) << "the same frame is taken once";
}

TEST(BeautyFilterTest, ADullPictureIsStretched) {
  // A grey ramp between luma 100 and 140.
  const int width = 320, height = 240;
  // The fill makes both chroma planes neutral. The loop then rewrites luma alone, one level per 8
  // columns, ending at 100 + 319 * 40 / 320 = 139.
  std::vector<uint8_t> frame(I420FrameSize(width, height), 128);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame[static_cast<size_t>(y) * width + x] = 100 + x * 40 / width;
  BeautyFilter filter;
  ASSERT_TRUE(filter.FilterFrame(frame.data(), frame.size(), width, height));
  const uint8_t* luma = filter.frame();
  // Luma fills the first width * height bytes, so the constant chroma behind it stays out of the
  // range.
  const auto range = std::minmax_element(luma, luma + width * height);
  EXPECT_LT(*range.first, 40);
  EXPECT_GT(*range.second, 210);
}

TEST(BeautyFilterTest, FramesLargerThan1280By720AreRefused) {
  struct Case {
    int width, height;
    // The two sizes just over the limit exceed one side each by 2 pixels, which keeps them even;
    // an odd size is refused for its own reason.
    bool taken;
  } cases[] = {
      {640, 480, true}, {1280, 720, true}, {1282, 720, false}, {1280, 722, false}, {1920, 1080, false},
  };
  for (const Case& c : cases) {
    StoreWithClock source;
    BeautyFilter filter;
    // A small frame is filtered first, so that a refusal has an earlier result to preserve.
    ASSERT_TRUE(source.AddCapture(PatternFrame(320, 240, 1, 1), 320, 240));
    ASSERT_TRUE(filter.FilterNewestFrame(&source.store));
    // This has to be a copy, because frame() points at the filter's own buffer and would be
    // compared with itself.
    const std::vector<uint8_t> before(filter.frame(), filter.frame() + filter.frame_size());

    const std::vector<uint8_t> frame = PatternFrame(c.width, c.height, 2, 2);
    // The store must accept even the oversized frames, so that the refusal below comes from the
    // filter.
    ASSERT_TRUE(source.AddCapture(frame, c.width, c.height)) << c.width << "x" << c.height;
    EXPECT_EQ(filter.FilterNewestFrame(&source.store), c.taken) << c.width << "x" << c.height;
    // The direct call gets the same frame again and must still take it: the once-only rule belongs
    // to FilterNewestFrame.
    EXPECT_EQ(filter.FilterFrame(frame.data(), frame.size(), c.width, c.height), c.taken)
        << c.width << "x" << c.height;
    if (!c.taken) {
      EXPECT_EQ(filter.width(), 320);
      EXPECT_EQ(filter.height(), 240);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), filter.frame()));
    } else {
      EXPECT_EQ(filter.width(), c.width);
    }
  }
}

TEST(BeautyFilterTest, BadFramesAreRefused) {
  const std::vector<uint8_t> frame = PatternFrame(320, 240, 1, 1);
  BeautyFilter filter;
  EXPECT_FALSE(filter.FilterFrame(nullptr, frame.size(), 320, 240));
  EXPECT_FALSE(filter.FilterFrame(frame.data(), frame.size() - 1, 320, 240));
  // The buffer is large enough for this width, so the odd number is what must cause the refusal.
  EXPECT_FALSE(filter.FilterFrame(frame.data(), frame.size(), 319, 240));
  EXPECT_FALSE(filter.FilterFrame(frame.data(), frame.size(), 0, 240));
  EXPECT_FALSE(filter.FilterNewestFrame(nullptr));
  // No earlier frame was filtered, so a size of zero shows that none of the failed calls left a
  // result behind.
  EXPECT_EQ(filter.frame_size(), 0u);
}

}  // namespace
}  // namespace vel_comp
