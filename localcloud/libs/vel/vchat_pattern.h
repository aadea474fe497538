// The synthetic camera's picture: a moving test pattern in I420 with a code
// strip along the top that carries who sent the frame and its number, so a
// receiver can tell senders apart and check the order of their frames.
//
// The strip is three rows of 32 square cells, each cell width / 32 pixels:
// row 0 the sender id, row 1 the frame counter, row 2 a check word, most
// significant bit first, a one bit as bright luma and a zero bit as dark.
// Positions scale with the width, so a frame scaled down with its aspect
// ratio kept still decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace localcloud::vchat_pattern {

constexpr int kCells = 32;
constexpr int kRows = 3;
constexpr uint32_t kMagic = 0xA5C3u;
constexpr uint8_t kLumaOne = 235;
constexpr uint8_t kLumaZero = 16;
// Smallest frame the strip fits in legibly (two pixels per cell).
constexpr int kMinWidth = 64;

// A 32-bit id of an account (FNV-1a of its name).
inline uint32_t SenderId(const std::string& account) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : account) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

inline size_t I420Size(int width, int height) {
  return static_cast<size_t>(width) * height * 3 / 2;
}

inline uint32_t CheckWord(uint32_t sender, uint32_t counter) {
  const uint32_t fold = sender ^ counter ^ (sender >> 16) ^ (counter >> 16);
  return (kMagic << 16) | (fold & 0xFFFFu);
}

// Writes a width x height I420 frame (even sizes, width >= kMinWidth) into
// `i420`, which holds I420Size bytes.
inline void Draw(uint8_t* i420, int width, int height, uint32_t sender, uint32_t counter) {
  uint8_t* y_plane = i420;
  uint8_t* u_plane = i420 + static_cast<size_t>(width) * height;
  uint8_t* v_plane = u_plane + static_cast<size_t>(width / 2) * (height / 2);
  // Background: diagonal luma bands that move with the frame counter and a
  // bright box that travels across the picture.
  const int shift = static_cast<int>(counter % 220u) * 4;
  const int box = width / 8;
  const int box_x = static_cast<int>((counter * 6u) % static_cast<uint32_t>(width > box ? width - box : 1));
  const int box_y = height / 2 - box / 2;
  // Each row is the band sequence from its own phase; the colour rows are
  // all alike, so one is computed and copied.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = y_plane + static_cast<size_t>(y) * width;
    int band = (2 * y + shift) % 220;
    for (int x = 0; x < width; ++x) {
      row[x] = static_cast<uint8_t>(16 + band);
      if (++band == 220) band = 0;
    }
    if (y >= box_y && y < box_y + box) {
      for (int x = box_x; x < box_x + box && x < width; ++x) row[x] = kLumaOne;
    }
  }
  // Colour: eight vertical bars.
  for (int x = 0; x < width / 2; ++x) {
    const int bar = x * 8 / (width / 2);
    u_plane[x] = static_cast<uint8_t>(64 + bar * 16);
    v_plane[x] = static_cast<uint8_t>(192 - bar * 16);
  }
  for (int y = 1; y < height / 2; ++y) {
    std::memcpy(u_plane + static_cast<size_t>(y) * (width / 2), u_plane, static_cast<size_t>(width / 2));
    std::memcpy(v_plane + static_cast<size_t>(y) * (width / 2), v_plane, static_cast<size_t>(width / 2));
  }
  // The code strip, on neutral colour.
  const uint32_t words[kRows] = {sender, counter, CheckWord(sender, counter)};
  const double cell = static_cast<double>(width) / kCells;
  const int strip_height = static_cast<int>(cell * kRows);
  for (int y = 0; y < strip_height && y < height; ++y) {
    const int row = static_cast<int>(y / cell);
    uint8_t* line = y_plane + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int bit = static_cast<int>(x / cell);
      line[x] = (words[row] >> (31 - bit)) & 1u ? kLumaOne : kLumaZero;
    }
  }
  for (int y = 0; y < strip_height / 2 && y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      u_plane[static_cast<size_t>(y) * (width / 2) + x] = 128;
      v_plane[static_cast<size_t>(y) * (width / 2) + x] = 128;
    }
  }
}

// Reads the strip of a width x height picture through |luma_at|(x, y),
// which gives the luma of a pixel; false when the picture carries none.
template <typename LumaAt>
bool DecodeLuma(int width, int height, const LumaAt& luma_at, uint32_t* sender, uint32_t* counter) {
  if (width < kCells || height <= 0) return false;
  const double cell = static_cast<double>(width) / kCells;
  if (cell * kRows > height) return false;
  uint32_t words[kRows] = {0, 0, 0};
  for (int row = 0; row < kRows; ++row) {
    const int y = static_cast<int>((row + 0.5) * cell);
    for (int bit = 0; bit < kCells; ++bit) {
      const int x = static_cast<int>((bit + 0.5) * cell);
      words[row] = (words[row] << 1) | (luma_at(x, y) > 125 ? 1u : 0u);
    }
  }
  if (words[2] != CheckWord(words[0], words[1])) return false;
  *sender = words[0];
  *counter = words[1];
  return true;
}

// Reads the strip of an I420 frame; false when the frame carries none.
inline bool Decode(const uint8_t* i420, size_t size, int width, int height, uint32_t* sender,
                   uint32_t* counter) {
  if (width <= 0 || height <= 0 || size < I420Size(width, height)) return false;
  return DecodeLuma(
      width, height, [i420, width](int x, int y) { return i420[static_cast<size_t>(y) * width + x]; }, sender,
      counter);
}

}  // namespace localcloud::vchat_pattern
