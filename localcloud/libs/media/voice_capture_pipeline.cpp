/*
 * Prepare shapes a captured frame and keeps the loudest level, and Send encodes a frame and queues
 * it. One mutex covers both, along with the level and the processor. Send holds it until the
 * packet is queued, so packets enter the queue in the order they were numbered.
 */
#include "localcloud/libs/media/voice_capture_pipeline.h"

#include <algorithm>

#include "localcloud/libs/media/pcm_level.h"
#include "localcloud/protocol/codes.h"

namespace localcloud::media {

void VoiceCapturePipeline::SetFrameProcessor(FrameProcessor processor) {
  std::lock_guard<std::mutex> lock(mutex_);
  processor_ = std::move(processor);
}

void VoiceCapturePipeline::Prepare(const int16_t* pcm, double volume, bool auto_volume, bool counts_level,
                                   int16_t* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame != pcm) std::copy(pcm, pcm + kVoiceFrameSamples, frame);
  // Runs with the mutex held, so a processor that calls back into these methods would deadlock.
  if (processor_) processor_(frame, kVoiceFrameSamples);
  if (auto_volume) auto_gain_.Apply(frame, kVoiceFrameSamples);
  ApplyGain(frame, kVoiceFrameSamples, volume);
  // Measured after all gain, so it shows the frame as Prepare leaves it; the peak stands until
  // TakeLevel clears it.
  if (counts_level) level_ = std::max(level_, PeakLevel(frame, kVoiceFrameSamples));
}

bool VoiceCapturePipeline::Send(const int16_t* frame, uint64_t session_id, int64_t channel_id, int64_t captured_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (session_id_ != session_id) {
    session_id_ = session_id;
    sender_.Reset();
  }
  protocol::AudioPacket header;
  MediaSendQueue::Packet packet;
  packet.kind = MediaSendQueue::Kind::kVoice;
  if (!sender_.Encode(frame, &header, &packet.bytes)) return false;
  header.capture_ms = captured_ms;
  packet.head = Json::Value(Json::objectValue);
  packet.head["op"] = protocol::op::kVchatVoice;
  packet.head["channel_id"] = Json::Int64(channel_id);
  protocol::WriteAudioPacket(header, &packet.head);
  return queue_->Push(std::move(packet));
}

int VoiceCapturePipeline::TakeLevel() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int level = level_;
  level_ = 0;
  return level;
}

}  // namespace localcloud::media
