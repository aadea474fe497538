/*
 * Turns XML markup into a tree of controls and applies the window or global settings the markup
 * carries. Markup is loaded from a string or a file, its root is applied when a window is given,
 * and then the elements below it are built recursively, each control being filled before it joins
 * its parent. Controls that cannot be placed are deleted here, so the caller receives either the
 * first control made or the box it asked to have filled. The creation callback is kept in the
 * builder and handed on to the builders that Include elements start.
 */
#include "ui/core/window_builder.h"

#include <cwchar>
#include <functional>

#include "ui/box/list_box.h"
#include "ui/box/tab_box.h"
#include "ui/box/tree_view.h"
#include "ui/control/combo.h"
#include "ui/control/progress.h"
#include "ui/control/scroll_bar.h"
#include "ui/control/slider.h"
#include "ui/core/box.h"
#include "ui/core/window.h"
#include "ui/richedit/rich_edit.h"
#include "ui/utils/string_util.h"
#include "ui/utils/attribute_parse.h"

namespace ui {

namespace {

const size_t kBufferSize = XmlMarkupNode::kValueBufferSize;

// These tags describe resources rather than controls, so both the search for the box to fill and
// the building loop step over them.
bool IsResourceTag(const std::wstring& tag) {
  return tag == L"Image" || tag == L"Font" || tag == L"Class" || tag == L"TextColor";
}

// Gives an empty string when the attribute cannot be read, so callers treat a missing attribute
// and an empty one alike.
std::wstring ReadAttribute(const XmlMarkupNode& node, const wchar_t* name) {
  wchar_t buffer[kBufferSize] = {0};
  if (!node.GetAttributeValue(name, buffer, kBufferSize)) return std::wstring();
  return buffer;
}

}  // namespace

// Searches a table built once, on the first call, comparing names exactly, case included. The
// caller owns the new control; null means the tag is not built in and lets BuildChildren try
// events and the callbacks.
Control* WindowBuilder::CreateControlByTag(const std::wstring& tag) {
  typedef std::function<Control*()> Factory;
  static const std::pair<const wchar_t*, Factory> kFactories[] = {
      {L"Box", [] { return new Box(new Layout()); }},
      {L"HBox", [] { return new HBox(); }},
      {L"VBox", [] { return new VBox(); }},
      {L"Control", [] { return new Control(); }},
      {L"TileBox", [] { return new TileBox(); }},
      {L"ChildBox", [] { return new ChildBox(); }},
      // The standard controls.
      {L"Label", [] { return new Label(); }},
      {L"Button", [] { return new Button(); }},
      {L"CheckBox", [] { return new CheckBox(); }},
      {L"Option", [] { return new Option(); }},
      {L"LabelBox", [] { return new LabelBox(); }},
      {L"ButtonBox", [] { return new ButtonBox(); }},
      {L"CheckBoxBox", [] { return new CheckBoxBox(); }},
      {L"OptionBox", [] { return new OptionBox(); }},
      {L"ScrollBar", [] { return new ScrollBar(); }},
      {L"ListBox", [] { return new ListBox(new Layout()); }},
      {L"VListBox", [] { return new ListBox(new VLayout()); }},
      {L"HListBox", [] { return new ListBox(new HLayout()); }},
      {L"TileListBox", [] { return new ListBox(new TileLayout()); }},
      {L"ListContainerElement", [] { return new ListContainerElement(); }},
      {L"TreeView", [] { return new TreeView(); }},
      {L"TreeNode", [] { return new TreeNode(); }},
      {L"TabBox", [] { return new TabBox(); }},
      {L"Progress", [] { return new Progress(); }},
      {L"Slider", [] { return new Slider(); }},
      {L"Combo", [] { return new Combo(); }},
      {L"RichEdit", [] { return new RichEdit(); }},
  };
  for (const auto& factory : kFactories) {
    if (tag == factory.first) return factory.second();
  }
  return nullptr;
}

Control* WindowBuilder::Create(const std::wstring& xml, const CreateControlCallback& callback,
                               Window* window, Box* parent, Box* box_to_fill) {
  // Only the very first character decides: "<Window>" is parsed as markup, while the same text
  // after a leading space is taken for a file name.
  bool loaded = !xml.empty() && xml[0] == L'<' ? markup_.LoadFromString(xml)
                                               : markup_.LoadFromFile(xml);
  if (!loaded) return nullptr;
  return Create(callback, window, parent, box_to_fill);
}

// Builds from markup that is already loaded. The callback must be stored before Build runs, since
// BuildChildren reads it from the member at every depth.
Control* WindowBuilder::Create(const CreateControlCallback& callback, Window* window, Box* parent,
                               Box* box_to_fill) {
  create_control_callback_ = callback;
  return Build(window, parent, box_to_fill);
}

Control* WindowBuilder::Build(Window* window, Box* parent, Box* box_to_fill) {
  XmlMarkupNode root = markup_.GetRoot();
  if (!root.IsValid()) return nullptr;
  if (window) {
    std::wstring root_name = root.GetName();
    if (root_name == L"Global") {
      ApplyGlobalRoot(root);
    } else if (root_name == L"Window") {
      ApplyWindowRoot(root, window);
    }
  }
  // With no parent either, only the first top-level control survives and is returned to the
  // caller.
  if (!box_to_fill) return BuildChildren(root, parent, window);

  // The first element that is not a resource stands for the box to fill: its attributes and
  // children go to that box, its tag creates nothing, and its later siblings are not built.
  XmlMarkupNode first = root.GetChild();
  while (first.IsValid() && IsResourceTag(first.GetName())) first = first.GetSibling();
  if (!first.IsValid()) return nullptr;
  int count = first.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    box_to_fill->SetAttribute(first.GetAttributeName(i), first.GetAttributeValue(i));
  }
  BuildChildren(first, box_to_fill, window);
  return box_to_fill;
}

void WindowBuilder::ApplyGlobalRoot(XmlMarkupNode root) {
  int count = root.GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    std::wstring name = root.GetAttributeName(i);
    if (name == L"disabledfontcolor") {
      GlobalResources::SetDefaultDisabledTextColor(root.GetAttributeValue(i));
    } else if (name == L"defaultfontcolor") {
      GlobalResources::SetDefaultTextColor(root.GetAttributeValue(i));
    }
  }
  for (XmlMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    std::wstring tag = node.GetName();
    if (tag == L"Font") {
      std::wstring name = ReadAttribute(node, L"name");
      if (name.empty()) continue;
      std::wstring size = ReadAttribute(node, L"size");
      // A missing size means 12. Otherwise the leading digits count, so "14px" gives 14 and text
      // without digits gives 0.
      int pixels = size.empty() ? 12 : static_cast<int>(wcstol(size.c_str(), nullptr, 10));
      GlobalResources::AddFont(name, pixels, ReadAttribute(node, L"bold") == L"true",
                               ReadAttribute(node, L"underline") == L"true",
                               ReadAttribute(node, L"italic") == L"true");
    } else if (tag == L"Class") {
      std::wstring name = ReadAttribute(node, L"name");
      if (!name.empty()) GlobalResources::AddClass(name, ReadAttribute(node, L"value"));
    } else if (tag == L"TextColor") {
      std::wstring name = ReadAttribute(node, L"name");
      if (!name.empty()) GlobalResources::AddTextColor(name, ReadAttribute(node, L"value"));
    }
  }
}

// Attributes need an existing native window and are skipped without one, while Class elements are
// registered either way. Attributes take effect in document order, which matters for
// heightpercent: it clamps to the mininfo and maxinfo set so far, and a later size replaces its
// height.
void WindowBuilder::ApplyWindowRoot(XmlMarkupNode root, Window* window) {
  if (window->GetHWND()) {
    int count = root.GetAttributeCount();
    for (int i = 0; i < count; ++i) {
      std::wstring name = root.GetAttributeName(i);
      const wchar_t* value = root.GetAttributeValue(i);
      // Parsed for each attribute, though only some branches use it. Attributes holding two
      // numbers, such as size, take them from left and top.
      RECT rc = ParseRectAttribute(value);
      if (name == L"size") {
        window->SetInitSize(rc.left, rc.top);
      } else if (name == L"heightpercent") {
        double percent = wcstod(value, nullptr);
        window->SetHeightPercent(percent);
        HMONITOR monitor = ::MonitorFromWindow(window->GetHWND(), MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(monitor, &info);
        // The percent is a fraction of the work area: 0.5 of a 1040 pixel high area gives 520,
        // which a minimum of 600 then raises to 600. A limit of 0 means unset, and the maximum is
        // applied last, so it wins over a larger minimum.
        int height = static_cast<int>((info.rcWork.bottom - info.rcWork.top) * percent);
        SIZE min_info = window->GetMinInfo();
        SIZE max_info = window->GetMaxInfo();
        if (min_info.cy != 0 && height < min_info.cy) height = min_info.cy;
        if (max_info.cy != 0 && height > max_info.cy) height = max_info.cy;
        // Both calls leave the shadow margin out, so the width goes back unchanged and the margin
        // is not counted twice.
        window->SetInitSize(window->GetInitSize().cx, height);
      } else if (name == L"sizebox") {
        window->SetSizeBox(rc);
      } else if (name == L"caption") {
        window->SetCaptionRect(rc);
      } else if (name == L"textid") {
        window->SetTextId(value);
      } else if (name == L"roundcorner") {
        window->SetRoundCorner(rc.left, rc.top);
      } else if (name == L"mininfo") {
        window->SetMinInfo(rc.left, rc.top);
      } else if (name == L"maxinfo") {
        window->SetMaxInfo(rc.left, rc.top);
      } else if (name == L"shadowattached") {
        window->SetShadowAttached(std::wstring(value) == L"true");
      } else if (name == L"custom_shadow") {
        window->SetAlphaFixCorner(rc);
      }
    }
  }
  for (XmlMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    if (std::wstring(node.GetName()) != L"Class") continue;
    std::wstring name = ReadAttribute(node, L"name");
    if (!name.empty()) window->AddClass(name, ReadAttribute(node, L"value"));
  }
}

// Returns the first control built directly at this level, or null; controls made by an Include are
// not counted. A control belongs to this function until Add accepts it.
Control* WindowBuilder::BuildChildren(XmlMarkupNode node, Control* parent, Window* window) {
  Control* first = nullptr;
  for (XmlMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
    std::wstring tag = child.GetName();
    if (IsResourceTag(tag)) continue;

    if (tag == L"Include") {
      if (!child.HasAttributes()) continue;
      int count = 1;
      std::wstring count_text = ReadAttribute(child, L"count");
      // Zero, a negative number or text without digits yields no copies at all.
      if (!count_text.empty()) count = static_cast<int>(wcstol(count_text.c_str(), nullptr, 10));
      std::wstring source = ReadAttribute(child, L"source");
      if (source.empty()) continue;
      Box* box = dynamic_cast<Box*>(parent);
      for (int i = 0; i < count; ++i) {
        // A separate builder keeps its own markup, so loading the included source leaves the nodes
        // this loop is walking untouched. Each copy loads the source again and also applies its
        // root to the window.
        WindowBuilder builder;
        Control* made = builder.Create(source, create_control_callback_, window, box);
        // Without a parent there is nothing to add the controls to.
        if (!box) delete made;
      }
      continue;
    }

    Control* control = CreateControlByTag(tag);
    if (!control) {
      // Event elements attach to the parent being built and are consumed here, so the callbacks
      // are not asked about them.
      if (tag == L"Event" || tag == L"BubbledEvent") {
        if (parent) AttachSkinEvent(tag == L"BubbledEvent", child, parent);
        continue;
      }
      // Built-in tags take precedence over both callbacks, and the global one is asked before the
      // one given to Create. A tag nobody recognises is dropped together with everything below it.
      const CreateControlCallback& global_hook = GlobalResources::GetCreateControlCallback();
      if (global_hook) control = global_hook(tag);
      if (!control && create_control_callback_) control = create_control_callback_(tag);
      if (!control) continue;
    }

    // The window is set first, so attributes and children are processed with the control already
    // tied to it.
    control->SetWindow(window);
    int attribute_count = child.GetAttributeCount();
    for (int i = 0; i < attribute_count; ++i) {
      control->SetAttribute(child.GetAttributeName(i), child.GetAttributeValue(i));
    }
    if (child.HasChildren()) BuildChildren(child, control, window);

    if (parent) {
      Box* box = dynamic_cast<Box*>(parent);
      if (!box) {
        // Only boxes hold children: the rest of this level is dropped.
        delete control;
        return first;
      }
      // A refused control is still owned here and is deleted with what was built into it; its
      // siblings are still tried.
      if (!box->Add(control)) {
        delete control;
        continue;
      }
      if (!first) first = control;
    } else if (!first) {
      first = control;
    } else {
      delete control;
    }
  }
  return first;
}

// Attaches one handler for each pairing of type and receiver: two types and two receivers,
// separated by spaces, make four handlers. A bubbled event needs a box as its owner and is
// otherwise ignored.
void WindowBuilder::AttachSkinEvent(bool bubbled, XmlMarkupNode node, Control* owner) {
  std::wstring types = ReadAttribute(node, L"type");
  std::wstring receivers = ReadAttribute(node, L"receiver");
  std::wstring attribute_list = ReadAttribute(node, L"applyattribute");
  Box* box = dynamic_cast<Box*>(owner);
  if (bubbled && !box) return;
  for (const std::wstring& type_name : StringUtil::Split(types, L" ")) {
    EventType type = EventTypeFromString(type_name);
    for (const std::wstring& receiver : StringUtil::Split(receivers, L" ")) {
      // The receiver and attribute list are captured by value because the handler outlives this
      // loop; the owner is captured as a bare pointer, so the handler goes through the owner's own
      // weak callback.
      EventCallback handler = owner->ToWeakCallback(
          [owner, receiver, attribute_list](EventArgs* event) {
            return owner->ApplyReceiverAttributes(receiver, attribute_list, event);
          });
      if (bubbled) {
        box->AttachXmlBubbledEvent(type, handler);
      } else {
        owner->AttachXmlEvent(type, handler);
      }
    }
  }
}

}  // namespace ui
