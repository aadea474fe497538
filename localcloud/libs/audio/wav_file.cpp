/*
 * Writes 16-bit PCM to a WAV file as it arrives and reads whole WAV files into memory. Open writes
 * a header with a data length of zero, Append adds samples and counts their bytes, and Close goes
 * back to write the header again with the final count. A failed write is remembered in failed_,
 * which stops later appends and makes Close return false.
 */
#include "localcloud/libs/audio/wav_file.h"

#include <cstring>

#include "localcloud/protocol/wav_format.h"

namespace localcloud {
namespace {

const uint16_t kWaveFormatPcm = 1;
// The largest file the reader takes: a voice message is far smaller.
const long kMaxReadBytes = 64L * 1024 * 1024;

void PutLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
  PutLe16(at, value & 0xFFFF);
  PutLe16(at + 2, value >> 16);
}

void FillHeader(uint8_t* header, const PcmFormat& format, uint32_t data_bytes) {
  std::memcpy(header, "RIFF", 4);
  // 36 is the 44-byte header without its first 8 bytes, which the RIFF length does not count:
  // 32000 bytes of samples give 32036.
  PutLe32(header + 4, 36 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, kWaveFormatPcm);
  PutLe16(header + 22, format.channels);
  PutLe32(header + 24, format.sample_rate);
  PutLe32(header + 28, format.BytesPerSecond());
  PutLe16(header + 32, format.BlockAlign());
  PutLe16(header + 34, format.bits_per_sample);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, data_bytes);
}

bool ReadAll(const std::wstring& path, std::vector<uint8_t>* bytes) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  ok = ok && size >= 0 && size <= kMaxReadBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = size == 0 || std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return ok;
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::wstring& path, const PcmFormat& format) {
  Close();
  file_ = _wfopen(path.c_str(), L"wb");
  if (!file_) return false;
  data_bytes_ = 0;
  failed_ = false;
  PcmFormat pcm16 = format;
  // Append takes 16-bit samples, so the header says 16 whatever the caller's format holds.
  pcm16.bits_per_sample = 16;
  uint8_t header[kHeaderBytes];
  FillHeader(header, pcm16, 0);
  failed_ = std::fwrite(header, 1, sizeof(header), file_) != sizeof(header);
  format_ = pcm16;
  return !failed_;
}

bool WavWriter::Append(const int16_t* samples, size_t count) {
  if (!file_ || failed_) return false;
  // WAV is little-endian, as is every Windows machine this runs on.
  const size_t bytes = count * sizeof(int16_t);
  if (std::fwrite(samples, 1, bytes, file_) != bytes) {
    failed_ = true;
    return false;
  }
  data_bytes_ += static_cast<uint32_t>(bytes);
  return true;
}

bool WavWriter::Close() {
  // A repeated Close, such as the destructor's, gives the first one's result again.
  if (!file_) return !failed_;
  uint8_t header[kHeaderBytes];
  FillHeader(header, format_, data_bytes_);
  bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(header, 1, sizeof(header), file_) == sizeof(header);
  // fclose stands first so that it runs even after an earlier failure; its own result counts too,
  // since buffered data may be written only here.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  failed_ = !ok;
  return ok;
}

bool ReadWavFile(const std::wstring& path, WavClip* clip) {
  std::vector<uint8_t> bytes;
  protocol::WavPcm wav;
  // On failure the clip is left as it was.
  if (!ReadAll(path, &bytes) || !protocol::ParseWavPcm(bytes.data(), bytes.size(), &wav)) return false;
  clip->format.sample_rate = wav.sample_rate;
  clip->format.channels = wav.channels;
  clip->format.bits_per_sample = wav.bits_per_sample;
  clip->data.assign(bytes.begin() + wav.data_offset, bytes.begin() + wav.data_offset + wav.data_bytes);
  return true;
}

}  // namespace localcloud
