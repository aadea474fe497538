/*
 * Turns UTF-8 or wide XML text into a tree that nodes walk by index. A load drops the previous
 * document, copies the text into xml_ and parses it in place: nulls are written over the markup so
 * that names and values become strings inside that buffer, while elements_ and attributes_ hold
 * offsets into it. Index 0 of elements_ is a placeholder, so 0 in a parent, child or next link
 * means none. Nodes and the pointers they return are valid only until Release or the next load.
 */
#include "ui/core/markup.h"

#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "ui/core/global_resources.h"

namespace ui {

namespace {

bool IsBlank(wchar_t c) { return c > 0 && c <= 0x20; }
// A hyphen or dot ends a name, so the attribute my-name="x" fails to parse.
bool IsIdentifierChar(wchar_t c) { return iswalnum(c) || c == L'_' || c == L':'; }
void SkipBlanks(wchar_t*& p) {
  while (IsBlank(*p)) ++p;
}
void SkipIdentifier(wchar_t*& p) {
  while (*p && IsIdentifierChar(*p)) p = ::CharNextW(p);
}

struct Entity {
  const wchar_t* text;
  size_t length;
  wchar_t character;
};
const Entity kEntities[] = {{L"&amp;", 5, L'&'},
                            {L"&lt;", 4, L'<'},
                            {L"&gt;", 4, L'>'},
                            {L"&quot;", 6, L'"'},
                            {L"&apos;", 6, L'\''}};

}  // namespace

void XmlMarkup::ClearErrors() {
  error_message_[0] = 0;
  error_location_[0] = 0;
}

void XmlMarkup::Release() {
  free(xml_);
  free(elements_);
  free(attributes_);
  xml_ = nullptr;
  elements_ = nullptr;
  attributes_ = nullptr;
  element_count_ = element_capacity_ = 0;
  attribute_count_ = attribute_capacity_ = 0;
}

bool XmlMarkup::LoadFromFile(const std::wstring& path) {
  Release();
  ClearErrors();
  std::wstring full_path = path;
  if (::PathIsRelativeW(path.c_str())) full_path = GlobalResources::GetResourcePath() + path;
  HANDLE file = ::CreateFileW(full_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(L"Error opening file", nullptr);
  // A failed call returns INVALID_FILE_SIZE, 0xFFFFFFFF, which the size limit below rejects.
  DWORD size = ::GetFileSize(file, nullptr);
  if (size == 0) {
    ::CloseHandle(file);
    return Fail(L"File is empty", nullptr);
  }
  if (size > kMaxFileSize) {
    ::CloseHandle(file);
    return Fail(L"File too large", nullptr);
  }
  std::vector<BYTE> bytes(size);
  DWORD read = 0;
  BOOL ok = ::ReadFile(file, bytes.data(), size, &read, nullptr);
  ::CloseHandle(file);
  if (!ok || read != size) return Fail(L"Could not read file", nullptr);
  return LoadFromUtf8(bytes.data(), size);
}

bool XmlMarkup::LoadFromString(const std::wstring& xml) {
  Release();
  ClearErrors();
  xml_ = static_cast<wchar_t*>(malloc((xml.size() + 1) * sizeof(wchar_t)));
  memcpy(xml_, xml.c_str(), (xml.size() + 1) * sizeof(wchar_t));
  return Parse();
}

bool XmlMarkup::LoadFromUtf8(const BYTE* data, DWORD size) {
  Release();
  ClearErrors();
  // Drops the byte order mark, which would otherwise become a character before the first tag and
  // fail as "Expected start tag". Input of only these three bytes leaves size 0.
  if (size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    data += 3;
    size -= 3;
  }
  int length = size == 0 ? 0
                         : ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(data),
                                                 static_cast<int>(size), nullptr, 0);
  // The conversion gets an explicit byte count and adds no null, so one more character is reserved
  // for the terminator the parser relies on.
  xml_ = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(data), static_cast<int>(size), xml_,
                          length);
  }
  xml_[length] = 0;
  return Parse();
}

XmlMarkupNode XmlMarkup::GetRoot() {
  if (element_count_ <= 1) return XmlMarkupNode();
  return XmlMarkupNode(this, 1);
}

ULONG XmlMarkup::ReserveElement() {
  if (element_count_ >= element_capacity_) {
    // Grows from 0 to 500, then 1250, then 2375 elements. The array may move, so callers keep the
    // returned index and not a pointer or reference.
    element_capacity_ += element_capacity_ / 2 + 500;
    elements_ = static_cast<Element*>(realloc(elements_, element_capacity_ * sizeof(Element)));
  }
  Element& element = elements_[element_count_];
  memset(&element, 0, sizeof(element));
  return element_count_++;
}

bool XmlMarkup::Fail(const wchar_t* message, const wchar_t* location) {
  wcsncpy(error_message_, message, 99);
  error_message_[99] = 0;
  error_location_[0] = 0;
  // The location points into xml_, so it must be copied before Release frees that buffer.
  if (location) {
    wcsncpy(error_location_, location, 49);
    error_location_[49] = 0;
  }
  Release();
  return false;
}

bool XmlMarkup::Parse() {
  element_count_ = 0;
  attribute_count_ = 0;
  // Takes index 0 as the placeholder, so the first real element gets index 1, where GetRoot looks.
  ReserveElement();
  ClearErrors();
  wchar_t* p = xml_;
  return ParseContent(p, 0, 0);
}

// Reads the siblings under parent and calls itself for the children of each. It succeeds with p on
// the opening character of an end tag, which the caller then checks, or at the end of the text.
// For an element a holding b and then c, the indexes are 1, 2 and 3, elements_[1].child is 2 and
// elements_[2].next is 3.
bool XmlMarkup::ParseContent(wchar_t*& p, ULONG parent, int depth) {
  if (depth >= kMaxDepth) return Fail(L"Elements nested too deeply", p);
  ULONG previous = 0;
  for (;;) {
    SkipBlanks(p);
    // Parent 0 is the top level and 1 is inside the root; deeper down, the end of the text is an
    // error.
    if (*p == 0 && parent <= 1) return true;
    if (*p != L'<') return Fail(L"Expected start tag", p);
    if (p[1] == L'/') return true;
    *p++ = 0;
    SkipBlanks(p);
    if (*p == L'!' || *p == L'?') {
      // Comments, the declaration and processing instructions are skipped.
      const wchar_t closing = *p == L'!' ? L'-' : L'?';
      while (*p && !(p[0] == closing && p[1] == L'>')) p = ::CharNextW(p);
      if (*p) p += 2;
      continue;
    }

    ULONG pos = ReserveElement();
    elements_[pos].start = static_cast<ULONG>(p - xml_);
    elements_[pos].parent = parent;
    if (previous != 0) {
      elements_[previous].next = pos;
    } else if (parent > 0) {
      elements_[parent].child = pos;
    }
    previous = pos;

    wchar_t* name = p;
    SkipIdentifier(p);
    const size_t name_length = p - name;
    wchar_t* name_end = p;
    if (*p == 0) return Fail(L"Error parsing element name", p);
    if (!ParseAttributes(p, pos)) return false;
    SkipBlanks(p);
    if (p[0] == L'/' && p[1] == L'>') {
      // The slash becomes a null that serves as the element's empty value and, when it directly
      // follows the name, also ends the name.
      elements_[pos].data = static_cast<ULONG>(p - xml_);
      *p = 0;
      p += 2;
      continue;
    }
    if (*p != L'>') return Fail(L"Expected start-tag closing", p);
    elements_[pos].data = static_cast<ULONG>(++p - xml_);
    wchar_t* dest = p;
    if (!ParseData(p, dest, L'<')) return false;
    // When dest equals p nothing was shortened, and the tag character at p is still needed by the
    // checks below; it is overwritten with a null afterwards, which then ends the text.
    if (dest != p) *dest = 0;
    if (*p == 0 && parent <= 1) return true;
    if (*p != L'<') return Fail(L"Expected end-tag start", p);
    if (p[1] != L'/') {
      if (!ParseContent(p, pos, depth + 1)) return false;
      if (*p == 0) return true;  // the root's end tag may be missing
    }
    // The end tag must name this element.
    *p = 0;
    p += 2;
    SkipBlanks(p);
    if (wcsncmp(p, name, name_length) != 0) return Fail(L"Unmatched closing tag", p);
    p += name_length;
    SkipBlanks(p);
    if (*p != L'>') return Fail(L"Unmatched closing tag", p);
    ++p;
    *name_end = 0;
  }
}

bool XmlMarkup::ParseAttributes(wchar_t*& p, ULONG element) {
  // Leaves the closing characters in place, since ParseContent still has to tell an empty element
  // from a start tag.
  if (*p == L'>' || (p[0] == L'/' && p[1] == L'>')) return true;
  *p++ = 0;  // ends the element name
  SkipBlanks(p);
  // An element's attributes are stored before its children are parsed, so they stay contiguous and
  // first_attribute plus an index finds each one.
  elements_[element].first_attribute = attribute_count_;
  while (*p && *p != L'>' && *p != L'/') {
    wchar_t* name = p;
    SkipIdentifier(p);
    wchar_t* name_end = p;
    SkipBlanks(p);
    if (*p != L'=') return Fail(L"Error while parsing attributes", p);
    *p++ = 0;
    *name_end = 0;
    SkipBlanks(p);
    if (*p != L'"') return Fail(L"Expected attribute value", p);
    ++p;
    wchar_t* value = p;
    wchar_t* dest = p;
    if (!ParseData(p, dest, L'"')) return false;
    *dest = 0;
    ++p;
    if (attribute_count_ >= attribute_capacity_) {
      attribute_capacity_ += attribute_capacity_ / 2 + 500;
      attributes_ =
          static_cast<Attribute*>(realloc(attributes_, attribute_capacity_ * sizeof(Attribute)));
    }
    attributes_[attribute_count_].name = static_cast<ULONG>(name - xml_);
    attributes_[attribute_count_].value = static_cast<ULONG>(value - xml_);
    ++attribute_count_;
    ++elements_[element].attribute_count;
    SkipBlanks(p);
  }
  return true;
}

// Copies text from p to dest in the same buffer up to the terminator, decoding entities. An entity
// is longer than its character, so dest never passes p: a&lt;b reads six characters and writes
// three.
bool XmlMarkup::ParseData(wchar_t*& p, wchar_t*& dest, wchar_t terminator) {
  while (*p && *p != terminator) {
    if (*p == L'&') {
      bool replaced = false;
      for (const Entity& entity : kEntities) {
        if (wcsncmp(p, entity.text, entity.length) == 0) {
          *dest++ = entity.character;
          p += entity.length;
          replaced = true;
          break;
        }
      }
      // Decoded characters are not read again, so &amp;lt; becomes &lt; and stays so. An unknown
      // entity falls through and is copied as written.
      if (replaced) continue;
    }
    *dest++ = *p++;
  }
  // Running out of text is an error here only inside quotes; for element text ParseContent
  // decides.
  if (*p == 0 && terminator == L'"') return Fail(L"Error while parsing attribute string", p);
  return true;
}

XmlMarkupNode XmlMarkupNode::GetParent() const {
  if (!owner_) return XmlMarkupNode();
  ULONG parent = owner_->elements_[pos_].parent;
  return parent == 0 ? XmlMarkupNode() : XmlMarkupNode(owner_, parent);
}

XmlMarkupNode XmlMarkupNode::GetSibling() const {
  if (!owner_) return XmlMarkupNode();
  ULONG next = owner_->elements_[pos_].next;
  return next == 0 ? XmlMarkupNode() : XmlMarkupNode(owner_, next);
}

XmlMarkupNode XmlMarkupNode::GetChild() const {
  if (!owner_) return XmlMarkupNode();
  ULONG child = owner_->elements_[pos_].child;
  return child == 0 ? XmlMarkupNode() : XmlMarkupNode(owner_, child);
}

bool XmlMarkupNode::HasChildren() const {
  return owner_ && owner_->elements_[pos_].child != 0;
}

const wchar_t* XmlMarkupNode::GetName() const {
  if (!owner_) return nullptr;
  return owner_->xml_ + owner_->elements_[pos_].start;
}

const wchar_t* XmlMarkupNode::GetValue() const {
  if (!owner_) return nullptr;
  return owner_->xml_ + owner_->elements_[pos_].data;
}

int XmlMarkupNode::GetAttributeCount() const {
  if (!owner_) return 0;
  ULONG count = owner_->elements_[pos_].attribute_count;
  // Attributes past the first 64 are stored but cannot be reached through a node.
  return count > static_cast<ULONG>(kMaxAttributes) ? kMaxAttributes : static_cast<int>(count);
}

const wchar_t* XmlMarkupNode::GetAttributeName(int index) const {
  if (!owner_) return nullptr;
  if (index < 0 || index >= GetAttributeCount()) return L"";
  const XmlMarkup::Element& element = owner_->elements_[pos_];
  return owner_->xml_ + owner_->attributes_[element.first_attribute + index].name;
}

const wchar_t* XmlMarkupNode::GetAttributeValue(int index) const {
  if (!owner_) return nullptr;
  if (index < 0 || index >= GetAttributeCount()) return L"";
  const XmlMarkup::Element& element = owner_->elements_[pos_];
  return owner_->xml_ + owner_->attributes_[element.first_attribute + index].value;
}

bool XmlMarkupNode::GetAttributeValue(const wchar_t* name, wchar_t* buffer,
                                      size_t capacity) const {
  if (!owner_ || !buffer || capacity == 0) return false;
  int count = GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    if (wcscmp(GetAttributeName(i), name) != 0) continue;
    // A capacity of 1 gives limit 0 and an empty string, still reported as found. When no
    // attribute matches, buffer is left untouched.
    size_t limit = capacity - 1;
    if (limit > kValueBufferSize - 1) limit = kValueBufferSize - 1;
    wcsncpy(buffer, GetAttributeValue(i), limit);
    buffer[limit] = 0;
    return true;
  }
  return false;
}

}  // namespace ui
