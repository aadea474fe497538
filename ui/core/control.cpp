/*
 * Implements the behaviour controls share: attributes, size, placing, events, mouse state and
 * painting. Values arrive through setters or as text through SetAttribute; a change of look asks
 * for a repaint, and one that may alter the size asks for a new layout. Events enter at
 * DispatchEvent, run the attached handlers and then reach HandleEvent, which updates the state or
 * passes the event to the parent. Painting enters at PaintWithAlpha, which sets up clipping and
 * translucency before Paint draws the layers. An animated background runs on a timer that painting
 * starts and hiding stops.
 */
#include "ui/core/control.h"

#include <shlwapi.h>

#include <cwchar>

#include "ui/animation/timer_manager.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/render/render_clip.h"
#include "ui/render/render_helper.h"
#include "ui/render/scoped_memory_dc.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"
#include "ui/utils/attribute_parse.h"

namespace ui {

namespace {

// Reading stops at the first character that is not part of a number, so 12px gives 12 and text
// without a leading number gives 0.
int ReadInt(const std::wstring& value) { return static_cast<int>(wcstol(value.c_str(), nullptr, 10)); }

// "stretch", "auto" or a number.
int ReadSize(const std::wstring& value) {
  if (value == L"stretch") return kSizeStretch;
  if (value == L"auto") return kSizeAuto;
  return ReadInt(value);
}

// The two special sizes pass besides zero and above; the size setters ignore any other negative
// number.
bool IsValidSize(int size) { return size >= 0 || size == kSizeStretch || size == kSizeAuto; }

// Walks up from the control's parent, so a control does not count as its own ancestor, and a null
// control has none.
bool IsAncestorOf(const Control* ancestor, const Control* control) {
  for (const Box* p = control ? control->GetParent() : nullptr; p; p = p->GetParent()) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

Control::Control() {
  state_colors_.SetControl(this);
  state_images_.SetControl(this);
  animation_manager_.Init(this);
}

Control::~Control() {
  // The window must forget the control while it still exists; after that the pending image load,
  // the GIF timer and the animations are stopped.
  if (window_) window_->UnregisterControl(this);
  bk_load_flag_.Cancel();
  gif_timer_flag_.Cancel();
  animation_manager_.Clear();
}

RECT Control::GetPos(bool include_shadow) const { return PlaceHolder::GetPos(include_shadow); }

void Control::SetPos(RECT rc) {
  // An inverted rectangle is reduced to an empty one: left 50 and right 30 becomes 50 to 50.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  if (IsPlacedAt(rc)) return;
  // Has to be worked out before rect_ is overwritten.
  const bool moved = !::EqualRect(&rect_, &rc);
  RECT invalid = rect_;
  // A control without an earlier area has no old place to repaint, so only the new one counts.
  if (::IsRectEmpty(&invalid)) invalid = rc;
  rect_ = rc;
  // Without a window the method ends here, and the layout marks stay set.
  if (!window_) return;
  // A resize handler may lead back into SetPos. The inner call still stores its rectangle but
  // raises no second event, which keeps the two from calling each other without end.
  if (!in_resize_notification_) {
    in_resize_notification_ = true;
    EventArgs event;
    event.type = kEventResize;
    event.sender = this;
    event.tick_count = ::GetTickCount();
    event.mouse_point = window_->GetLastMousePos();
    DispatchEvent(event);
    in_resize_notification_ = false;
  }
  needs_arrange_ = false;
  layout_dirty_ = false;
  // A control arranged again at the same place has nothing to repaint, unless it asks to be
  // repainted whole.
  if (!moved && !RepaintsWholeWhenArranged()) return;
  ::UnionRect(&invalid, &invalid, &rc);
  // Rows of a scrolled list are placed in its content and show shifted by
  // its scroll position (a floating child of the list does not scroll).
  for (Box* ancestor = parent_; ancestor; ancestor = ancestor->GetParent()) {
    // Example: a row placed at 500 to 520 in a list scrolled by 480 is shown at 20 to 40, and that
    // is the area to repaint. The offset stays zero for an ancestor that reports no scrolling.
    POINT offset = {0, 0};
    if (!(float_ && ancestor == parent_) && ancestor->GetVerticalListScrollPos(&offset)) {
      ::OffsetRect(&invalid, -offset.x, -offset.y);
    }
    // Each ancestor cuts off what lies outside it. Once nothing is left, the control cannot be
    // seen there and no repaint is requested.
    RECT ancestor_rect = ancestor->GetPos(true);
    if (!::IntersectRect(&invalid, &invalid, &ancestor_rect)) return;
  }
  window_->Invalidate(invalid);
}

// The background image decides the size when it has a file; the state images are asked only
// without one.
Image* Control::GetEstimateImage() {
  if (!bk_image_.image_attribute.file.empty()) return &bk_image_;
  return state_images_.GetEstimateImage();
}

void Control::SetMargin(RECT margin) {
  margin_ = margin;
  ArrangeAncestor();
}

std::wstring Control::GetToolTipText() const {
  // A text set directly wins over the one looked up by id.
  if (!tooltip_text_.empty()) return tooltip_text_;
  return MutiLanSupport::GetInstance()->GetStringById(tooltip_text_id_);
}

std::string Control::GetUTF8ToolTipText() const {
  std::string text;
  StringUtil::UTF16ToUTF8(GetToolTipText(), text);
  return text;
}

void Control::SetToolTipText(const std::wstring& text) {
  std::wstring value = text;
  // Tooltip strings mark a line break with <n>, which is stored as a real one.
  StringUtil::ReplaceAll(L"<n>", L"\r\n", value);
  tooltip_text_ = value;
  Invalidate();
}

void Control::SetUTF8ToolTipText(const std::string& text) {
  std::wstring wide;
  StringUtil::UTF8ToUTF16(text.c_str(), wide);
  if (wide.empty()) {
    tooltip_text_.clear();
    Invalidate();
    return;
  }
  // The comparison is with the stored text, where <n> has already become a line break, so a text
  // holding that mark is set again on each call.
  if (wide != tooltip_text_) SetToolTipText(wide);
}

void Control::SetToolTipTextId(const std::wstring& id) {
  if (id == tooltip_text_id_) return;
  tooltip_text_id_ = id;
  Invalidate();
}

void Control::SetUTF8ToolTipTextId(const std::string& id) {
  std::wstring wide;
  StringUtil::UTF8ToUTF16(id.c_str(), wide);
  SetToolTipTextId(wide);
}

std::string Control::GetUTF8DataID() const {
  std::string id;
  StringUtil::UTF16ToUTF8(data_id_, id);
  return id;
}

void Control::SetUTF8DataID(const std::string& id) {
  std::wstring wide;
  StringUtil::UTF8ToUTF16(id.c_str(), wide);
  data_id_ = wide;
}

void Control::SetFadeVisible(bool visible) {
  if (visible) {
    animation_manager_.ShowWithAnimation();
  } else {
    animation_manager_.HideWithAnimation();
  }
}

// Sets the share of visibility that comes from the ancestors; visible_ holds the control's own and
// is left as it was. A control hidden this way gives up the focus.
void Control::SetInternalVisible(bool visible) {
  internal_visible_ = visible;
  if (!visible && window_ && window_->GetFocus() == this) window_->SetFocus(nullptr);
  if (!IsVisible()) StopGifPlay();
}

// Changes the flag without asking for a layout or a repaint and returns the old value, so that a
// caller can put it back. Calling SetInternalVisible with its present value still matters: a box
// passes the new state to its children there, and a GIF stops.
bool Control::SetVisibleQuietly(bool visible) {
  const bool was = visible_;
  visible_ = visible;
  SetInternalVisible(internal_visible_);
  return was;
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled) {
    // Enabling starts from the normal look, so no hot or pushed state from before is carried over.
    state_ = kControlStateNormal;
    hot_alpha_ = 0;
  } else {
    state_ = kControlStateDisabled;
  }
  Invalidate();
}

void Control::SetFocus() {
  if (no_focus_) return;
  if (window_) window_->SetFocus(this);
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // This is the effective visibility, ancestors included. Comparing it before and after the change
  // tells whether anything on the screen differs.
  bool was_visible = IsVisible();
  // Nothing may take its place when the layout runs: its place is repainted.
  if (was_visible && !visible) Invalidate();
  visible_ = visible;
  focused_ = false;
  if (!visible && window_ && window_->GetFocus() == this) window_->SetFocus(nullptr);
  // Shown or hidden inside a hidden ancestor, it still marks the way down to
  // itself, so that showing the ancestor places it.
  if (was_visible != IsVisible()) {
    ArrangeAncestor();
  } else {
    MarkLayoutDirty();
  }
  if (!IsVisible()) StopGifPlay();
}

// Applies the filters chosen by the flags and then lets proc decide. With kFindHitTest, data must
// point to a POINT, which is compared with rect_ here and handed to proc as well.
Control* Control::FindControl(FindControlProc proc, LPVOID data, UINT flags, POINT offset) {
  if ((flags & kFindVisible) && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) && !IsEnabled()) return nullptr;
  if ((flags & kFindHitTest) &&
      (!mouse_enabled_ || !::PtInRect(&rect_, *static_cast<LPPOINT>(data)))) {
    return nullptr;
  }
  return proc(this, data);
}

// The return value says whether the control still exists; the handlers' answer goes into *result.
// A missing or empty list leaves *result as it was. Both output pointers must refer to the
// caller's own variables, since they are written after the control may have been deleted.
bool Control::RunHandlerList(EventMap& map, int type, EventArgs& event,
                             const std::weak_ptr<vbase::WeakFlag>& alive, bool* destroyed,
                             bool* result) {
  auto it = map.find(type);
  if (it == map.end() || it->second.empty()) return true;
  // Handlers may attach or detach handlers while they run.
  EventCallbackList handlers = it->second;
  bool list_result = true;
  for (const EventCallback& handler : handlers) {
    // The first false ends the list, and the handlers after it are not called.
    if (!handler(&event)) {
      list_result = false;
      break;
    }
    if (alive.expired()) break;
  }
  *result = list_result;
  // Checked again after the loop, because a handler that returned false leaves it without passing
  // the check inside.
  if (alive.expired()) {
    *destroyed = true;
    return false;
  }
  return true;
}

// Lets the dispatchers skip the list handling when nothing would run. A list that exists but is
// empty counts as none, and handlers for kEventAll count for each type.
bool Control::HasHandlers(const EventMap& map, int type) {
  if (map.empty()) return false;
  auto has = [&map](int key) {
    auto it = map.find(key);
    return it != map.end() && !it->second.empty();
  };
  return has(type) || has(kEventAll);
}

// Runs the handlers for the event's own type, then those for kEventAll. When the second list has
// handlers, its answer replaces the first one. If a handler deleted the control, *destroyed is set
// and the caller must not touch a member again.
bool Control::RunHandlers(EventMap& map, EventArgs& event, bool* destroyed) {
  std::weak_ptr<vbase::WeakFlag> alive = GetWeakFlag();
  bool result = true;
  if (!RunHandlerList(map, event.type, event, alive, destroyed, &result)) return result;
  RunHandlerList(map, kEventAll, event, alive, destroyed, &result);
  return result;
}

// Types up to kEventInternalKillFocus bypass the handlers. For the others, the code handlers run
// before the XML ones, and a false result keeps the later steps from running. An event passed up
// from a child has another sender, so it goes straight to HandleEvent.
void Control::DispatchEvent(EventArgs& event) {
  if (event.type <= kEventInternalKillFocus) {
    HandleEvent(event);
    return;
  }
  bool result = true;
  if (event.sender == this &&
      (HasHandlers(code_events_, event.type) || HasHandlers(xml_events_, event.type))) {
    bool destroyed = false;
    result = RunHandlers(code_events_, event, &destroyed);
    if (destroyed) return;
    if (result) {
      result = RunHandlers(xml_events_, event, &destroyed);
      if (destroyed) return;
    }
  }
  if (result) HandleEvent(event);
}

// Does the control's default work for an event. What it does not settle goes to the parent's
// DispatchEvent, so an event climbs until some control keeps it or there is no parent.
void Control::HandleEvent(EventArgs& event) {
  auto forward = [this, &event]() {
    if (parent_) parent_->DispatchEvent(event);
  };
  // A control with the mouse switched off leaves its mouse events to the parent, as if it were not
  // there.
  if (!mouse_enabled_ && IsMouseEvent(event.type)) {
    forward();
    return;
  }
  switch (event.type) {
    case kEventSetCursor:
      // A cursor chosen here ends the search; without one the parent decides. A disabled control
      // shows the arrow instead of the hand.
      if (cursor_type_ == kCursorHand) {
        ::SetCursor(::LoadCursorW(nullptr, IsEnabled() ? IDC_HAND : IDC_ARROW));
      } else if (cursor_type_ == kCursorArrow) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
      } else if (cursor_type_ == kCursorIbeam) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
      } else {
        forward();
      }
      return;
    case kEventInternalSetFocus:
      focused_ = true;
      Invalidate();
      // The parent runs the same case, so its focused_ is set and it repaints too.
      forward();
      return;
    case kEventInternalKillFocus:
      focused_ = false;
      Invalidate();
      forward();
      return;
    case kEventInternalMenu:
      // A control that does not use a menu passes the request up, so the nearest enabled ancestor
      // that does raises the menu event.
      if (IsEnabled() && menu_used_ && window_) {
        window_->SendNotify(this, kEventMouseMenu, event.wparam, event.lparam);
        return;
      }
      forward();
      return;
    case kEventMouseEnter: {
      if (event.sender == this || !window_) {
        MouseEnter(event);
        forward();
        return;
      }
      // The event came up from a child. This control becomes hot only if the hover control is
      // itself or lies inside it.
      Control* hover = window_->GetHoverControl();
      if (hover && (hover == this || IsAncestorOf(this, hover))) {
        MouseEnter(event);
        forward();
      }
      return;
    }
    case kEventMouseLeave: {
      if (event.sender == this) {
        MouseLeave(event);
        forward();
        return;
      }
      Control* hover = window_ ? window_->GetHoverControl() : nullptr;
      // Moving from one child to another inside this control is not a leave. If the first child's
      // event arrives when the second already is the hover control, the state stays hot and the
      // event stops here.
      if (hover && (hover == this || IsAncestorOf(this, hover))) return;
      MouseLeave(event);
      forward();
      return;
    }
    case kEventMouseButtonDown:
    case kEventInternalDoubleClick:
      // Presses, double clicks and releases end at this control and are not passed up, even when
      // it is disabled. A double click counts as another press.
      ButtonDown(event);
      return;
    case kEventMouseButtonUp:
      ButtonUp(event);
      return;
    default:
      forward();
      return;
  }
}

bool Control::MouseEnter(EventArgs& event) {
  // Only the normal state turns hot, so a pushed control keeps its look when the pointer comes
  // back.
  if (!IsEnabled() || state_ != kControlStateNormal) return false;
  state_ = kControlStateHot;
  if (AnimationPlayer* hot = animation_manager_.GetAnimationPlayer(kAnimationHot)) {
    hot->PlayForward();
  }
  Invalidate();
  return true;
}

bool Control::MouseLeave(EventArgs& event) {
  // A pushed control that the pointer leaves stays pushed; ButtonUp then settles its state.
  if (!IsEnabled() || state_ != kControlStateHot) return false;
  state_ = kControlStateNormal;
  if (AnimationPlayer* hot = animation_manager_.GetAnimationPlayer(kAnimationHot)) {
    hot->PlayBackward();
  }
  Invalidate();
  return true;
}

bool Control::ButtonDown(EventArgs& event) {
  if (!IsEnabled()) return false;
  state_ = kControlStatePushed;
  mouse_pressed_ = true;
  Invalidate();
  return true;
}

// Counts as a click only if the press began on this control and the release lies inside it.
bool Control::ButtonUp(EventArgs& event) {
  if (!mouse_pressed_) return false;
  mouse_pressed_ = false;
  Invalidate();
  POINT point = event.mouse_point;
  // The event holds a window point while rect_ is in the scrolled content. With a scroll offset of
  // 100, a release at y 30 is tested at 130 and hits a row placed at 120 to 140.
  POINT offset = GetScrollOffset();
  point.x += offset.x;
  point.y += offset.y;
  if (::PtInRect(&rect_, point)) {
    state_ = kControlStateHot;
    hot_alpha_ = 255;
    // The state is settled first, so code run by the activation finds the control hot and no
    // longer pressed.
    Activate();
    return true;
  }
  state_ = kControlStateNormal;
  hot_alpha_ = 0;
  return false;
}

// Turns one name and value from a skin or an attribute list into a setter call. Names must match
// exactly, and an unknown name is ignored. For the switches only the exact text true turns them
// on; any other value turns them off.
void Control::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"class") {
    SetClass(value);
  } else if (name == L"halign") {
    if (value == L"left") hor_align_ = kHorAlignLeft;
    else if (value == L"center") hor_align_ = kHorAlignCenter;
    else if (value == L"right") hor_align_ = kHorAlignRight;
    MarkLayoutDirty();
  } else if (name == L"valign") {
    if (value == L"top") ver_align_ = kVerAlignTop;
    else if (value == L"center") ver_align_ = kVerAlignCenter;
    else if (value == L"bottom") ver_align_ = kVerAlignBottom;
    MarkLayoutDirty();
  } else if (name == L"margin") {
    SetMargin(ParseRectAttribute(value));
  } else if (name == L"bkcolor" || name == L"bkcolor1") {
    // Blanks and control characters before the colour name are dropped; those after it are kept.
    size_t begin = 0;
    while (begin < value.size() && value[begin] <= L' ') ++begin;
    SetBkColor(value.substr(begin));
  } else if (name == L"normalcolor") {
    SetStateColor(kControlStateNormal, value);
  } else if (name == L"hotcolor") {
    SetStateColor(kControlStateHot, value);
  } else if (name == L"pushedcolor") {
    SetStateColor(kControlStatePushed, value);
  } else if (name == L"disabledcolor") {
    SetStateColor(kControlStateDisabled, value);
  } else if (name == L"bordercolor") {
    SetBorderColor(value);
  } else if (name == L"bordersize") {
    // A single number sets one width for the whole outline and clears the four edge widths,
    // because PaintBorder prefers those as soon as one is above zero. A list with commas sets the
    // edges and leaves border_size_ alone.
    if (value.find(L',') == std::wstring::npos) {
      border_size_ = ReadInt(value);
      border_sizes_ = RECT{0, 0, 0, 0};
    } else {
      border_sizes_ = ParseRectAttribute(value);
    }
    Invalidate();
  } else if (name == L"leftbordersize") {
    border_sizes_.left = ReadInt(value);
    Invalidate();
  } else if (name == L"topbordersize") {
    border_sizes_.top = ReadInt(value);
    Invalidate();
  } else if (name == L"rightbordersize") {
    border_sizes_.right = ReadInt(value);
    Invalidate();
  } else if (name == L"bottombordersize") {
    border_sizes_.bottom = ReadInt(value);
    Invalidate();
  } else if (name == L"borderround") {
    // Only the first two numbers are used, as the width and height of the corner.
    RECT rc = ParseRectAttribute(value);
    SetBorderRound(SIZE{rc.left, rc.top});
  } else if (name == L"width") {
    SetFixedWidth(ReadSize(value), true);
  } else if (name == L"height") {
    SetFixedHeight(ReadSize(value));
  } else if (name == L"maxwidth") {
    SetMaxWidth(ReadSize(value));
  } else if (name == L"maxheight") {
    SetMaxHeight(ReadSize(value));
  } else if (name == L"minwidth") {
    // Minimum sizes are plain numbers: the words auto and stretch are not known here and read as
    // 0.
    SetMinWidth(ReadInt(value));
  } else if (name == L"minheight") {
    SetMinHeight(ReadInt(value));
  } else if (name == L"bkimage") {
    SetBkImage(value);
  } else if (name == L"name") {
    SetName(value);
  } else if (name == L"tooltiptext") {
    SetToolTipText(value);
  } else if (name == L"tooltiptextid") {
    SetToolTipTextId(value);
  } else if (name == L"dataid") {
    SetDataID(value);
  } else if (name == L"enabled") {
    SetEnabled(value == L"true");
  } else if (name == L"mouse") {
    SetMouseEnabled(value == L"true");
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(value == L"true");
  } else if (name == L"visible") {
    SetVisible(value == L"true");
  } else if (name == L"fadevisible") {
    SetFadeVisible(value == L"true");
  } else if (name == L"menu") {
    SetContextMenuUsed(value == L"true");
  } else if (name == L"float") {
    SetFloat(value == L"true");
  } else if (name == L"nofocus") {
    // The value is not looked at; the attribute's presence is enough.
    SetNoFocus();
  } else if (name == L"alpha") {
    SetAlpha(ReadInt(value));
  } else if (name == L"state") {
    // Changes the look only: disabled here leaves enabled_ as it is. An unknown word returns
    // before the repaint.
    if (value == L"normal") {
      state_ = kControlStateNormal;
      hot_alpha_ = 0;
    } else if (value == L"hot") {
      state_ = kControlStateHot;
      hot_alpha_ = 255;
    } else if (value == L"pushed") {
      state_ = kControlStatePushed;
    } else if (value == L"disabled") {
      state_ = kControlStateDisabled;
    } else {
      return;
    }
    Invalidate();
  } else if (name == L"cursortype") {
    if (value == L"arrow") cursor_type_ = kCursorArrow;
    else if (value == L"hand") cursor_type_ = kCursorHand;
    else if (value == L"ibeam") cursor_type_ = kCursorIbeam;
  } else if (name == L"normalimage") {
    SetStateImage(kControlStateNormal, value);
  } else if (name == L"hotimage") {
    SetStateImage(kControlStateHot, value);
  } else if (name == L"pushedimage") {
    SetStateImage(kControlStatePushed, value);
  } else if (name == L"disabledimage") {
    SetStateImage(kControlStateDisabled, value);
  } else if (name == L"forenormalimage") {
    SetForeStateImage(kControlStateNormal, value);
  } else if (name == L"forehotimage") {
    SetForeStateImage(kControlStateHot, value);
  } else if (name == L"forepushedimage") {
    SetForeStateImage(kControlStatePushed, value);
  } else if (name == L"foredisabledimage") {
    SetForeStateImage(kControlStateDisabled, value);
  } else if (name == L"renderoffset") {
    RECT rc = ParseRectAttribute(value);
    SetRenderOffset(POINT{rc.left, rc.top});
  } else if (name == L"fadealpha") {
    animation_manager_.SetFadeAlpha(value == L"true");
  } else if (name == L"fadehot") {
    animation_manager_.SetFadeHot(value == L"true");
  } else if (name == L"fadewidth") {
    animation_manager_.SetFadeWidth(value == L"true");
  } else if (name == L"fadeheight") {
    animation_manager_.SetFadeHeight(value == L"true");
  } else if (name == L"fadeinoutxfromleft") {
    animation_manager_.SetFadeInOutX(value == L"true", false);
  } else if (name == L"fadeinoutxfromright") {
    animation_manager_.SetFadeInOutX(value == L"true", true);
  } else if (name == L"fadeinoutyfromtop") {
    animation_manager_.SetFadeInOutY(value == L"true", false);
  } else if (name == L"fadeinoutyfrombottom") {
    animation_manager_.SetFadeInOutY(value == L"true", true);
  }
}

// Takes the size from the first source that settles it: two fixed sides, the cached estimate, a
// full source rectangle of the image, and last the larger of image and text.
SIZE Control::EstimateSize(SIZE available) {
  if (fixed_width_ != kSizeAuto && fixed_height_ != kSizeAuto) {
    return SIZE{fixed_width_, fixed_height_};
  }
  if (!re_estimate_size_) return estimated_size_;

  Image* image = GetEstimateImage();
  if (image) {
    const RECT& source = image->image_attribute.source;
    // An edge of -1 means that no source rectangle was given. One of 0, 0, 24, 24 makes both sides
    // 24, and the next call then returns at the first test.
    if (source.left != -1 && source.top != -1 && source.right != -1 && source.bottom != -1) {
      // A full source rectangle fixes the control's size for good.
      int width = source.right - source.left;
      int height = source.bottom - source.top;
      if (fixed_width_ != width && IsValidSize(width)) {
        fixed_width_ = width;
        ArrangeAncestor();
      }
      if (fixed_height_ != height) SetFixedHeight(height);
      return SIZE{fixed_width_, fixed_height_};
    }
  }
  SIZE image_size = {kSizeAuto, kSizeAuto};
  // GetImage loads the image if needed. When that fails, both image sides stay at kSizeAuto and
  // the text is compared with that value.
  if (image && GetImage(*image)) {
    image_size.cx = image->image_cache->width;
    image_size.cy = image->image_cache->height;
  }
  // Cleared before EstimateText, which gets a pointer to the flag and can set it again to have the
  // size worked out anew next time.
  re_estimate_size_ = false;
  SIZE text = EstimateText(available, &re_estimate_size_);
  SIZE size = {fixed_width_, fixed_height_};
  // Only auto sides are replaced. An image of 16 by 16 with a text of 40 by 12 gives 40 by 16.
  if (fixed_width_ == kSizeAuto) size.cx = std::max(image_size.cx, text.cx);
  if (fixed_height_ == kSizeAuto) size.cy = std::max(image_size.cy, text.cy);
  estimated_size_ = size;
  return size;
}

// With arrange off no layout is requested, and the new width is merely noted for the next
// estimate.
void Control::SetFixedWidth(int width, bool arrange) {
  if (!IsValidSize(width) || width == fixed_width_) return;
  fixed_width_ = width;
  if (arrange) {
    ArrangeAncestor();
  } else {
    re_estimate_size_ = true;
  }
}

void Control::SetFixedHeight(int height) {
  if (!IsValidSize(height) || height == fixed_height_) return;
  fixed_height_ = height;
  ArrangeAncestor();
}

void Control::SetMaxWidth(int width) {
  if (width == max_width_) return;
  max_width_ = width;
  // A floating control is arranged by itself; the size of any other concerns its ancestors too.
  if (float_) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void Control::SetMaxHeight(int height) {
  if (height == max_height_) return;
  max_height_ = height;
  if (float_) {
    Arrange();
  } else {
    ArrangeAncestor();
  }
}

void Control::SetBkColor(const std::wstring& color) {
  if (color == bk_color_) return;
  bk_color_ = color;
  Invalidate();
}

void Control::SetStateColor(ControlStateType state, const std::wstring& color) {
  if (state_colors_.GetColor(state) == color) return;
  // Giving a hot colour also switches on the fade into the hot state.
  if (state == kControlStateHot) animation_manager_.SetFadeHot(true);
  state_colors_[state] = color;
  Invalidate();
}

void Control::SetBorderColor(const std::wstring& color) {
  if (color == border_color_) return;
  border_color_ = color;
  Invalidate();
}

void Control::SetBkImage(const std::wstring& image_string) {
  // Must come before the image is replaced, because StopGifPlay looks at the old image's frame
  // count to decide whether a timer has to go.
  StopGifPlay();
  bk_image_.SetImageString(image_string);
  // With an auto side the image can decide the size, so the layout has to run; with both sides
  // fixed a repaint is enough.
  if (fixed_width_ == kSizeAuto || fixed_height_ == kSizeAuto) {
    ArrangeAncestor();
  } else {
    Invalidate();
  }
}

std::wstring Control::GetStateImage(ControlStateType state) {
  return state_images_.GetImageString(kStateImageBk, state);
}

void Control::SetStateImage(ControlStateType state, const std::wstring& image_string) {
  if (state == kControlStateHot) animation_manager_.SetFadeHot(true);
  state_images_.SetImage(kStateImageBk, state, image_string);
  if (fixed_width_ == kSizeAuto || fixed_height_ == kSizeAuto) {
    ArrangeAncestor();
  } else {
    Invalidate();
  }
}

std::wstring Control::GetForeStateImage(ControlStateType state) {
  return state_images_.GetImageString(kStateImageFore, state);
}

void Control::SetForeStateImage(ControlStateType state, const std::wstring& image_string) {
  if (state == kControlStateHot) animation_manager_.SetFadeHot(true);
  state_images_.SetImage(kStateImageFore, state, image_string);
  Invalidate();
}

void Control::SetBorderSize(int size) {
  if (size == border_size_) return;
  border_size_ = size;
  Invalidate();
}

void Control::SetBorderSizes(RECT sizes) {
  border_sizes_ = sizes;
  Invalidate();
}

void Control::SetBorderRound(SIZE round) {
  border_round_ = round;
  Invalidate();
}

void Control::SetRenderOffset(POINT offset) {
  render_offset_ = offset;
  Invalidate();
}

void Control::SetRenderOffsetX(int x) {
  render_offset_.x = x;
  Invalidate();
}

void Control::SetRenderOffsetY(int y) {
  render_offset_.y = y;
  Invalidate();
}

void Control::SetAlpha(int alpha) {
  alpha_ = alpha;
  Invalidate();
}

void Control::SetHotAlpha(int alpha) {
  hot_alpha_ = alpha;
  Invalidate();
}

void Control::SetState(ControlStateType state) {
  state_ = state;
  Invalidate();
}

bool Control::HasHotFade() const {
  return animation_manager_.GetAnimationPlayer(kAnimationHot) != nullptr;
}

// Classes are applied from left to right, so a later one overrides what an earlier one set. The
// window's own class is used only when the global one gives an empty list.
void Control::SetClass(const std::wstring& classes) {
  for (const std::wstring& class_name : StringUtil::Split(classes, L" ")) {
    std::wstring list = GlobalResources::GetClassAttributes(class_name);
    if (list.empty() && window_) list = window_->GetClassAttributeList(class_name);
    ApplyAttributeList(list);
  }
}

// Reads pairs such as width="20" height="30", with exactly one space between them. Parsing stops
// at the first thing that does not fit, and the pairs before it stay applied. A value cannot
// contain a double quote.
void Control::ApplyAttributeList(const std::wstring& list) {
  const wchar_t* p = list.c_str();
  while (*p) {
    std::wstring name;
    while (*p && *p != L'=') name.push_back(*p++);
    if (*p != L'=') return;
    ++p;
    if (*p != L'"') return;
    ++p;
    std::wstring value;
    while (*p && *p != L'"') value.push_back(*p++);
    if (*p != L'"') return;
    ++p;
    SetAttribute(name, value);
    if (*p != L' ') return;
    ++p;
  }
}

// Makes sure that the record holds the picture for its file. A relative path is looked up under
// the resource path and the window's folder. The cached picture is kept while the full path is the
// same, so repeated paints do not fetch it again.
bool Control::GetImage(Image& image) const {
  std::wstring path = image.image_attribute.file;
  if (path.empty()) return false;
  if (::PathIsRelativeW(path.c_str())) {
    std::wstring folder = window_ ? window_->GetWindowResourcePath() : std::wstring();
    path = GlobalResources::GetResourcePath() + folder + path;
  }
  path = StringUtil::NormalizePath(path);
  if (!image.image_cache || image.image_cache->path != path) {
    image.image_cache = GlobalResources::GetImage(path);
  }
  return image.image_cache != nullptr;
}

// Returns false when there is no file or it cannot be loaded. A fade of -1 uses the value from the
// image's own attribute, and any other value replaces it.
bool Control::DrawImage(HDC dc, Image& image, const std::wstring& modifier, int fade) {
  if (image.image_attribute.file.empty()) return false;
  if (!GetImage(image)) {
    // A file that failed once is not tried again.
    image.image_attribute.Init();
    image.ClearCache();
    return false;
  }
  // The record's own attribute, or a copy changed by the modifier for this draw.
  ImageAttribute modified;
  const ImageAttribute* attribute_ptr = &image.image_attribute;
  if (!modifier.empty()) {
    modified = image.image_attribute;
    ImageAttribute::ModifyAttribute(modified, modifier);
    attribute_ptr = &modified;
  }
  const ImageAttribute& attribute = *attribute_ptr;

  RECT dest = rect_;
  // A destination counts only when all four edges are set, and it is relative to the control. With
  // the control at 100, 50, a destination of 2, 2, 18, 18 becomes 102, 52, 118, 68. Otherwise the
  // image fills the control.
  if (attribute.dest.left != -1 && attribute.dest.top != -1 && attribute.dest.right != -1 &&
      attribute.dest.bottom != -1) {
    dest = attribute.dest;
    ::OffsetRect(&dest, rect_.left, rect_.top);
  }
  RECT source = attribute.source;
  if (source.left == -1 || source.top == -1 || source.right == -1 || source.bottom == -1) {
    source = RECT{0, 0, image.image_cache->width, image.image_cache->height};
  }

  // An animated background that is not playing is started instead of drawn. Once the timer runs,
  // StepGifFrame asks for a repaint, and that paint gets past this test because playing is set.
  if (bk_image_.image_cache && bk_image_.image_cache->IsAnimated() && !bk_image_.playing) {
    StepGifFrame();
    return true;
  }
  bool alpha_painting = window_ ? window_->IsAlphaPainting() : true;
  RenderHelper::DrawImage(dc, alpha_painting, paint_rect_, image.GetCurrentHBitmap(),
                          image.image_cache->has_alpha, dest, source, attribute.corner,
                          static_cast<BYTE>(fade == -1 ? attribute.fade : fade),
                          attribute.x_tiled, attribute.y_tiled);
  return true;
}

// Serves both as the start and as the timer's callback. The first call begins at frame 0 and sets
// the timer; later calls move one frame on. With frame delays of 100, 100 and 200 the first timer
// serves two ticks and is then replaced by one of 200.
void Control::StepGifFrame() {
  if (!bk_image_.image_cache || bk_image_.image_cache->GetFrameCount() < 2) {
    bk_image_.playing = false;
    gif_timer_flag_.Cancel();
    return;
  }
  auto step = ToWeakCallback([this]() { StepGifFrame(); });
  if (!bk_image_.playing) {
    bk_image_.current_frame = 0;
    gif_timer_flag_.Cancel();
    int delay = bk_image_.GetCurrentFrameDelay();
    if (delay == 0) return;
    bk_image_.playing = true;
    TimerManager::GetInstance()->AddTimer(gif_timer_flag_.GetWeakFlag(), step, delay, -1);
    Invalidate();
    return;
  }
  // The delay of the frame being left must be read before moving on, since the running timer was
  // set for it.
  int current_delay = bk_image_.GetCurrentFrameDelay();
  bk_image_.IncrementCurrentFrame();
  int next_delay = bk_image_.GetCurrentFrameDelay();
  // A delay of 0 on either side ends the animation, and the frame just reached stays.
  if (current_delay == 0 || next_delay == 0) {
    bk_image_.playing = false;
    gif_timer_flag_.Cancel();
  } else if (next_delay != current_delay) {
    gif_timer_flag_.Cancel();
    TimerManager::GetInstance()->AddTimer(gif_timer_flag_.GetWeakFlag(), step, next_delay, -1);
  }
  Invalidate();
}

// The frame number is left alone; the next start goes back to frame 0. Images with a single frame
// have no timer to stop.
void Control::StopGifPlay() {
  if (bk_image_.image_cache && bk_image_.image_cache->GetFrameCount() > 1) {
    bk_image_.playing = false;
    gif_timer_flag_.Cancel();
  }
}

// Draws the control, with a box's children, through its clip, render offset and transparency. An
// alpha of 0 draws nothing, 255 or more paints straight to the target, and values between go
// through a bitmap.
void Control::PaintWithAlpha(HDC dc, const RECT& update_rect) {
  RECT overlap;
  if (alpha_ == 0 || !::IntersectRect(&overlap, &update_rect, &rect_)) return;
  const bool round = border_round_.cx > 0 || border_round_.cy > 0;
  RenderClip clip;
  clip.GenerateClip(dc, true, rect_);
  RenderClip round_clip;
  if (round) round_clip.GenerateRoundClip(dc, border_round_.cx, border_round_.cy, true, rect_);

  if (alpha_ >= 255) {
    // Raising the window origin moves the drawing left and up: with a render offset of 10, a point
    // at 50 appears at 40. The old origin is put back for the controls painted next.
    POINT old_origin;
    ::GetWindowOrgEx(dc, &old_origin);
    ::SetWindowOrgEx(dc, old_origin.x + render_offset_.x, old_origin.y + render_offset_.y,
                     nullptr);
    Paint(dc, update_rect);
    ::SetWindowOrgEx(dc, old_origin.x, old_origin.y, nullptr);
  } else {
    const int width = rect_.right - rect_.left;
    const int height = rect_.bottom - rect_.top;
    HBITMAP bitmap = RenderHelper::CreateDib32(dc, width, height, nullptr);
    // Without a bitmap nothing is drawn this time, but the clips below are still restored.
    if (bitmap) {
      ScopedMemoryDC scoped_dc;
      HDC memory_dc = scoped_dc.Get();
      scoped_dc.Select(bitmap);
      {
        // These clips belong to the inner block, so they end before the bitmap is blended.
        RenderClip memory_clip;
        RECT whole = {0, 0, width, height};
        memory_clip.GenerateClip(memory_dc, true, whole);
        RenderClip memory_round;
        if (round) {
          memory_round.GenerateRoundClip(memory_dc, border_round_.cx, border_round_.cy, true,
                                         whole);
        }
        // The old value is kept and put back because translucent controls can be nested, and the
        // outer one is still painting into its own bitmap.
        bool old_alpha_painting = window_ ? window_->IsAlphaPainting() : false;
        if (window_) window_->SetAlphaPainting(true);
        ::SetWindowOrgEx(memory_dc, render_offset_.x + rect_.left,
                         render_offset_.y + rect_.top, nullptr);
        // The origin was moved so that the control's top left corner, say 100, 50, lands on pixel
        // 0, 0 of the bitmap when there is no render offset. The whole rect_ is painted rather
        // than the dirty part, since the whole bitmap is blended afterwards.
        Paint(memory_dc, rect_);
        ::SetWindowOrgEx(memory_dc, 0, 0, nullptr);
        if (window_) window_->SetAlphaPainting(old_alpha_painting);
      }
      // The control's alpha is multiplied with the alpha of each pixel, so 128 makes an opaque
      // pixel about half transparent.
      BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha_), AC_SRC_ALPHA};
      ::AlphaBlend(dc, rect_.left, rect_.top, width, height, memory_dc, 0, 0, width, height,
                   blend);
    }
    RenderHelper::DeleteDib32(bitmap);
  }
  // Clips are restored in the reverse order of their creation.
  if (round) round_clip.RestoreClip();
  clip.RestoreClip();
}

void Control::Paint(HDC dc, const RECT& update_rect) {
  // paint_rect_ is the dirty part of this control, and the steps below read it, so it has to be
  // set first. Their order is the stacking order: each layer covers the ones before it.
  if (!::IntersectRect(&paint_rect_, &update_rect, &rect_)) return;
  PaintBkColor(dc);
  PaintBkImage(dc);
  PaintStatusColor(dc);
  PaintStatusImage(dc);
  PaintText(dc);
  PaintBorder(dc);
}

void Control::PaintBkColor(HDC dc) {
  if (bk_color_.empty()) return;
  DWORD color = GlobalResources::GetTextColorValue(bk_color_);
  // A colour value of 0 is treated as no colour, and nothing is filled.
  if (color == 0) return;
  // An opaque colour needs only the dirty part; a translucent one is filled
  // whole so the clip decides what shows.
  RenderHelper::FillColor(dc, (color >> 24) == 255 ? paint_rect_ : rect_, color, 255);
}

void Control::PaintBkImage(HDC dc) { DrawImage(dc, bk_image_); }

void Control::PaintStatusColor(HDC dc) { state_colors_.PaintStatusColor(dc, paint_rect_, state_); }

void Control::PaintStatusImage(HDC dc) {
  // The foreground image is drawn second so that it lies over the state's background image.
  state_images_.PaintStatusImage(dc, kStateImageBk, state_);
  state_images_.PaintStatusImage(dc, kStateImageFore, state_);
}

void Control::PaintBorder(HDC dc) {
  if (border_color_.empty()) return;
  DWORD color = GlobalResources::GetTextColorValue(border_color_);
  if (color == 0) return;
  const RECT& rc = rect_;
  if (border_sizes_.left <= 0 && border_sizes_.top <= 0 && border_sizes_.right <= 0 &&
      border_sizes_.bottom <= 0) {
    int w = border_size_;
    if (w <= 0) return;
    // The line runs along the middle of the border, so it is moved inward by half its width. For a
    // width of 3 on a control from 0 to 100, the lines lie at 1 and 98 and cover 0 to 2 and 97 to
    // 99.
    RECT outline = {rc.left + w / 2, rc.top + w / 2, rc.right - w / 2 - (w % 2),
                    rc.bottom - w / 2 - (w % 2)};
    RenderHelper::DrawRect(dc, outline, w, color);
    return;
  }
  // Each edge has its own width, and one of 0 or less is not drawn.
  if (int s = border_sizes_.left; s > 0) {
    int x = rc.left + s / 2;
    RenderHelper::DrawLine(dc, RECT{x, rc.top, x, rc.bottom - (s == 1 ? 1 : 0)}, s, color);
  }
  if (int s = border_sizes_.top; s > 0) {
    int y = rc.top + s / 2;
    RenderHelper::DrawLine(dc, RECT{rc.left, y, rc.right - (s == 1 ? 1 : 0), y}, s, color);
  }
  if (int s = border_sizes_.right; s > 0) {
    // Rounded up, unlike the left edge, because rc.right is already outside the control. With a
    // right edge at 100, widths 1 and 2 both put the line at 99, and width 3 puts it at 98.
    int x = rc.right - (s + 1) / 2;
    RenderHelper::DrawLine(dc, RECT{x, rc.top, x, rc.bottom - (s == 1 ? 1 : 0)}, s, color);
  }
  if (int s = border_sizes_.bottom; s > 0) {
    int y = rc.bottom - (s + 1) / 2;
    RenderHelper::DrawLine(dc, RECT{rc.left, y, rc.right - (s == 1 ? 1 : 0), y}, s, color);
  }
}

void Control::LoadBkImageAsync() {
  if (bk_load_pending_) return;
  if (bk_image_.image_attribute.file.empty()) return;
  // No worker thread of the program decodes images, so the image is decoded
  // here, on the UI thread, and is ready when the control is painted.
  GetImage(bk_image_);
}

// Drops the decoded picture but keeps the file name, so GetImage can fetch it again for a later
// paint.
void Control::UnloadBkImage() {
  bk_load_flag_.Cancel();
  bk_load_pending_ = false;
  bk_image_.ClearCache();
  gif_timer_flag_.Cancel();
}

// Builds the event and dispatches it before returning. A handler may delete the control, so
// nothing may use a member after the dispatch. Without a window the mouse point keeps its initial
// value.
void Control::SendEvent(EventType type, WPARAM wparam, LPARAM lparam, wchar_t key) {
  EventArgs event;
  event.type = type;
  event.sender = this;
  event.tick_count = ::GetTickCount();
  if (window_) event.mouse_point = window_->GetLastMousePos();
  event.key_char = key;
  event.key_state = GetKeyStateFlags();
  event.wparam = wparam;
  event.lparam = lparam;
  DispatchEvent(event);
}

void Control::AttachEvent(EventType type, const EventCallback& callback) {
  // Handlers add up and run in the order they were attached.
  code_events_[type].push_back(callback);
}

void Control::AttachXmlEvent(EventType type, const EventCallback& callback) {
  xml_events_[type].push_back(callback);
}

// Removes all code handlers of that type at once; those attached from XML stay.
void Control::DetachEvent(EventType type) { code_events_.erase(type); }

// A receiver that begins with a dot and a slash or backslash is looked up from this control, and
// any other name in the whole window. The result is true even when nothing is found, so when it is
// used as a handler's answer the later handlers still run.
bool Control::ApplyReceiverAttributes(const std::wstring& receiver,
                                      const std::wstring& attribute_list, EventArgs* event) {
  if (!window_) return true;
  Control* target = nullptr;
  if (receiver.size() >= 2 && receiver[0] == L'.' && (receiver[1] == L'\\' || receiver[1] == L'/')) {
    target = window_->FindSubControl(this, receiver.substr(2));
  } else {
    target = window_->FindControl(receiver);
  }
  if (target) target->ApplyAttributeList(attribute_list);
  return true;
}

}  // namespace ui
