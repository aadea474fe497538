// WAV files of 16-bit or 8-bit PCM: a writer that streams samples and fixes
// the header's lengths at the end, and a reader for playback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace localcloud {

struct PcmFormat {
  int sample_rate = 0;
  int channels = 0;
  int bits_per_sample = 0;

  int BlockAlign() const { return channels * bits_per_sample / 8; }
  int BytesPerSecond() const { return sample_rate * BlockAlign(); }
};

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or replaces) the file with a header for 16-bit |format|.
  bool Open(const std::wstring& path, const PcmFormat& format);
  bool Append(const int16_t* samples, size_t count);
  // Writes the final lengths into the header and closes the file.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Bytes of sample data written so far.
  uint32_t data_bytes() const { return data_bytes_; }
  // The whole file's size once closed.
  uint32_t file_bytes() const { return kHeaderBytes + data_bytes_; }

  static const uint32_t kHeaderBytes = 44;

 private:
  FILE* file_ = nullptr;
  PcmFormat format_;
  uint32_t data_bytes_ = 0;
  bool failed_ = false;
};

struct WavClip {
  PcmFormat format;
  std::vector<uint8_t> data;
};

// False when the file cannot be read or is not a WAV file of 8- or 16-bit
// PCM with one or two channels.
bool ReadWavFile(const std::wstring& path, WavClip* clip);

}  // namespace localcloud
