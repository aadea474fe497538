#ifndef UI_RENDER_TEXT_KEY_H_
#define UI_RENDER_TEXT_KEY_H_

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace ui {

// Everything that decides how a text measures or looks: the text, its font
// (by handle), the style bits, line limit, brush colour and the layout size.
// Fields a user of the key does not depend on stay 0.
struct TextKey {
  std::wstring text;
  HFONT font = nullptr;
  UINT style = 0;
  bool line_limit = false;
  DWORD color = 0;
  int width = 0;
  int height = 0;

  bool operator==(const TextKey& other) const {
    return font == other.font && style == other.style && line_limit == other.line_limit &&
           color == other.color && width == other.width && height == other.height &&
           text == other.text;
  }
};

struct TextKeyHash {
  size_t operator()(const TextKey& key) const {
    const size_t golden = static_cast<size_t>(0x9e3779b97f4a7c15ull);
    size_t hash = std::hash<std::wstring>()(key.text);
    auto mix = [&hash, golden](size_t value) {
      hash ^= value + golden + (hash << 6) + (hash >> 2);
    };
    mix(reinterpret_cast<size_t>(key.font));
    mix(key.style);
    mix(key.line_limit);
    mix(key.color);
    mix(static_cast<size_t>(key.width));
    mix(static_cast<size_t>(key.height));
    return hash;
  }
};

}  // namespace ui

#endif  // UI_RENDER_TEXT_KEY_H_
