#include "ui/render/font_cache.h"

#include <gdiplus.h>

#include <map>
#include <memory>

#include "ui/core/global_resources.h"

namespace ui {

namespace {

// Font handle to its GDI+ font (null when GDI+ refused it). Never destroyed
// with the process: GDI+ may be shut down before static destructors run.
std::map<HFONT, std::unique_ptr<Gdiplus::Font>>& Fonts() {
  static auto* fonts = new std::map<HFONT, std::unique_ptr<Gdiplus::Font>>();
  return *fonts;
}

}  // namespace

HFONT FontCache::GetHandle(int font_index) { return GlobalResources::GetFont(font_index); }

Gdiplus::Font* FontCache::Get(HDC dc, int font_index) {
  HFONT hfont = GetHandle(font_index);
  if (!hfont) return nullptr;
  auto& fonts = Fonts();
  auto it = fonts.find(hfont);
  if (it != fonts.end()) return it->second.get();
  std::unique_ptr<Gdiplus::Font> font;
  LOGFONTW logfont = {};
  if (::GetObjectW(hfont, sizeof(logfont), &logfont) == sizeof(logfont)) {
    font.reset(new Gdiplus::Font(dc, &logfont));
    if (font->GetLastStatus() != Gdiplus::Ok) font.reset();
  }
  return fonts.emplace(hfont, std::move(font)).first->second.get();
}

void FontCache::Clear() { Fonts().clear(); }

}  // namespace ui
