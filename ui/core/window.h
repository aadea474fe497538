#ifndef UI_CORE_WINDOW_H_
#define UI_CORE_WINDOW_H_

#include <windows.h>
#include <commctrl.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/callback/weak_callback.h"
#include "ui/core/event_args.h"
#include "ui/core/shadow_window.h"
#include "ui/core/window_shadow.h"

namespace ui {

class Box;
class Control;
class PlaceHolder;
class ScrollableBox;

// Sees every message of a window before the toolkit routes it to controls.
class IUIMessageFilter {
 public:
  virtual ~IUIMessageFilter() = default;
  virtual LRESULT MessageHandler(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) = 0;
};

// Message that deletes the controls queued for delayed deletion.
const UINT kMsgDeleteQueuedControls = WM_APP + 1;
// The first parameter of the WM_PAINT a window posts itself for what it
// changed; the system's own paints carry none.
const WPARAM kOwnPaintRequest = 0x5650;
// The corner pixels a window whose shadow is drawn apart leaves to its
// shadow: its rounded corners, as the alpha of the content leaves them.
const int kContentCornerCut = 1;
// Offset of messages reflected to native child windows.
const UINT kReflectedMessageBase = 0x2000;

// The toolkit's top-level window: one native window and the tree of controls
// painted into it, with the registries controls rely on (mouse, focus, names,
// option groups, classes, filters and delayed deletion).
class Window : public virtual vbase::SupportWeakCallback {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() override;

  virtual HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD ex_style,
                      bool layered = true, const RECT& rc = RECT{0, 0, 0, 0});
  virtual void Close(UINT code = IDOK);
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  virtual void PlayShowAnimation();
  virtual std::wstring GetWindowClassName() const { return std::wstring(); }
  virtual std::wstring GetSuperClassName() const { return std::wstring(); }
  virtual UINT GetClassStyle() const { return 0; }
  virtual void OnFinalMessage(HWND hwnd);

  HWND GetHWND() const { return hwnd_; }
  operator HWND() const { return hwnd_; }
  void CenterWindow();
  void SetIcon(UINT resource_id);
  void SetPos(const RECT& rc, UINT flags, HWND insert_after = nullptr,
              bool contains_shadow = false);

  // Track and initial sizes; stored with the shadow margin included.
  SIZE GetMinInfo(bool contains_shadow = false) const;
  void SetMinInfo(int cx, int cy, bool contains_shadow = false);
  SIZE GetMaxInfo(bool contains_shadow = false) const;
  void SetMaxInfo(int cx, int cy, bool contains_shadow = false);
  SIZE GetInitSize(bool contains_shadow = false) const;
  void SetInitSize(int cx, int cy, bool contains_shadow = false);

  RECT GetSizeBox() const { return size_box_; }
  void SetSizeBox(const RECT& rc) { size_box_ = rc; }
  RECT GetCaptionRect() const { return caption_rect_; }
  void SetCaptionRect(const RECT& rc) { caption_rect_ = rc; }
  SIZE GetRoundCorner() const { return round_corner_; }
  void SetRoundCorner(int cx, int cy) { round_corner_ = SIZE{cx, cy}; }
  RECT GetAlphaFixCorner() const { return alpha_fix_corner_; }
  void SetAlphaFixCorner(const RECT& rc) { alpha_fix_corner_ = rc; }
  double GetHeightPercent() const { return height_percent_; }
  void SetHeightPercent(double percent) { height_percent_ = percent; }
  void SetTextId(const std::wstring& id);

  // The drop shadow.
  bool IsShadowAttached() const { return shadow_.IsShadowAttached(); }
  void SetShadowAttached(bool attached) { shadow_.SetShadowAttached(attached); }
  RECT GetShadowMargin() const { return shadow_.GetMargin(); }
  WindowShadow& GetShadow() { return shadow_; }
  // Whether an opaque window with a shadow draws the shadow apart, in a
  // shadow window of its own beneath it, and is itself an ordinary window
  // painted by copying what changed instead of a layered one. Unset, the
  // toolkit's default holds (window.cpp). Set before Create; a window asked
  // for with WS_EX_LAYERED, or made without a shadow or with round window
  // corners, stays layered whatever this says.
  void SetSeparateShadow(bool separate) { separate_shadow_ = separate ? 1 : 0; }
  // The shadow window, while the shadow is drawn apart; null otherwise.
  HWND GetShadowWindow() const { return shadow_window_ ? shadow_window_->GetHWND() : nullptr; }

  bool AttachRoot(Box* root);
  Box* GetRoot() const { return root_; }
  bool RegisterControlTree(Control* control, Box* parent);
  void UnregisterControl(Control* control);

  Control* FindControl(const std::wstring& name) const;
  Control* FindControlAt(POINT pt) const;
  Control* FindSubControl(Control* parent, const std::wstring& name) const;

  Control* GetFocus() const { return focus_; }
  void SetFocus(Control* control);
  void KillFocus();
  Control* GetHoverControl() const { return hover_; }
  POINT GetLastMousePos() const { return last_mouse_pos_; }
  // Whether the window holds the mouse capture for a control.
  bool IsMouseCaptured() const { return mouse_captured_; }
  void SetMouseCaptured(bool captured) { mouse_captured_ = captured; }

  bool JoinOptionGroup(const std::wstring& group, Control* control);
  std::vector<Control*>* GetOptionGroup(const std::wstring& group);
  void LeaveOptionGroup(const std::wstring& group, Control* control);

  void AddMessageFilter(IUIMessageFilter* filter);
  bool RemoveMessageFilter(IUIMessageFilter* filter);

  void DeleteControlLater(Control* control);
  bool SendNotify(Control* control, EventType type, WPARAM wparam = 0, LPARAM lparam = 0);
  void NotifyWindowClose();
  // Window-level handlers (windowclose and all).
  void AttachWindowEvent(EventType type, const EventCallback& callback);

  std::wstring GetClassAttributeList(const std::wstring& class_name) const;
  void AddClass(const std::wstring& class_name, const std::wstring& attribute_list);
  void SetWindowResourcePath(const std::wstring& path);
  std::wstring GetWindowResourcePath() const { return resource_path_; }

  HFONT GetDefaultFont() const { return default_font_; }

  // Painting (window_paint.cpp).
  void Invalidate(const RECT& rc);
  // Held by a control that builds its own content while being painted (a
  // list row made on first sight): the layout and repaint requests of that
  // build concern only the area about to be painted, and are dropped.
  class ScopedBuildWhilePainting {
   public:
    explicit ScopedBuildWhilePainting(Window* window) : window_(window) {
      if (window_) ++window_->building_while_painting_;
    }
    ~ScopedBuildWhilePainting() {
      if (window_) --window_->building_while_painting_;
    }
    ScopedBuildWhilePainting(const ScopedBuildWhilePainting&) = delete;
    ScopedBuildWhilePainting& operator=(const ScopedBuildWhilePainting&) = delete;

   private:
    Window* window_;
  };
  // Asks for a layout before the next paint, and for that paint.
  void SetArrange(bool arrange);
  // Keeps |node|, which asked to be placed again where it is, for that
  // layout: the paint places what was kept instead of searching the whole
  // control tree for it.
  void QueueArrange(PlaceHolder* node);
  bool IsArrangePending() const { return layout_pending_; }
  bool IsAlphaPainting() const { return alpha_painting_; }
  void SetAlphaPainting(bool on) { alpha_painting_ = on; }
  int GetWindowAlpha() const { return window_alpha_; }
  void SetWindowAlpha(int alpha);
  POINT GetRenderOffset() const { return render_offset_; }
  void SetRenderOffset(POINT offset);
  bool IsLayeredWindow() const { return layered_; }
  // The offscreen paint bitmap: the last painted picture of the whole client
  // area, a 32-bit bottom-up DIB section owned by the window (for pictures of
  // the window such as taskbar previews); null before the first paint.
  HBITMAP GetBackgroundBitmap() const { return offscreen_bitmap_; }
  // Its pixels (BGRA, rows bottom-up); null before the first paint.
  void* GetBackgroundBits() const { return offscreen_bits_; }
  // |box| scrolled its content by |delta| (the new scroll position less the
  // old): the pixels the offscreen bitmap already holds of it move with the
  // content, and only the strip coming into view and what lies on top of the
  // box are painted again (window_scroll.cpp). False when the picture cannot
  // simply move (see there); the box then asks for a whole repaint.
  bool ScrollPainted(ScrollableBox* box, SIZE delta);
  HDC GetPaintDC() const { return paint_dc_; }
  void SetPaintDC(HDC dc) { paint_dc_ = dc; }

  LRESULT CallWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT PostMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

 protected:
  // Turns a Windows message into control events; |handled| tells whether the
  // previous window procedure should still see it.
  LRESULT RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
  // |own_request|: the paint was posted by RequestPaint, not sent by the system.
  void Paint(bool own_request = false);
  // Makes the pixels that GDI left with alpha 0 opaque again.
  void RepairAlpha(const RECT& update_rect);
  // Hands the offscreen picture to the layered window at |position|, only
  // the |dirty| part once the system holds a whole picture of |size|.
  void UpdateLayeredArea(const RECT& dirty, POINT position, SIZE size);
  // Whether the window paints the areas it invalidates itself, each apart,
  // instead of handing one bounding rectangle to the system.
  bool PaintsAreasApart() const { return layered_ || shadow_window_ != nullptr; }
  void RequestPaint();
  // Paints what ScrollPainted left to paint, beside the |update| just painted,
  // and widens |*presented| by all that changed (window_scroll.cpp).
  // |*painted| gets each area painted, for a window that shows them apart.
  void PaintScrolledAreas(const RECT& update, RECT* presented, std::vector<RECT>* painted);
  // Adds |area| to those the next paint paints apart (window_scroll.cpp).
  void AddRepaintArea(const RECT& area);
  // Hands the gathered invalid rectangle to the system.
  void FlushInvalidRect();
  void AutoSizeToRoot();
  // Places again, where they are, the kept nodes that show in this window
  // (window_paint.cpp).
  void ArrangeQueued();
  // Whether |node| is in this window's control tree, how deep, and whether
  // it and every box holding it show.
  bool LocateInTree(PlaceHolder* node, int* depth, bool* shown) const;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK SuperClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
  Box* root_ = nullptr;
  std::map<int, EventCallbackList> window_events_;
  WNDPROC old_wnd_proc_ = ::DefWindowProcW;
  int window_alpha_ = 255;
  POINT render_offset_ = {0, 0};
  HDC paint_dc_ = nullptr;
  HDC offscreen_dc_ = nullptr;
  HBITMAP offscreen_bitmap_ = nullptr;
  void* offscreen_bits_ = nullptr;
  HWND tooltip_window_ = nullptr;
  TOOLINFOW tooltip_ = {};
  std::wstring tooltip_text_;
  Control* focus_ = nullptr;
  Control* hover_ = nullptr;
  Control* entered_ = nullptr;
  Control* pushed_ = nullptr;
  Control* key_down_ = nullptr;
  POINT last_mouse_pos_ = {-1, -1};
  SIZE min_info_ = {0, 0};
  SIZE max_info_ = {0, 0};
  SIZE init_size_ = {0, 0};
  RECT size_box_ = {0, 0, 0, 0};
  RECT alpha_fix_corner_ = {0, 0, 0, 0};
  SIZE round_corner_ = {0, 0};
  RECT caption_rect_ = {0, 0, 0, 0};
  RECT pending_invalid_ = {0, 0, 0, 0};
  // Left for the next paint, which paints each apart: the areas a layered
  // window invalidated and those ScrollPainted left stale; and the area whose
  // pixels moved, for the screen.
  std::vector<RECT> scroll_repaint_;
  RECT scroll_moved_ = {0, 0, 0, 0};
  // The nodes kept by QueueArrange, each with its owner's life.
  std::unordered_map<PlaceHolder*, std::weak_ptr<vbase::WeakFlag>> arrange_queue_;
  bool paint_posted_ = false;
  int building_while_painting_ = 0;
  bool show_animation_pending_ = true;
  bool layout_pending_ = false;
  bool mouse_tracking_ = false;
  bool mouse_captured_ = false;
  bool layered_ = false;
  // What the layered window last got: whether a whole picture, its size and
  // the window alpha it was blended with.
  bool layered_picture_valid_ = false;
  SIZE layered_size_ = {0, 0};
  int layered_alpha_ = 255;
  bool alpha_painting_ = false;
  int handler_depth_ = 0;
  bool final_message_pending_ = false;
  std::vector<IUIMessageFilter*> message_filters_;
  std::vector<Control*> delayed_cleanup_;
  std::map<std::wstring, Control*> name_map_;
  std::map<std::wstring, std::vector<Control*>> option_groups_;
  HFONT default_font_ = nullptr;
  std::map<std::wstring, std::wstring> class_attributes_;
  std::wstring resource_path_;
  double height_percent_ = 0.0;
  vbase::WeakCallbackFlag close_flag_;
  WindowShadow shadow_;
  // 1 or 0 when set, -1 for the default.
  int separate_shadow_ = -1;
  std::unique_ptr<ShadowWindow> shadow_window_;
  // Whether the window whose shadow is drawn apart is still the layered
  // window it was made as, never given a picture: the system shows nothing
  // of it until its first paint while visible turns it into an ordinary one
  // (ShowOrdinary). An ordinary window is shown empty until it paints.
  bool veiled_ = false;
  // The window size and shadow margin the content region was made for.
  SIZE region_size_ = {0, 0};
  RECT region_margin_ = {0, 0, 0, 0};

 private:
  // A size stored with the shadow band, as a caller that leaves the band out
  // sees it; a dimension of 0 (unset) stays 0. ShadowSizeIn is the reverse.
  SIZE ShadowSizeOut(SIZE size) const;
  SIZE ShadowSizeIn(SIZE size) const;
  // Turns a just created layered window with a shadow into an ordinary one
  // whose shadow is drawn apart (shadow_window.h).
  void SeparateShadow();
  // Keeps the shadow window and the content region in step with the window
  // after a change of its place, size, order or visibility (|flags| are
  // those of the change).
  void FollowPlacement(UINT flags);
  // Places the shadow window beneath the window, shown while the window has
  // a shadow band, or hides it.
  void FollowWithShadow();
  // Cuts the window to its content: the shadow band around it shows the
  // shadow window beneath. A maximized window has no band and no region.
  void UpdateContentRegion();
  // Fades a window whose shadow is drawn apart: layered with a constant
  // alpha while it is not opaque, an ordinary window again once it is.
  void ApplySeparateAlpha(int alpha);
  // Ends the veil of a window whose shadow is drawn apart, at its first
  // paint while visible: the whole picture goes to the window as it shows,
  // layered with a constant alpha while it fades in, ordinary otherwise.
  void ShowOrdinary();
  bool RegisterWindowClass();
  bool RegisterSuperClass();
  // Runs HandleMessage for the window procedures. A handler may destroy the
  // window while routing code further up the stack still reads its fields,
  // so a final message that arrives inside a handler waits until the
  // outermost handler of this window has returned.
  LRESULT RunHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void OnNcDestroyed(HWND hwnd);
  void OnMouseMove(WPARAM wparam, LPARAM lparam, bool& handled);
  void OnMouseHover(LPARAM lparam, bool& handled);
  static Control* CALLBACK RegisterNameProc(Control* control, LPVOID window);
};

}  // namespace ui

#endif  // UI_CORE_WINDOW_H_
