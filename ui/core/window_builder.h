#ifndef UI_CORE_WINDOW_BUILDER_H_
#define UI_CORE_WINDOW_BUILDER_H_

#include <windows.h>

#include <string>

#include "ui/core/global_resources.h"
#include "ui/core/markup.h"

namespace ui {

class Box;
class Control;
class Window;

// Turns a skin file into a tree of controls, applies a Window root's settings
// to its window and a Global root's fonts, classes and colours to the global
// resources.
class WindowBuilder {
 public:
  WindowBuilder() = default;
  WindowBuilder(const WindowBuilder&) = delete;
  WindowBuilder& operator=(const WindowBuilder&) = delete;

  // |xml| is a file path, or the document itself when it starts with "<".
  // Returns the first control made, the filled box, or null.
  Control* Create(const std::wstring& xml, const CreateControlCallback& callback = nullptr,
                  Window* window = nullptr, Box* parent = nullptr, Box* box_to_fill = nullptr);
  // Builds the markup already held again.
  Control* Create(const CreateControlCallback& callback = nullptr, Window* window = nullptr,
                  Box* parent = nullptr, Box* box_to_fill = nullptr);
  XmlMarkup& GetMarkup() { return markup_; }

  // The controls the builder knows by tag; null for other tags.
  static Control* CreateControlByTag(const std::wstring& tag);

 private:
  Control* Build(Window* window, Box* parent, Box* box_to_fill);
  Control* BuildChildren(XmlMarkupNode node, Control* parent, Window* window);
  void ApplyGlobalRoot(XmlMarkupNode root);
  void ApplyWindowRoot(XmlMarkupNode root, Window* window);
  void AttachSkinEvent(bool bubbled, XmlMarkupNode node, Control* owner);

  XmlMarkup markup_;
  CreateControlCallback create_control_callback_;
};

}  // namespace ui

#endif  // UI_CORE_WINDOW_BUILDER_H_
