/*
 * Asks winmm for the name of each capture or playback device and turns names into device numbers
 * and back. Each call enumerates afresh and keeps no state, so a number holds only until the
 * devices change. Lookups search the full list, gaps included, while callers are shown the list
 * without gaps.
 */
#include "localcloud/libs/media/audio_device_list.h"

#include <windows.h>

#include <mmsystem.h>

#include "localcloud/libs/common/text.h"

namespace localcloud::media {

namespace {

template <typename Caps, typename GetCaps>
std::vector<std::string> Names(UINT count, GetCaps get_caps) {
  std::vector<std::string> names;
  for (UINT i = 0; i < count; ++i) {
    Caps caps = {};
    if (get_caps(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR) {
      names.emplace_back();  // keeps the numbers in step; never matched
      continue;
    }
    // Forces a terminator, so the conversion cannot run past the fixed-size array.
    caps.szPname[sizeof(caps.szPname) / sizeof(caps.szPname[0]) - 1] = 0;
    names.push_back(WideToUtf8(caps.szPname));
  }
  return names;
}

// An empty name is refused first, as it would match a device whose query failed. Of two devices
// with equal names the first wins.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Positions here are not device numbers: {"Mic", "", "Line"} becomes {"Mic", "Line"}, yet "Line"
// is still device 2.
std::vector<std::string> Listed(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (!name.empty()) out.push_back(name);
  }
  return out;
}

std::vector<std::string> AllCapture() { return Names<WAVEINCAPSW>(waveInGetNumDevs(), waveInGetDevCapsW); }
std::vector<std::string> AllRender() { return Names<WAVEOUTCAPSW>(waveOutGetNumDevs(), waveOutGetDevCapsW); }

}  // namespace

std::vector<std::string> AudioDeviceList::CaptureNames() { return Listed(AllCapture()); }
std::vector<std::string> AudioDeviceList::RenderNames() { return Listed(AllRender()); }
int AudioDeviceList::CaptureIndex(const std::string& name) { return IndexOf(AllCapture(), name); }
int AudioDeviceList::RenderIndex(const std::string& name) { return IndexOf(AllRender(), name); }

}  // namespace localcloud::media
