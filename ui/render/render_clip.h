#ifndef UI_RENDER_RENDER_CLIP_H_
#define UI_RENDER_RENDER_CLIP_H_

#include <windows.h>

namespace ui {

// Narrows a device context's clip region for one painting scope and puts the
// previous region back; clips are restored in reverse order of generation.
class RenderClip {
 public:
  RenderClip() = default;
  RenderClip(const RenderClip&) = delete;
  RenderClip& operator=(const RenderClip&) = delete;
  ~RenderClip();

  void GenerateClip(HDC dc, bool enabled, const RECT& rc);
  void GenerateRoundClip(HDC dc, int round_width, int round_height, bool enabled, const RECT& rc);
  void RestoreClip();

 private:
  void Apply(HDC dc, bool enabled, const RECT& rc, HRGN applied);

  HDC dc_ = nullptr;
  HRGN saved_region_ = nullptr;
  HRGN applied_region_ = nullptr;
  bool enabled_ = false;
};

}  // namespace ui

#endif  // UI_RENDER_RENDER_CLIP_H_
