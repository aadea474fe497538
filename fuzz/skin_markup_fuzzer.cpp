// Skin files as the toolkit reads them: the markup reader parses the bytes,
// then every element, attribute and four-number value is read back the way
// the window builder does.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "ui/core/global_resources.h"
#include "ui/core/markup.h"
#include "ui/utils/attribute_parse.h"

// Relative skin paths are taken relative to the theme; no theme here.
std::wstring ui::GlobalResources::GetResourcePath() { return std::wstring(); }

namespace {

volatile size_t g_sink;

void ReadNode(const ui::XmlMarkupNode& node) {
  size_t total = std::wcslen(node.GetName()) + std::wcslen(node.GetValue());
  const int count = node.GetAttributeCount();
  for (int i = -1; i <= count; ++i) {
    const wchar_t* name = node.GetAttributeName(i);
    const wchar_t* value = node.GetAttributeValue(i);
    total += std::wcslen(name) + std::wcslen(value);
    const RECT rect = ui::ParseRectAttribute(value);
    total += static_cast<size_t>(rect.left ^ rect.top ^ rect.right ^ rect.bottom);
    // Lookups by name with a roomy and a tiny buffer, as controls do.
    wchar_t buffer[ui::XmlMarkupNode::kValueBufferSize];
    if (i >= 0 && node.GetAttributeValue(name, buffer, ui::XmlMarkupNode::kValueBufferSize)) total += std::wcslen(buffer);
    wchar_t tiny[3];
    if (i >= 0 && node.GetAttributeValue(name, tiny, sizeof(tiny) / sizeof(tiny[0]))) total += std::wcslen(tiny);
  }
  g_sink = total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Character classes of the whole of Unicode, as on Windows.
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ui::XmlMarkup::kMaxFileSize) return 0;
  ui::XmlMarkup markup;
  if (!markup.LoadFromUtf8(data, static_cast<DWORD>(size))) {
    g_sink = markup.GetLastErrorMessage().size() + markup.GetLastErrorLocation().size();
    return 0;
  }
  // Depth-first walk without recursion: down to the first child, along the
  // siblings, and back up through the parents.
  ui::XmlMarkupNode node = markup.GetRoot();
  size_t visited = 0;
  while (node.IsValid() && visited < 1000000) {
    ++visited;
    ReadNode(node);
    if (node.HasChildren()) {
      node = node.GetChild();
      continue;
    }
    while (node.IsValid() && !node.GetSibling().IsValid()) node = node.GetParent();
    if (node.IsValid()) node = node.GetSibling();
  }
  return 0;
}
