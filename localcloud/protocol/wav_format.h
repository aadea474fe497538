// The RIFF/WAVE container of voice messages: where the PCM samples of a
// file lie and in which format. The voice library (playback) and the
// service (speech recognition) both read files through it, so they take
// and refuse the same files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace localcloud::protocol {

struct WavPcm {
  int sample_rate = 0;
  int channels = 0;
  int bits_per_sample = 0;
  size_t data_offset = 0;  // of the first sample, from the start of the file
  size_t data_bytes = 0;   // whole sample frames only

  int BlockAlign() const { return channels * bits_per_sample / 8; }
};

// False unless |bytes| hold a WAV file of 8- or 16-bit PCM with one or two
// channels at 1000 to 192000 Hz, with its data chunk after the format
// chunk. A data chunk whose length was never fixed (0, all ones, or beyond
// the end) runs to the end of the file.
bool ParseWavPcm(const uint8_t* bytes, size_t size, WavPcm* out);

}  // namespace localcloud::protocol
