// The sound of a call or class, sender and receiver side by side in one
// thread: a minute of speech (the spoken test voice with pauses, or the
// talking tone when the voice file is missing) encoded into 20 ms Opus
// packets, and the same packets through a receiver's mixer (jitter buffer,
// decoder, mix) for one and for four speakers; and the microphone's echo
// canceller with noise suppression, cleaning an echo of the four speakers'
// mix. Prints the CPU time per packet against its 20 ms of sound, and the
// packets and bytes per second on the link (in pauses the sender sends next
// to nothing).
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "localcloud/libs/media/echo_canceller.h"
#include "localcloud/libs/media/test_voices.h"
#include "localcloud/libs/media/voice_mixer.h"
#include "localcloud/libs/media/voice_sender.h"
#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/frame.h"

namespace {

using namespace localcloud::media;

constexpr int kFrames = 50 * 60;  // one minute
constexpr int kSpeakers = 4;

double ThreadCpuMs() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
  };
  return ms(kernel) + ms(user);
}

// A minute of 20 ms frames: the voice file said again after a second of
// silence, or the talking tone.
std::vector<std::vector<int16_t>> Speech() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program);
  path = path.substr(0, path.find_last_of("\\/") + 1) + "test_voice_hello_world.wav";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<int16_t>> frames;
  std::unique_ptr<VoiceSource> source;
  size_t said = 0;
  while (frames.size() < kFrames) {
    if (!source || said == 0) {
      auto file = WavFileVoice::FromBytes(wav.data(), wav.size());
      said = file ? file->frames() + 50 : 0;
      source = file ? std::unique_ptr<VoiceSource>(std::move(file)) : std::make_unique<ToneVoice>();
      if (said == 0) said = kFrames;
    }
    frames.emplace_back(kVoiceFrameSamples);
    source->Next(frames.back().data());
    --said;
  }
  std::printf("sound: %s\n", wav.empty() ? "the talking tone" : "the spoken test voice with pauses");
  return frames;
}

}  // namespace

int main() {
  const auto speech = Speech();
  VoiceSender sender;
  std::vector<Json::Value> headers(kFrames);
  std::vector<std::vector<uint8_t>> packets(kFrames);
  uint64_t bytes = 0;
  uint64_t link_bytes = 0;  // the packets as framed requests to the service
  uint64_t sent = 0;
  double start = ThreadCpuMs();
  for (int i = 0; i < kFrames; ++i) {
    localcloud::protocol::AudioPacket header;
    if (!sender.Encode(speech[i].data(), &header, &packets[i])) {
      packets[i].clear();  // a pause: nothing goes out
      continue;
    }
    ++sent;
    headers[i] = Json::Value(Json::objectValue);
    localcloud::protocol::WriteAudioPacket(header, &headers[i]);
    bytes += packets[i].size();
    Json::Value request = headers[i];
    request["op"] = localcloud::protocol::op::kVchatVoice;
    request["sn"] = 100000 + i;
    request["channel_id"] = Json::Int64(1000000 + i);
    link_bytes += localcloud::protocol::EncodeFrameHead(request, packets[i].size()).size() + packets[i].size();
  }
  const double encode_ms = ThreadCpuMs() - start;

  std::vector<int16_t> mixed(kVoiceFrameSamples);
  double mix_ms[2] = {0, 0};
  const int speakers[2] = {1, kSpeakers};
  for (int round = 0; round < 2; ++round) {
    VoiceMixer mixer;
    for (int s = 0; s < speakers[round]; ++s) mixer.AddMember("speaker" + std::to_string(s));
    start = ThreadCpuMs();
    for (int i = 0; i < kFrames; ++i) {
      for (int s = 0; s < speakers[round] && !packets[i].empty(); ++s) {
        mixer.Receive("speaker" + std::to_string(s), headers[i], packets[i].data(), packets[i].size());
      }
      mixer.MixNext(mixed.data());
    }
    mix_ms[round] = ThreadCpuMs() - start;
  }

  // The four speakers' mix played, and heard again by the microphone 150 ms
  // later at half the level.
  std::vector<std::vector<int16_t>> played;
  {
    VoiceMixer mixer;
    for (int s = 0; s < kSpeakers; ++s) mixer.AddMember("speaker" + std::to_string(s));
    for (int i = 0; i < kFrames; ++i) {
      for (int s = 0; s < kSpeakers; ++s) {
        mixer.Receive("speaker" + std::to_string(s), headers[i], packets[i].data(), packets[i].size());
      }
      played.emplace_back(kVoiceFrameSamples);
      mixer.MixNext(played.back().data());
    }
  }
  constexpr int kEchoFrames = 150 / 20;
  EchoCanceller canceller(true);
  std::vector<int16_t> heard(kVoiceFrameSamples);
  const int speaker_id = 0;
  double echo_ms = 0;
  for (int i = 0; i < kFrames; ++i) {
    for (int n = 0; n < kVoiceFrameSamples; ++n) heard[n] = i < kEchoFrames ? 0 : played[i - kEchoFrames][n] / 2;
    start = ThreadCpuMs();
    canceller.AddPlayout(&speaker_id, played[i].data(), kVoiceFrameSamples);
    canceller.ProcessCapture(heard.data());
    echo_ms += ThreadCpuMs() - start;
  }
  const double per_packet_encode_us = encode_ms * 1000.0 / kFrames;
  const double per_packet_decode_us = mix_ms[0] * 1000.0 / kFrames;
  std::printf("encode: %.1f us CPU per 20 ms packet (%.2f%% of one core)\n", per_packet_encode_us,
              per_packet_encode_us / 200.0);
  std::printf("receive, decode and mix, 1 speaker: %.1f us per 20 ms (%.2f%% of one core)\n", per_packet_decode_us,
              per_packet_decode_us / 200.0);
  std::printf("receive, decode and mix, %d speakers: %.1f us per 20 ms (%.2f%% of one core)\n", kSpeakers,
              mix_ms[1] * 1000.0 / kFrames, mix_ms[1] * 1000.0 / kFrames / 200.0);
  std::printf("echo canceller and noise suppressor: %.1f us per 20 ms (%.2f%% of one core)\n",
              echo_ms * 1000.0 / kFrames, echo_ms * 1000.0 / kFrames / 200.0);
  std::printf("encode + decode of one packet: %.1f us, %.1fx faster than its 20 ms of sound\n",
              per_packet_encode_us + per_packet_decode_us, 20000.0 / (per_packet_encode_us + per_packet_decode_us));
  std::printf("link: %.0f bytes/s of Opus per speaker (%.1f kbit/s), %.1f packets/s, %.0f bytes per packet on "
              "average\n",
              static_cast<double>(bytes) / 60.0, static_cast<double>(bytes) * 8 / 60.0 / 1000.0,
              static_cast<double>(sent) / 60.0, sent ? static_cast<double>(bytes) / static_cast<double>(sent) : 0.0);
  std::printf("link with each packet's request: %.0f bytes/s (%.1f kbit/s) per speaker\n",
              static_cast<double>(link_bytes) / 60.0, static_cast<double>(link_bytes) * 8 / 60.0 / 1000.0);
  return 0;
}
