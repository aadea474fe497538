#ifndef UI_CORE_CONTROL_H_
#define UI_CORE_CONTROL_H_

#include <windows.h>

#include <memory>
#include <string>

#include "ui/animation/animation_manager.h"
#include "ui/core/control_state.h"
#include "ui/core/event_args.h"
#include "ui/core/place_holder.h"
#include "ui/image/image.h"

namespace ui {

enum CursorType { kCursorArrow = 0, kCursorHand = 1, kCursorIbeam = 2 };

// Search flags of FindControl.
const UINT kFindVisible = 0x00000001;
const UINT kFindEnabled = 0x00000002;
const UINT kFindHitTest = 0x00000004;
const UINT kFindTopFirst = 0x00000008;
const UINT kFindMeFirst = 0x80000000;

class Control;
typedef Control*(CALLBACK* FindControlProc)(Control* control, LPVOID data);

// Data a program attaches to a control; owned and deleted by the control.
class UserDataBase {
 public:
  virtual ~UserDataBase() = default;
};

// A visible, interactive element: interaction state, colours and images per
// state, background, border, tool tip, cursor, user data, event handlers,
// animations and the paint pipeline.
class Control : public PlaceHolder {
 public:
  Control();
  ~Control() override;

  // PlaceHolder
  SIZE GetFixedSize(SIZE available) override { return EstimateSize(available); }
  RECT GetPos(bool include_shadow = true) const override;
  void SetPos(RECT rc) override;

  virtual CursorType GetCursorType() const { return cursor_type_; }
  virtual void Activate() {}
  virtual bool IsActivatable() const { return IsVisible() && IsEnabled(); }
  virtual Image* GetEstimateImage();
  virtual RECT GetMargin() const { return margin_; }
  virtual void SetMargin(RECT margin);
  virtual std::wstring GetToolTipText() const;
  virtual std::string GetUTF8ToolTipText() const;
  virtual void SetToolTipText(const std::wstring& text);
  virtual void SetUTF8ToolTipText(const std::string& text);
  virtual void SetToolTipTextId(const std::wstring& id);
  virtual void SetUTF8ToolTipTextId(const std::string& id);
  virtual void SetToolTipWidth(int width) { tooltip_width_ = width; }
  virtual int GetToolTipWidth() const { return tooltip_width_; }
  virtual bool IsContextMenuUsed() const { return menu_used_; }
  virtual void SetContextMenuUsed(bool used) { menu_used_ = used; }
  virtual std::wstring GetDataID() const { return data_id_; }
  virtual std::string GetUTF8DataID() const;
  virtual void SetDataID(const std::wstring& id) { data_id_ = id; }
  virtual void SetUTF8DataID(const std::string& id);
  virtual UserDataBase* GetUserData() const { return user_data_.get(); }
  virtual void SetUserData(UserDataBase* data) { user_data_.reset(data); }
  virtual void SetFadeVisible(bool visible);
  virtual void SetInternalVisible(bool visible);
  // Sets the own visibility without asking for a layout or a repaint and
  // passes it on to the children, so that a layout can place, or a picture
  // paint, a hidden control as if shown. Returns the previous setting.
  bool SetVisibleQuietly(bool visible);
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  virtual bool IsMouseEnabled() const { return mouse_enabled_; }
  virtual void SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
  virtual bool IsKeyboardEnabled() const { return keyboard_enabled_; }
  virtual void SetKeyboardEnabled(bool enabled) { keyboard_enabled_ = enabled; }
  virtual bool IsFocused() const { return focused_; }
  virtual void SetFocus();
  virtual bool IsMousePressed() const { return mouse_pressed_; }
  virtual void SetMousePressed(bool pressed) { mouse_pressed_ = pressed; }
  // Tests this control against the flags and asks the predicate; boxes search
  // their children first. |offset| shifts a hit-test point handed to children.
  virtual Control* FindControl(FindControlProc proc, LPVOID data, UINT flags,
                               POINT offset = POINT{0, 0});
  virtual void DispatchEvent(EventArgs& event);
  virtual void HandleEvent(EventArgs& event);
  virtual bool MouseEnter(EventArgs& event);
  virtual bool MouseLeave(EventArgs& event);
  virtual bool ButtonDown(EventArgs& event);
  virtual bool ButtonUp(EventArgs& event);
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  virtual SIZE EstimateSize(SIZE available);
  // Size the text needs; labels measure, a plain control has none.
  virtual SIZE EstimateText(SIZE available, bool* re_estimate) { return SIZE{0, 0}; }
  virtual void Paint(HDC dc, const RECT& update_rect);
  virtual void PaintBkColor(HDC dc);
  virtual void PaintBkImage(HDC dc);
  virtual void PaintStatusColor(HDC dc);
  virtual void PaintStatusImage(HDC dc);
  virtual void PaintText(HDC dc) {}
  virtual void PaintBorder(HDC dc);
  virtual void SetVisible(bool visible);
  // Decodes the background image on a worker thread ahead of painting.
  virtual void LoadBkImageAsync();
  virtual void UnloadBkImage();
  // Whether pictures of this control may have been decoded since a
  // scrolling parent last released them: rows it released and has not
  // painted or brought near since are not walked again on every step.
  bool MayHoldImages() const { return may_hold_images_; }
  void SetMayHoldImages(bool value) { may_hold_images_ = value; }

  // Sizes: 0 or more, kSizeStretch or kSizeAuto; other values are ignored.
  void SetFixedWidth(int width, bool arrange = true);
  void SetFixedHeight(int height);
  void SetMaxWidth(int width);
  void SetMaxHeight(int height);

  std::wstring GetBkColor() const { return bk_color_; }
  void SetBkColor(const std::wstring& color);
  std::wstring GetStateColor(ControlStateType state) const { return state_colors_.GetColor(state); }
  void SetStateColor(ControlStateType state, const std::wstring& color);
  std::wstring GetBorderColor() const { return border_color_; }
  void SetBorderColor(const std::wstring& color);

  std::wstring GetBkImage() const { return bk_image_.image_attribute.image_string; }
  void SetBkImage(const std::wstring& image_string);
  Image& GetBkImageRecord() { return bk_image_; }
  std::wstring GetStateImage(ControlStateType state);
  void SetStateImage(ControlStateType state, const std::wstring& image_string);
  std::wstring GetForeStateImage(ControlStateType state);
  void SetForeStateImage(ControlStateType state, const std::wstring& image_string);
  StateImageMap& GetStateImageMap() { return state_images_; }

  int GetBorderSize() const { return border_size_; }
  void SetBorderSize(int size);
  RECT GetBorderSizes() const { return border_sizes_; }
  void SetBorderSizes(RECT sizes);
  SIZE GetBorderRound() const { return border_round_; }
  void SetBorderRound(SIZE round);
  POINT GetRenderOffset() const { return render_offset_; }
  void SetRenderOffset(POINT offset);
  void SetRenderOffsetX(int x);
  void SetRenderOffsetY(int y);
  int GetAlpha() const { return alpha_; }
  void SetAlpha(int alpha);
  int GetHotAlpha() const { return hot_alpha_; }
  void SetHotAlpha(int alpha);
  ControlStateType GetState() const { return state_; }
  void SetState(ControlStateType state);
  bool IsNoFocus() const { return no_focus_; }
  void SetNoFocus() { no_focus_ = true; }

  void SetClass(const std::wstring& classes);
  // Applies name="value" pairs separated by single blanks.
  void ApplyAttributeList(const std::wstring& list);

  // Resolves the record's file and fetches its decoded image from the cache.
  bool GetImage(Image& image) const;
  // Draws an image record; |modifier| is parsed over a copy of its attribute
  // for this one call, |fade| -1 keeps the record's own fade.
  bool DrawImage(HDC dc, Image& image, const std::wstring& modifier = L"", int fade = -1);
  void StepGifFrame();
  void StopGifPlay();
  // The entry point by which boxes and windows paint a control.
  void PaintWithAlpha(HDC dc, const RECT& update_rect);
  RECT GetPaintRect() const { return paint_rect_; }

  // Raises an event with this control as sender; needs an owner window.
  void SendEvent(EventType type, WPARAM wparam = 0, LPARAM lparam = 0, wchar_t key = 0);
  // Appends a code handler; kEventAll handlers run for every type.
  void AttachEvent(EventType type, const EventCallback& callback);
  void AttachXmlEvent(EventType type, const EventCallback& callback);
  void DetachEvent(EventType type);
  // Handler of a skin Event with applyattribute.
  bool ApplyReceiverAttributes(const std::wstring& receiver, const std::wstring& attribute_list,
                               EventArgs* event);

  AnimationManager& GetAnimationManager() { return animation_manager_; }
  bool HasHotFade() const;

 protected:
  // Runs the handler lists of |map| for the event's type and then "all";
  // returns false when a list ended the dispatch, and sets |*destroyed| when
  // a handler destroyed this control.
  bool RunHandlers(EventMap& map, EventArgs& event, bool* destroyed);
  static bool RunHandlerList(EventMap& map, int type, EventArgs& event,
                             const std::weak_ptr<vbase::WeakFlag>& alive, bool* destroyed,
                             bool* result);
  // True when |map| holds a handler for |type| or for "all". Dispatch skips
  // the handler machinery when no list would run: every SetPos sends an
  // event, and a long list is laid out row by row.
  static bool HasHandlers(const EventMap& map, int type);

  EventMap xml_events_;
  EventMap code_events_;
  std::unique_ptr<UserDataBase> user_data_;
  bool menu_used_ = false;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool keyboard_enabled_ = true;
  bool focused_ = false;
  bool mouse_pressed_ = false;
  bool in_resize_notification_ = false;
  bool no_focus_ = false;
  SIZE estimated_size_ = {0, 0};
  POINT render_offset_ = {0, 0};
  SIZE border_round_ = {0, 0};
  RECT margin_ = {0, 0, 0, 0};
  RECT paint_rect_ = {0, 0, 0, 0};
  RECT border_sizes_ = {0, 0, 0, 0};
  CursorType cursor_type_ = kCursorArrow;
  ControlStateType state_ = kControlStateNormal;
  int border_size_ = 0;
  int tooltip_width_ = 300;
  int alpha_ = 255;
  int hot_alpha_ = 0;
  std::wstring tooltip_text_;
  std::wstring tooltip_text_id_;
  std::wstring data_id_;
  std::wstring bk_color_;
  StateColorMap state_colors_;
  std::wstring border_color_;
  vbase::WeakCallbackFlag gif_timer_flag_;
  AnimationManager animation_manager_;
  StateImageMap state_images_;
  Image bk_image_;
  vbase::WeakCallbackFlag bk_load_flag_;
  bool bk_load_pending_ = false;
  bool may_hold_images_ = true;
};

}  // namespace ui

#endif  // UI_CORE_CONTROL_H_
