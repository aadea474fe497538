// Outgoing sound and pictures between the threads that capture them and the
// network. Capture threads push encoded packets and go on at once; a thread
// of the queue's own hands them one by one to the transport (the link),
// whose sends may wait on a slow uplink. Sound goes ahead of pictures. Both
// are bounded by time: sound older than kMaxVoiceAgeMs is dropped (it would
// play too late to be of use), pictures older than kMaxVideoAgeMs too, and
// once a picture is dropped the rest of its stream is dropped up to the next
// key frame, which the queue asks the encoder for. Everything is counted.
// A picture the transport sends in pieces lets the sound that waits go
// between its pieces (the transport calls back between them).
// The thread runs at the real-time sound priority of the capture threads.
//
// The thread starts with the first packet and ends with Stop (or the
// queue); it holds what it uses itself, so a send that outlasts Stop's wait
// finishes on its own without touching the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <json/value.h>

namespace localcloud::media {

class MediaSendQueue {
 public:
  static constexpr int64_t kMaxVoiceAgeMs = 400;
  static constexpr int64_t kMaxVideoAgeMs = 500;
  // Bounds of memory besides the age: a second of sound, a few pictures.
  static constexpr size_t kMaxVoicePackets = 50;
  static constexpr size_t kMaxVideoPackets = 4;
  static constexpr int kStopWaitMs = 5000;

  enum class Kind { kVoice, kVideo };
  struct Packet {
    Kind kind = Kind::kVoice;
    bool key = false;    // a picture its stream can start from
    Json::Value head;    // the request that carries the bytes
    std::vector<uint8_t> bytes;
    int64_t queued_ms = 0;  // set by Push, on the queue's clock
  };
  struct Counts {
    uint64_t voice_pushed = 0;
    uint64_t voice_sent = 0;
    uint64_t voice_dropped = 0;
    uint64_t video_pushed = 0;
    uint64_t video_sent = 0;
    uint64_t video_dropped = 0;
    uint64_t key_frames_asked = 0;
  };

  // Sends one packet on the queue's thread; may wait as long as the
  // network needs. A transport that sends a picture in pieces calls
  // |send_waiting_voice| between them: it sends the sound that waits by
  // then, through the same transport, on the same thread.
  using Transport = std::function<void(Packet& packet, const std::function<void()>& send_waiting_voice)>;
  // Asks the picture encoder for a key frame; called with the queue's lock
  // held, from the pushing thread or the queue's own, so it must not call
  // back into the queue.
  using KeyFrameRequest = std::function<void()>;
  // Milliseconds on a steady clock.
  using Clock = std::function<int64_t()>;

  static int64_t SteadyMs();

  MediaSendQueue(Transport transport, KeyFrameRequest ask_key_frame, Clock clock = SteadyMs);
  ~MediaSendQueue();
  MediaSendQueue(const MediaSendQueue&) = delete;
  MediaSendQueue& operator=(const MediaSendQueue&) = delete;

  // Never waits for the network. False when the packet was dropped at once:
  // a picture while its stream waits for a key frame, or the thread could
  // not start.
  bool Push(Packet packet);
  // Drops what waits (a session ended); the next picture starts a stream.
  void Clear();
  // Drops what waits and ends the thread, waiting at most |wait_ms| for a
  // send in progress (true when the thread has ended). A later Push starts
  // a new thread.
  bool Stop(int wait_ms = kStopWaitMs);
  Counts counts() const;
  // Pictures waiting to be sent.
  size_t video_waiting() const;

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);

  Transport transport_;
  KeyFrameRequest ask_key_frame_;
  Clock clock_;
  mutable std::mutex mutex_;  // guards state_ (the pointer)
  std::shared_ptr<State> state_;
  void* thread_ = nullptr;  // the thread's HANDLE
  Counts stopped_counts_;  // of the threads ended before
};

}  // namespace localcloud::media
