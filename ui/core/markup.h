#ifndef UI_CORE_MARKUP_H_
#define UI_CORE_MARKUP_H_

#include <windows.h>

#include <string>

namespace ui {

class XmlMarkup;

// A cursor on one element of a parsed skin file; copied freely.
class XmlMarkupNode {
 public:
  static const int kMaxAttributes = 64;
  static const size_t kValueBufferSize = 500;

  XmlMarkupNode() = default;
  bool IsValid() const { return owner_ != nullptr; }
  XmlMarkupNode GetParent() const;
  XmlMarkupNode GetSibling() const;
  XmlMarkupNode GetChild() const;
  bool HasChildren() const;
  const wchar_t* GetName() const;
  const wchar_t* GetValue() const;
  bool HasAttributes() const { return GetAttributeCount() > 0; }
  int GetAttributeCount() const;
  // Null on an empty node, "" for an index out of range.
  const wchar_t* GetAttributeName(int index) const;
  const wchar_t* GetAttributeValue(int index) const;
  // Copies at most |capacity| - 1 (and at most 499) characters of the first
  // attribute of that name (case-sensitive).
  bool GetAttributeValue(const wchar_t* name, wchar_t* buffer, size_t capacity) const;

 private:
  friend class XmlMarkup;
  XmlMarkupNode(XmlMarkup* owner, ULONG pos) : owner_(owner), pos_(pos) {}

  XmlMarkup* owner_ = nullptr;
  ULONG pos_ = 0;
};

// The toolkit's own parser for skin files: decodes the whole file into one
// wide buffer, parses it in place and keeps the elements in one flat array.
// It reads elements with double-quoted attributes, text content, five
// character entities, and skips comments and processing instructions.
class XmlMarkup {
 public:
  static const DWORD kMaxFileSize = 4 * 1024 * 1024;

  XmlMarkup() { ClearErrors(); }
  XmlMarkup(const XmlMarkup&) = delete;
  XmlMarkup& operator=(const XmlMarkup&) = delete;
  ~XmlMarkup() { Release(); }

  // A relative path is taken relative to the theme's resource path.
  bool LoadFromFile(const std::wstring& path);
  bool LoadFromString(const std::wstring& xml);
  bool LoadFromUtf8(const BYTE* data, DWORD size);
  void Release();
  bool IsValid() const { return element_count_ > 1; }
  XmlMarkupNode GetRoot();

  std::wstring GetLastErrorMessage() const { return error_message_; }
  std::wstring GetLastErrorLocation() const { return error_location_; }

 private:
  friend class XmlMarkupNode;

  struct Element {
    ULONG start;
    ULONG child;
    ULONG next;
    ULONG parent;
    ULONG data;
    ULONG first_attribute;
    ULONG attribute_count;
  };
  struct Attribute {
    ULONG name;
    ULONG value;
  };

  bool Parse();
  // Elements nest at most this many levels: the parser recurses once per level and
  // must not run out of stack on a hostile file.
  static const int kMaxDepth = 256;

  bool ParseContent(wchar_t*& p, ULONG parent, int depth);
  bool ParseAttributes(wchar_t*& p, ULONG element);
  bool ParseData(wchar_t*& p, wchar_t*& dest, wchar_t terminator);
  ULONG ReserveElement();
  bool Fail(const wchar_t* message, const wchar_t* location);
  void ClearErrors();

  wchar_t* xml_ = nullptr;
  Element* elements_ = nullptr;
  ULONG element_count_ = 0;
  ULONG element_capacity_ = 0;
  Attribute* attributes_ = nullptr;
  ULONG attribute_count_ = 0;
  ULONG attribute_capacity_ = 0;
  wchar_t error_message_[100];
  wchar_t error_location_[50];
};

}  // namespace ui

#endif  // UI_CORE_MARKUP_H_
