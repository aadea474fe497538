// A small Windows program that uses the sound devices as any program would,
// for the tests of the sound rig (tools/audio/): it records the default
// capture device into a WAV file, plays a WAV file on the default output,
// lists the devices, or records a voice message with "vel_audio.dll".
//   sound_probe record OUT.wav   prints "recording" once capture runs and
//                                records until a line (or the end) on stdin
//   sound_probe play IN.wav      returns once the device has played it all
//   sound_probe devices          one line per device: "in NAME" / "out NAME"
//   sound_probe message FOLDER   like record, with the voice-message library
//                                and its default microphone; prints the
//                                message's file ("file PATH")
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/libs/audio/wav_file.h"
#include "localcloud/libs/audio/wave_input.h"
#include "localcloud/libs/audio/wave_output.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_audio_api.h"

namespace {

const int kRecordRate = 16000;

int Record(const std::wstring& path) {
  localcloud::WaveInput input;
  if (!input.Start(WAVE_MAPPER, kRecordRate)) {
    std::fprintf(stderr, "no capture device takes 16 kHz mono\n");
    return 1;
  }
  localcloud::PcmFormat format;
  format.sample_rate = kRecordRate;
  format.channels = 1;
  format.bits_per_sample = 16;
  localcloud::WavWriter writer;
  if (!writer.Open(path, format)) {
    std::fprintf(stderr, "cannot write the file\n");
    return 1;
  }
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread reader([stop] {
    std::string line;
    std::getline(std::cin, line);
    SetEvent(stop);
  });
  std::printf("recording\n");
  std::fflush(stdout);
  const HANDLE waits[2] = {input.ready_event(), stop};
  std::vector<int16_t> samples;
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    samples.clear();
    input.Take(&samples);
    writer.Append(samples.data(), samples.size());
    if (woke != WAIT_OBJECT_0) break;
  }
  input.Close();
  reader.join();
  CloseHandle(stop);
  const bool written = writer.Close();
  std::printf("recorded %u ms\n", static_cast<unsigned>(writer.data_bytes() / 2 * 1000 / kRecordRate));
  return written ? 0 : 1;
}

// The voice-message library's reports, each one setting its event.
struct MessageReports {
  HANDLE started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE stopped = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  int start_code = -1;
  int stop_code = -1;
  std::string path;
};
MessageReports g_reports;

void VEL_AUDIO_CALL OnCaptureStarted(int code) {
  g_reports.start_code = code;
  SetEvent(g_reports.started);
}

void VEL_AUDIO_CALL OnCaptureStopped(int code, const char*, const char*, const char* path, const char*, int32_t,
                                     int32_t) {
  g_reports.stop_code = code;
  g_reports.path = path ? path : "";
  SetEvent(g_reports.stopped);
}

int RecordMessage(const std::wstring& folder) {
  if (!vel_audio_init_module(localcloud::WideToUtf8(folder).c_str())) return 1;
  vel_audio_reg_start_capture_cb(OnCaptureStarted);
  vel_audio_reg_stop_capture_cb(OnCaptureStopped);
  if (!vel_audio_start_capture("probe", "voice_message", kVelAudioFormatWav, 60, 0, nullptr) ||
      WaitForSingleObject(g_reports.started, INFINITE) != WAIT_OBJECT_0 || g_reports.start_code != kVelAudioOk) {
    std::fprintf(stderr, "the recording did not start: %d\n", g_reports.start_code);
    return 1;
  }
  std::printf("recording\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  if (!vel_audio_stop_capture() || WaitForSingleObject(g_reports.stopped, INFINITE) != WAIT_OBJECT_0 ||
      g_reports.stop_code != kVelAudioOk) {
    std::fprintf(stderr, "the recording did not end well: %d\n", g_reports.stop_code);
    return 1;
  }
  std::printf("file %s\n", g_reports.path.c_str());
  vel_audio_uninit_module();
  return 0;
}

int Play(const std::wstring& path) {
  localcloud::WavClip clip;
  if (!localcloud::ReadWavFile(path, &clip)) {
    std::fprintf(stderr, "not a WAV file of PCM\n");
    return 1;
  }
  localcloud::WaveOutput output;
  if (!output.Start(clip)) {
    std::fprintf(stderr, "no output device takes the clip\n");
    return 1;
  }
  // The device marks the clip done once it has played it.
  while (!output.Finished()) Sleep(10);
  output.Close();
  return 0;
}

int Devices() {
  for (const localcloud::WaveInput::Device& device : localcloud::WaveInput::List())
    std::printf("in %s\n", localcloud::WideToUtf8(device.name).c_str());
  const UINT outputs = waveOutGetNumDevs();
  for (UINT id = 0; id < outputs; ++id) {
    WAVEOUTCAPSW caps = {};
    if (waveOutGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
      std::printf("out %s\n", localcloud::WideToUtf8(caps.szPname).c_str());
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"record" && argc == 3) return Record(argv[2]);
  if (mode == L"play" && argc == 3) return Play(argv[2]);
  if (mode == L"devices" && argc == 2) return Devices();
  if (mode == L"message" && argc == 3) return RecordMessage(argv[2]);
  std::fprintf(stderr, "usage: sound_probe record OUT.wav | play IN.wav | devices | message FOLDER\n");
  return 2;
}
