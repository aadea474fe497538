/*
 * Keeps the toolkit's process-wide resources in one state object, created on first use, that the
 * static methods read and change. Startup stores the theme path, then runs a window builder over
 * global.xml and loads the string table. Images are shared through a map of weak pointers:
 * GetImage decodes on a miss, and the deleter of the last shared pointer takes the entry out
 * again, while a bounded list of strong pointers keeps recent skin images alive. Nothing here
 * locks, so the calls belong on one thread.
 */
#include "ui/core/global_resources.h"

#include <commctrl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cwchar>
#include <list>
#include <map>
#include <vector>

#include "ui/core/box.h"
#include "ui/core/window.h"
#include "ui/core/window_builder.h"
#include "ui/image/image.h"
#include "ui/render/render_helper.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace ui {

namespace {

// Lives until the process ends; never destroyed, so that controls released
// late at exit still find the image cache.
struct ResourceState {
  // Empty or ending in a separator, so that file names can be appended directly; KeepSkinImage
  // also uses it as a prefix.
  std::wstring resource_path;
  std::wstring language_path;
  CreateControlCallback create_control_callback;
  std::vector<FontInfo> fonts;
  std::map<std::wstring, std::wstring> classes;
  std::map<std::wstring, std::wstring> text_colors;
  // The two defaults are colour names, not colour values.
  std::wstring default_text_color = L"textdefaultcolor";
  std::wstring default_disabled_text_color = L"textdefaultdisablecolor";
  // Keyed by the image's path. The weak pointers keep nothing alive; the users of an image and
  // recent_skin_images do.
  std::map<std::wstring, std::weak_ptr<ImageInfo>> images;
  // The skin's images used last, kept decoded after their windows close:
  // the next window of the kind paints without decoding them again.
  std::list<std::shared_ptr<ImageInfo>> recent_skin_images;
  // Sum of DecodedBytes over recent_skin_images; an insertion or removal there must adjust it too.
  size_t recent_skin_bytes = 0;
  // Keyed by the path as the caller wrote it, so two spellings of one file get two builders.
  std::map<std::wstring, std::unique_ptr<WindowBuilder>> builders;
  ULONG_PTR gdiplus_token = 0;
};

ResourceState& State() {
  static ResourceState* state = new ResourceState();
  return *state;
}

// An empty path stays empty, since GetLanguagePath takes that to mean unset; "C:\skin" becomes
// "C:\skin\" here.
std::wstring WithTrailingSeparator(const std::wstring& path) {
  if (path.empty() || path.back() == L'\\' || path.back() == L'/') return path;
  return path + L'\\';
}

// Removes a cached image's entry as the last user lets it go.
void ReleaseImage(ImageInfo* image) {
  if (image->cached && !image->path.empty()) {
    auto& images = State().images;
    auto it = images.find(image->path);
    // When a shared pointer's deleter runs, weak pointers to its object have already expired. An
    // entry that has not expired belongs to a newer image added under the same path and must stay.
    if (it != images.end() && it->second.expired()) images.erase(it);
  }
  delete image;
}

// Skin images are small; the kept ones stay under this many bytes.
const size_t kRecentSkinBytes = 8 * 1024 * 1024;
// A 512 x 512 image with one frame is exactly this size and is still kept.
const size_t kLargestKeptSkinImage = 1024 * 1024;

// Counts four bytes per pixel and frame, with at least one frame: 100 x 50 with 3 frames gives
// 60000.
size_t DecodedBytes(const ImageInfo& image) {
  return static_cast<size_t>(image.width) * image.height * 4 * std::max(1, image.GetFrameCount());
}

// Moves |image| to the front of the kept skin images when it is one.
void KeepSkinImage(const std::shared_ptr<ImageInfo>& image) {
  ResourceState& state = State();
  // Only a path that starts with the resource path, character for character, counts as a skin
  // image.
  if (!image || state.resource_path.empty() || image->path.compare(0, state.resource_path.size(), state.resource_path) != 0) {
    return;
  }
  const size_t bytes = DecodedBytes(*image);
  if (bytes > kLargestKeptSkinImage) return;
  auto& recent = state.recent_skin_images;
  if (!recent.empty() && recent.front() == image) return;
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (*it == image) {
      // Splicing relinks the node that is already there, so the byte total does not change.
      recent.splice(recent.begin(), recent, it);
      return;
    }
  }
  recent.push_front(image);
  state.recent_skin_bytes += bytes;
  while (state.recent_skin_bytes > kRecentSkinBytes && !recent.empty()) {
    // The size is subtracted before the pop, because dropping the last reference deletes the image
    // and erases its entry from the image map. The image just added survives: it is at the front
    // and far smaller than the limit.
    state.recent_skin_bytes -= DecodedBytes(*recent.back());
    recent.pop_back();
  }
}

}  // namespace

void GlobalResources::Startup(const std::wstring& resource_path,
                              const CreateControlCallback& callback) {
  ResourceState& state = State();
  state.resource_path = WithTrailingSeparator(resource_path);
  state.create_control_callback = callback;
  {
    // The window and the builder serve this one read and are destroyed with the block; the fonts,
    // classes and colours live on in the shared state.
    Window window;
    WindowBuilder builder;
    builder.Create(L"global.xml", CreateControlCallback(), &window);
  }
  MutiLanSupport::GetInstance()->LoadStringTable(GetLanguagePath() + L"gdstrings.ini");
  // A non-zero token means GDI+ is already running, so a second Startup neither starts it again
  // nor overwrites the token.
  if (state.gdiplus_token == 0) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&state.gdiplus_token, &input, nullptr);
  }
  ::InitCommonControls();
}

ULONG_PTR GlobalResources::GetGdiplusToken() { return State().gdiplus_token; }

std::wstring GlobalResources::GetResourcePath() { return State().resource_path; }

// Only the path changes: global.xml is not read again and the caches keep their contents.
void GlobalResources::SetResourcePath(const std::wstring& path) {
  State().resource_path = WithTrailingSeparator(path);
}

std::wstring GlobalResources::GetLanguagePath() {
  const std::wstring& path = State().language_path;
  return path.empty() ? GetExecutableDirectory() + L"lang\\zh_CN\\" : path;
}

void GlobalResources::SetLanguagePath(const std::wstring& path) {
  State().language_path = WithTrailingSeparator(path);
}

const CreateControlCallback& GlobalResources::GetCreateControlCallback() {
  return State().create_control_callback;
}

std::wstring GlobalResources::GetClassAttributes(const std::wstring& class_name) {
  auto& classes = State().classes;
  auto it = classes.find(class_name);
  return it == classes.end() ? std::wstring() : it->second;
}

void GlobalResources::AddClass(const std::wstring& class_name, const std::wstring& attribute_list) {
  State().classes[class_name] = attribute_list;
}

std::wstring GlobalResources::GetTextColor(const std::wstring& name) {
  auto& colors = State().text_colors;
  auto it = colors.find(name);
  return it == colors.end() ? std::wstring() : it->second;
}

void GlobalResources::AddTextColor(const std::wstring& name, const std::wstring& value) {
  State().text_colors[name] = value;
}

DWORD GlobalResources::GetTextColorValue(const std::wstring& name) {
  if (name.empty()) return 0;
  std::wstring value = GetTextColor(name);
  if (value.empty()) return 0;
  // Skips the first character unread and parses the rest as hexadecimal, so "#FF102030" gives
  // 0xFF102030.
  return static_cast<DWORD>(wcstoul(value.c_str() + 1, nullptr, 16));
}

std::wstring GlobalResources::GetDefaultTextColor() { return State().default_text_color; }
void GlobalResources::SetDefaultTextColor(const std::wstring& name) {
  State().default_text_color = name;
}
std::wstring GlobalResources::GetDefaultDisabledTextColor() {
  return State().default_disabled_text_color;
}
void GlobalResources::SetDefaultDisabledTextColor(const std::wstring& name) {
  State().default_disabled_text_color = name;
}

// Each call appends an entry, even for a font already there, so a font's index is its order of
// adding. A font that fails takes no index.
HFONT GlobalResources::AddFont(const std::wstring& name, int size, bool bold, bool underline,
                               bool italic) {
  std::wstring face = name;
  if (face == L"system") face = GetWindowsMajorVersion() >= 6 ? L"微软雅黑" : L"新宋体";
  // Fields not set below, such as the weight when bold is false, keep the stock font's values.
  LOGFONTW logfont = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logfont), &logfont);
  // A name of more than 31 characters is cut, and wcsncpy then writes no terminator, so the next
  // line adds it.
  wcsncpy(logfont.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  logfont.lfFaceName[LF_FACESIZE - 1] = 0;
  logfont.lfCharSet = DEFAULT_CHARSET;
  // A negative height asks for the character height instead of the cell height, so size 12 becomes
  // -12.
  logfont.lfHeight = -size;
  if (bold) logfont.lfWeight = FW_BOLD;
  if (underline) logfont.lfUnderline = TRUE;
  if (italic) logfont.lfItalic = TRUE;
  HFONT font = ::CreateFontIndirectW(&logfont);
  if (!font) return nullptr;
  FontInfo info;
  info.font = font;
  info.name = face;
  info.size = size;
  info.bold = bold;
  info.underline = underline;
  info.italic = italic;
  State().fonts.push_back(info);
  return font;
}

// The pointer leads into the vector, so do not keep it across AddFont or RemoveAllFonts.
const FontInfo* GlobalResources::GetFontInfo(int index) {
  auto& fonts = State().fonts;
  if (fonts.empty()) return nullptr;
  if (index < 0 || index >= static_cast<int>(fonts.size())) index = 0;
  return &fonts[index];
}

HFONT GlobalResources::GetFont(int index) {
  const FontInfo* info = GetFontInfo(index);
  return info ? info->font : nullptr;
}

int GlobalResources::GetFontCount() { return static_cast<int>(State().fonts.size()); }

void GlobalResources::RemoveAllFonts() {
  // What the renderer keeps refers to the fonts by handle.
  RenderHelper::ClearTextCaches();
  // Handles given out earlier by AddFont and GetFont are invalid from here on.
  for (FontInfo& info : State().fonts) ::DeleteObject(info.font);
  State().fonts.clear();
}

// Only looks the image up: it does not decode a missing one or move a found one forward in the
// kept list.
std::shared_ptr<ImageInfo> GlobalResources::GetCachedImage(const std::wstring& path) {
  std::wstring key = StringUtil::NormalizePath(path);
  auto& images = State().images;
  auto it = images.find(key);
  return it == images.end() ? nullptr : it->second.lock();
}

std::shared_ptr<ImageInfo> GlobalResources::GetImage(const std::wstring& path) {
  std::wstring key = StringUtil::NormalizePath(path);
  auto& images = State().images;
  auto it = images.find(key);
  if (it != images.end()) {
    std::shared_ptr<ImageInfo> cached = it->second.lock();
    KeepSkinImage(cached);
    return cached;
  }
  std::unique_ptr<ImageInfo> loaded = ImageInfo::LoadFromFile(key);
  if (!loaded) return nullptr;
  // Must be set before AddImageToCache, which uses it as the map key; ReleaseImage later finds the
  // entry by it.
  loaded->path = key;
  std::shared_ptr<ImageInfo> added = AddImageToCache(std::move(loaded));
  KeepSkinImage(added);
  return added;
}

// Takes ownership; the caller has filled in the path. An entry already under that path is
// replaced, while holders of the older image keep it.
std::shared_ptr<ImageInfo> GlobalResources::AddImageToCache(std::unique_ptr<ImageInfo> image) {
  if (!image) return nullptr;
  image->cached = true;
  std::shared_ptr<ImageInfo> shared(image.release(), &ReleaseImage);
  State().images[shared->path] = shared;
  return shared;
}

int GlobalResources::GetImageCacheSize() { return static_cast<int>(State().images.size()); }

Control* GlobalResources::CreateBoxFromXml(const std::wstring& path,
                                           const CreateControlCallback& callback) {
  WindowBuilder builder;
  return builder.Create(path, callback);
}

Control* GlobalResources::CreateBoxFromCachedXml(const std::wstring& path,
                                                 const CreateControlCallback& callback) {
  auto& builders = State().builders;
  auto it = builders.find(path);
  // A hit reuses the kept builder, but with the callback of this call.
  if (it != builders.end()) return it->second->Create(callback);
  std::unique_ptr<WindowBuilder> builder(new WindowBuilder());
  Control* result = builder->Create(path, callback);
  // Only a builder that produced a control is kept, so a file that failed is tried afresh next
  // time.
  if (result) builders[path] = std::move(builder);
  return result;
}

void GlobalResources::FillBoxFromXml(Box* box, const std::wstring& path,
                                     const CreateControlCallback& callback) {
  WindowBuilder builder;
  // The box must not be null: its window is read here, and the box itself is handed to the
  // builder.
  builder.Create(path, callback, box->GetWindow(), nullptr, box);
}

void GlobalResources::FillBoxFromCachedXml(Box* box, const std::wstring& path,
                                           const CreateControlCallback& callback) {
  auto& builders = State().builders;
  auto it = builders.find(path);
  if (it != builders.end()) {
    it->second->Create(callback, box->GetWindow(), nullptr, box);
    return;
  }
  std::unique_ptr<WindowBuilder> builder(new WindowBuilder());
  Control* result = builder->Create(path, callback, box->GetWindow(), nullptr, box);
  if (result) builders[path] = std::move(builder);
}

std::wstring GlobalResources::GetExecutableDirectory() {
  wchar_t path[MAX_PATH] = {0};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory = path;
  size_t slash = directory.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : directory.substr(0, slash + 1);
}

int GlobalResources::GetWindowsMajorVersion() {
  // The lambda runs on the first call only. GetVersionExW needs the size field set beforehand; if
  // it fails, the version stays 0.
  static int major = [] {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExW(&info);
#pragma GCC diagnostic pop
    return static_cast<int>(info.dwMajorVersion);
  }();
  return major;
}

}  // namespace ui
