// The clock of media timestamps: milliseconds of a steady clock, one per
// process, which setting the system's time neither moves back nor forward.
// A sender stamps its sound and its pictures with it alike, so a receiver
// can line the two up.
#pragma once

#include <chrono>
#include <cstdint>

namespace localcloud::media {

inline int64_t MediaClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace localcloud::media
