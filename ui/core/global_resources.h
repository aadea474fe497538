#ifndef UI_CORE_GLOBAL_RESOURCES_H_
#define UI_CORE_GLOBAL_RESOURCES_H_

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Box;
class Control;
class ImageInfo;

// Hook through which a form creates its own controls for skin tags the
// window builder does not know.
typedef std::function<Control*(const std::wstring& tag)> CreateControlCallback;

// A global font of global.xml, referred to by index.
struct FontInfo {
  HFONT font = nullptr;
  std::wstring name;
  int size = 0;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  TEXTMETRICW metrics = {};
};

// Process-wide toolkit state, used on the UI thread only: the theme path, the
// fonts, classes and colours of global.xml, the image cache and the cache of
// parsed skin files.
class GlobalResources {
 public:
  // Stores the theme path, reads its global.xml and the language table
  // (gdstrings.ini of the language folder), starts GDI+ and the common
  // controls.
  static void Startup(const std::wstring& resource_path, const CreateControlCallback& callback);
  // Token of GdiplusStartup, for the shell's GdiplusShutdown.
  static ULONG_PTR GetGdiplusToken();

  static std::wstring GetResourcePath();
  static void SetResourcePath(const std::wstring& path);
  // The folder of the language table, with a trailing separator; the program
  // sets it before Startup. Unset, it is "lang\zh_CN\" beside the program.
  static std::wstring GetLanguagePath();
  static void SetLanguagePath(const std::wstring& path);
  static const CreateControlCallback& GetCreateControlCallback();

  static std::wstring GetClassAttributes(const std::wstring& class_name);
  static void AddClass(const std::wstring& class_name, const std::wstring& attribute_list);

  static std::wstring GetTextColor(const std::wstring& name);
  static void AddTextColor(const std::wstring& name, const std::wstring& value);
  // ARGB of a registered colour; 0 for an empty or unknown name.
  static DWORD GetTextColorValue(const std::wstring& name);
  static std::wstring GetDefaultTextColor();
  static void SetDefaultTextColor(const std::wstring& name);
  static std::wstring GetDefaultDisabledTextColor();
  static void SetDefaultDisabledTextColor(const std::wstring& name);

  // Creates a font from the stock GUI font; "system" stands for the system's
  // UI face. Returns null and adds nothing on failure.
  static HFONT AddFont(const std::wstring& name, int size, bool bold, bool underline,
                       bool italic);
  // An index outside the list falls back to font 0; null without fonts.
  static HFONT GetFont(int index);
  static const FontInfo* GetFontInfo(int index);
  static int GetFontCount();
  static void RemoveAllFonts();

  // The shared decoded image of a file, decoded and cached on first use.
  static std::shared_ptr<ImageInfo> GetImage(const std::wstring& path);
  static std::shared_ptr<ImageInfo> GetCachedImage(const std::wstring& path);
  static std::shared_ptr<ImageInfo> AddImageToCache(std::unique_ptr<ImageInfo> image);
  static int GetImageCacheSize();

  static Control* CreateBoxFromXml(const std::wstring& path,
                                   const CreateControlCallback& callback = nullptr);
  static Control* CreateBoxFromCachedXml(const std::wstring& path,
                                         const CreateControlCallback& callback = nullptr);
  static void FillBoxFromXml(Box* box, const std::wstring& path,
                             const CreateControlCallback& callback = nullptr);
  static void FillBoxFromCachedXml(Box* box, const std::wstring& path,
                                   const CreateControlCallback& callback = nullptr);

  static std::wstring GetExecutableDirectory();
  static int GetWindowsMajorVersion();
  static bool IsVistaOrLater() { return GetWindowsMajorVersion() > 5; }
};

}  // namespace ui

#endif  // UI_CORE_GLOBAL_RESOURCES_H_
