// The order a link writes its frames in and how long media may wait: sound
// overtakes everything and is dropped when stale, pictures come last and
// are never dropped here.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/protocol/frame.h"
#include "localcloud/service/outgoing_queue.h"

namespace localcloud {
namespace {

std::shared_ptr<const std::string> Frame(const std::string& name) { return std::make_shared<const std::string>(name); }

std::vector<std::string> Names(const std::vector<OutgoingQueue::Encoded>& frames) {
  std::vector<std::string> names;
  for (const auto& f : frames) names.push_back(*f);
  return names;
}

TEST(OutgoingQueueTest, SoundOvertakesTheRestAndPicturesComeLast) {
  OutgoingQueue queue(0);
  queue.Push(Frame("picture1"), MediaKind::kPicture, 0);
  queue.Push(Frame("event1"), MediaKind::kNone, 0);
  queue.Push(Frame("sound1"), MediaKind::kSound, 0);
  queue.Push(Frame("picture2"), MediaKind::kPicture, 0);
  queue.Push(Frame("event2"), MediaKind::kNone, 0);
  queue.Push(Frame("sound2"), MediaKind::kSound, 0);
  EXPECT_EQ(queue.bytes(), 40u);  // the letters of the six names
  EXPECT_EQ(Names(queue.Take(3, 1000, 0)), (std::vector<std::string>{"sound1", "sound2", "event1"}));
  queue.Push(Frame("sound3"), MediaKind::kSound, 0);
  EXPECT_EQ(Names(queue.Take(10, 1000, 0)), (std::vector<std::string>{"sound3", "event2", "picture1", "picture2"}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.bytes(), 0u);

  // A write takes no more bytes than asked, but always one frame at least.
  queue.Push(Frame("sound4"), MediaKind::kSound, 0);
  queue.Push(Frame(std::string(100, 'p')), MediaKind::kPicture, 0);
  EXPECT_EQ(Names(queue.Take(10, 50, 0)), std::vector<std::string>{"sound4"});
  EXPECT_EQ(queue.Take(10, 50, 0).size(), 1u);
  EXPECT_TRUE(queue.empty());
}

TEST(OutgoingQueueTest, StaleSoundIsDroppedAndOnlyThePresentIsWritten) {
  const int64_t limit = OutgoingQueue::kMaxSoundWaitMs;
  OutgoingQueue queue(0);
  // 20 ms packets for two seconds, nothing written meanwhile.
  for (int64_t t = 0; t <= 2000; t += 20) queue.Push(Frame("sound@" + std::to_string(t)), MediaKind::kSound, t);
  queue.Push(Frame("picture@0"), MediaKind::kPicture, 0);
  // Pushing alone keeps the queue to the last |limit| of sound.
  const std::vector<std::string> written = Names(queue.Take(1000, 100000, 2000));
  ASSERT_EQ(written.size(), size_t(limit / 20 + 1) + 1);
  EXPECT_EQ(written.front(), "sound@" + std::to_string(2000 - limit));
  EXPECT_EQ(written[written.size() - 2], "sound@2000");
  EXPECT_EQ(written.back(), "picture@0");  // pictures wait, however old
  EXPECT_EQ(queue.dropped_sound(), size_t(2000 / 20 + 1) - size_t(limit / 20 + 1));

  // Sound that went stale while the link wrote other frames goes at the next write.
  queue.Push(Frame("sound@3000"), MediaKind::kSound, 3000);
  queue.Push(Frame("event@3000"), MediaKind::kNone, 3000);
  EXPECT_EQ(Names(queue.Take(10, 1000, 3000 + limit + 1)), std::vector<std::string>{"event@3000"});
  EXPECT_EQ(queue.bytes(), 0u);
}

TEST(OutgoingQueueTest, TheWaitOfTheOldestPictureTellsHowFarBehindALinkIs) {
  OutgoingQueue queue;
  EXPECT_EQ(queue.PictureWaitMs(5000), 0);
  queue.Push(Frame("picture@1000"), MediaKind::kPicture, 1000);
  queue.Push(Frame("picture@1500"), MediaKind::kPicture, 1500);
  EXPECT_EQ(queue.PictureWaitMs(2200), 1200);
  queue.Take(1, 1000, 2200);
  EXPECT_EQ(queue.PictureWaitMs(2200), 700);
  queue.Take(1, 1000, 2200);
  EXPECT_EQ(queue.PictureWaitMs(2200), 0);
}

// A large picture goes out a piece a write, and sound that comes while it
// goes is written before its next piece; the reader makes the picture whole.
TEST(OutgoingQueueTest, SoundOvertakesAPictureBetweenItsPieces) {
  constexpr size_t kPiece = 1000;
  OutgoingQueue queue(kPiece);
  Json::Value head;
  head["op"] = "vchat.frame";
  const std::string picture = protocol::EncodeFrame(head, std::string(4500, 'k'));
  queue.Push(std::make_shared<const std::string>(picture), MediaKind::kPicture, 100);
  queue.Push(Frame("small picture"), MediaKind::kPicture, 100);
  const size_t queued = queue.bytes();

  protocol::FrameReader reader;
  std::vector<std::string> order;
  auto write = [&](const std::vector<OutgoingQueue::Encoded>& frames) {
    for (const auto& f : frames) {
      if (f->size() < 20) {
        order.push_back(*f);
        continue;
      }
      reader.Feed(f->data(), f->size());
      protocol::Frame frame;
      const auto result = reader.Next(&frame);
      order.push_back(result == protocol::FrameReader::Result::kFrame ? "picture" : "piece");
    }
  };
  write(queue.Take(10, 100000, 150));
  EXPECT_EQ(queue.PictureWaitMs(150), 50);  // the picture going out counts as waiting
  EXPECT_LT(queue.bytes(), queued);
  queue.Push(Frame("sound1"), MediaKind::kSound, 150);
  queue.Push(Frame("event1"), MediaKind::kNone, 150);
  write(queue.Take(10, 100000, 150));
  write(queue.Take(10, 100000, 150));
  queue.Push(Frame("sound2"), MediaKind::kSound, 160);
  while (!queue.empty()) write(queue.Take(10, 100000, 160));
  EXPECT_EQ(order, (std::vector<std::string>{"piece", "sound1", "event1", "piece", "sound2", "piece", "piece",
                                             "picture", "small picture"}));
  EXPECT_EQ(queue.bytes(), 0u);
  EXPECT_EQ(queue.PictureWaitMs(160), 0);
}

}  // namespace
}  // namespace localcloud
