// What the capture threads send, against a transport that blocks the way a
// slow uplink does: pushing never waits for it, sound goes ahead of
// pictures, sound too old to be of use and pictures behind a dropped one are
// dropped and counted (with a key frame asked for), a microphone keeps its
// pace while a send is held up, and stopping the microphone and the queue
// while a send is held up frees nothing that the send's thread still uses.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localcloud/libs/media/media_clock.h"
#include "localcloud/libs/media/media_send_queue.h"
#include "localcloud/libs/media/microphone.h"
#include "localcloud/libs/media/test_voices.h"
#include "localcloud/libs/media/voice_capture_pipeline.h"

namespace localcloud::media {
namespace {

using Packet = MediaSendQueue::Packet;
using Kind = MediaSendQueue::Kind;

// A transport whose sends wait while it is closed, writing down what went
// out; every wait is for an event, never for time.
struct Link {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  int inside = 0;  // sends waiting at the gate
  std::vector<std::string> sent;
  bool gone = false;  // the transport's last copy went

  void Send(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --inside;
    sent.push_back(name);
    changed.notify_all();
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex);
    open = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  template <typename Pred>
  void WaitUntil(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return pred(); });
  }
};

// Tells the link when the last copy of the transport holding it is gone.
struct Farewell {
  explicit Farewell(std::shared_ptr<Link> l) : link(std::move(l)) {}
  Farewell(const Farewell&) = delete;
  std::shared_ptr<Link> link;
  ~Farewell() {
    std::lock_guard<std::mutex> lock(link->mutex);
    link->gone = true;
    link->changed.notify_all();
  }
};

// A picture whose head names "pieces" goes in that many sends, the waiting
// sound between them, as the link's transport sends a large picture.
MediaSendQueue::Transport TransportOf(const std::shared_ptr<Link>& link) {
  auto farewell = std::make_shared<Farewell>(link);
  return [farewell](Packet& packet, const std::function<void()>& send_waiting_voice) {
    const std::string name = packet.head["name"].asString();
    const int pieces = packet.head.get("pieces", 0).asInt();
    if (pieces == 0) farewell->link->Send(name);
    for (int i = 1; i <= pieces; ++i) {
      if (i > 1) send_waiting_voice();
      farewell->link->Send(name + "/" + std::to_string(i));
    }
  };
}

Packet Voice(const std::string& name) {
  Packet p;
  p.kind = Kind::kVoice;
  p.head["name"] = name;
  return p;
}
Packet Picture(const std::string& name, bool key) {
  Packet p;
  p.kind = Kind::kVideo;
  p.key = key;
  p.head["name"] = name;
  return p;
}

class MediaSendQueueTest : public ::testing::Test {
 protected:
  MediaSendQueueTest()
      : link(std::make_shared<Link>()),
        queue(TransportOf(link), [this] { ++keys_asked; }, [this] { return now_ms.load(); }) {}

  // The first packet goes out and is held at the closed gate.
  void HoldTheLink() {
    link->Close();
    ASSERT_TRUE(queue.Push(Voice("held")));
    link->WaitUntil([&] { return link->inside == 1; });
  }
  std::vector<std::string> ReleaseAndWaitFor(size_t count) {
    link->Open();
    link->WaitUntil([&] { return link->sent.size() >= count; });
    std::lock_guard<std::mutex> lock(link->mutex);
    return link->sent;
  }

  std::shared_ptr<Link> link;
  std::atomic<int64_t> now_ms{1000};
  std::atomic<int> keys_asked{0};
  MediaSendQueue queue;
};

TEST_F(MediaSendQueueTest, SoundGoesAheadOfPicturesWhileTheLinkHoldsASend) {
  HoldTheLink();
  // None of these waits for the held send.
  ASSERT_TRUE(queue.Push(Picture("key", true)));
  ASSERT_TRUE(queue.Push(Voice("v1")));
  ASSERT_TRUE(queue.Push(Picture("p1", false)));
  ASSERT_TRUE(queue.Push(Voice("v2")));
  EXPECT_EQ(queue.video_waiting(), 2u);
  EXPECT_EQ(ReleaseAndWaitFor(5), (std::vector<std::string>{"held", "v1", "v2", "key", "p1"}));
  link->WaitUntil([&] { return link->inside == 0; });
  const MediaSendQueue::Counts counts = queue.counts();
  EXPECT_EQ(counts.voice_sent, 3u);
  EXPECT_EQ(counts.video_sent, 2u);
  EXPECT_EQ(counts.voice_dropped + counts.video_dropped, 0u);
  EXPECT_EQ(keys_asked.load(), 0);
}

TEST_F(MediaSendQueueTest, SoundGoesBetweenThePiecesOfAPicture) {
  link->Close();
  Packet picture = Picture("key", true);
  picture.head["pieces"] = 3;
  ASSERT_TRUE(queue.Push(std::move(picture)));
  link->WaitUntil([&] { return link->inside == 1; });  // its first piece is held
  ASSERT_TRUE(queue.Push(Voice("v1")));
  ASSERT_TRUE(queue.Push(Voice("v2")));
  ASSERT_TRUE(queue.Push(Picture("p1", false)));
  EXPECT_EQ(ReleaseAndWaitFor(6), (std::vector<std::string>{"key/1", "v1", "v2", "key/2", "key/3", "p1"}));
  // The sound was counted before the picture's next piece went.
  EXPECT_EQ(queue.counts().voice_sent, 2u);
}

TEST_F(MediaSendQueueTest, SoundTooOldToPlayIsDroppedAndCounted) {
  HoldTheLink();
  ASSERT_TRUE(queue.Push(Voice("stale")));
  now_ms += MediaSendQueue::kMaxVoiceAgeMs + 1;
  ASSERT_TRUE(queue.Push(Voice("fresh")));
  EXPECT_EQ(ReleaseAndWaitFor(2), (std::vector<std::string>{"held", "fresh"}));
  EXPECT_EQ(queue.counts().voice_dropped, 1u);
}

TEST_F(MediaSendQueueTest, AfterADroppedPictureTheStreamWaitsForAKeyFrameItAsksFor) {
  struct Case {
    const char* what;
    bool by_age;  // else by count
  } cases[] = {{"pictures too old", true}, {"too many pictures waiting", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t sent_before = link->sent.size();
    const int asked_before = keys_asked.load();
    const uint64_t dropped_before = queue.counts().video_dropped;
    HoldTheLink();
    ASSERT_TRUE(queue.Push(Picture("key", true)));
    ASSERT_TRUE(queue.Push(Picture("p1", false)));
    if (c.by_age) {
      now_ms += MediaSendQueue::kMaxVideoAgeMs + 1;
      // Dropped by the queue's thread before it sends anything more.
      link->Open();
      ASSERT_TRUE(queue.Push(Voice("marker")));
      link->WaitUntil([&] { return link->inside == 0 && link->sent.size() == sent_before + 2; });
      EXPECT_EQ(link->sent.back(), "marker");
      EXPECT_EQ(keys_asked.load(), asked_before + 1);
      link->Close();
    } else {
      for (size_t i = 2; i < MediaSendQueue::kMaxVideoPackets; ++i) ASSERT_TRUE(queue.Push(Picture("p", false)));
      EXPECT_FALSE(queue.Push(Picture("one too many", false)));
      EXPECT_EQ(keys_asked.load(), asked_before + 1);
    }
    // Up to the next key frame, pictures are dropped at once.
    EXPECT_FALSE(queue.Push(Picture("behind the gap", false)));
    ASSERT_TRUE(queue.Push(Picture("next key", true)));
    ASSERT_TRUE(queue.Push(Picture("after it", false)));
    const std::vector<std::string> sent = ReleaseAndWaitFor(sent_before + (c.by_age ? 4 : 3));
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()), (std::vector<std::string>{"next key", "after it"}));
    EXPECT_EQ(keys_asked.load(), asked_before + 1);
    const uint64_t dropped = queue.counts().video_dropped - dropped_before;
    EXPECT_EQ(dropped, c.by_age ? 3u : MediaSendQueue::kMaxVideoPackets + 2);
  }
}

// The microphone's thread hands its frames on and goes on while the link
// holds the first of them; stopping it, then the queue, while that send is
// still held frees nothing the send's thread uses.
TEST(MediaSendQueueMicrophone, KeepsItsPaceAndStopsWhileTheLinkHoldsASend) {
  auto link = std::make_shared<Link>();
  link->Close();
  auto queue = std::make_unique<MediaSendQueue>(TransportOf(link), nullptr);
  VoiceCapturePipeline pipeline(queue.get());
  std::mutex mutex;
  std::condition_variable more;
  int captured = 0;
  auto microphone = Microphone::FromSource(std::make_unique<ToneVoice>(), [&](const int16_t* pcm) {
    int16_t frame[kVoiceFrameSamples];
    pipeline.Prepare(pcm, 1.0, false, true, frame);
    pipeline.Send(frame, 1, 1, MediaClockMs());
    std::lock_guard<std::mutex> lock(mutex);
    ++captured;
    more.notify_all();
  });
  ASSERT_NE(microphone, nullptr);
  link->WaitUntil([&] { return link->inside == 1; });
  // Far more frames than the send queue keeps while one send is held.
  const int kFrames = static_cast<int>(MediaSendQueue::kMaxVoicePackets) * 2;
  {
    std::unique_lock<std::mutex> lock(mutex);
    more.wait(lock, [&] { return captured >= kFrames; });
  }
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    EXPECT_EQ(link->inside, 1);
    EXPECT_TRUE(link->sent.empty());
  }
  microphone.reset();
  EXPECT_FALSE(queue->Stop(0));  // the send is still held
  const MediaSendQueue::Counts counts = queue->counts();
  EXPECT_GE(counts.voice_pushed, static_cast<uint64_t>(kFrames));
  EXPECT_GE(counts.voice_dropped, counts.voice_pushed - 1 - MediaSendQueue::kMaxVoicePackets);
  queue.reset();
  link->Open();
  // The held send finishes on the thread's own copy of what it uses.
  link->WaitUntil([&] { return link->gone; });
  EXPECT_EQ(link->sent.size(), 1u);
}

TEST(VoiceCapturePipelineTest, TheFrameProcessorRunsBeforeTheVolume) {
  MediaSendQueue queue([](Packet&, const std::function<void()>&) {}, nullptr);
  VoiceCapturePipeline pipeline(&queue);
  std::vector<int16_t> seen;
  pipeline.SetFrameProcessor([&](int16_t* pcm, size_t count) {
    seen.assign(pcm, pcm + count);
    for (size_t i = 0; i < count; ++i) pcm[i] = 8000;
  });
  std::vector<int16_t> in(kVoiceFrameSamples, 1000), out(kVoiceFrameSamples);
  pipeline.Prepare(in.data(), 0.5, false, true, out.data());
  EXPECT_EQ(seen, in);  // the microphone's own sound, before any volume
  EXPECT_EQ(out.front(), 4000);
  EXPECT_EQ(out.back(), 4000);
  EXPECT_EQ(pipeline.TakeLevel(), 4000);
  EXPECT_EQ(pipeline.TakeLevel(), 0);
}

}  // namespace
}  // namespace localcloud::media
