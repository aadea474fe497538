/*
 * Turns mouse drags inside the clip rectangle into drawing units and paints them over the captured
 * picture. A press creates the current unit, moves stretch it, and the release puts it on the
 * finished list, except for the text tool, whose drag only marks out an edit box that CommitText
 * later turns into a unit. Undo and redo move units between two lists. Painting replays the
 * finished list once and keeps the result in a cached bitmap, so code that changes that list must
 * drop the caches first.
 */
#include "capture/capture_edit.h"

#include <gdiplus.h>

#include <algorithm>
#include <memory>

#include "base/log/log.h"
#include "capture/capture_text_edit.h"
#include "capture/color_palette.h"
#include "capture/image_filters.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"

namespace {

const COLORREF kDefaultColor = RGB(230, 0, 19);

// FromFile hands back an object even for a missing file, so its status is checked as well as the
// pointer. Windows lets an icon handle serve as a cursor, with the hot spot at its centre. The
// caller owns the handle and frees it with DestroyIcon.
HCURSOR LoadCursorImage(const std::wstring& file) {
  const std::wstring path = ui::GlobalResources::GetResourcePath() + L"capture_image\\" + file;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(path.c_str()));
  HICON icon = nullptr;
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetHICON(&icon) != Gdiplus::Ok)
    return nullptr;
  return static_cast<HCURSOR>(icon);
}

}  // namespace

CCaptureEdit::CCaptureEdit() = default;

CCaptureEdit::~CCaptureEdit() {
  Clear();
  ReleaseGaussBlurMemory();
  for (HCURSOR& cursor : filter_cursors_) {
    if (cursor)
      ::DestroyIcon(cursor);
  }
}

void CCaptureEdit::Paint(HDC dc, const RECT& update_rect) {
  ui::Control::Paint(dc, update_rect);
  DrawUnits(dc);
}

bool CCaptureEdit::InClip(POINT point) const { return ::PtInRect(&clip_, point) != FALSE; }

// A clamped point may lie on the right or bottom edge, which PtInRect counts as outside. With
// clip_.right at 100, x = 150 becomes 100, and InClip is still false for it.
POINT CCaptureEdit::ClampToClip(POINT point) const {
  if (InClip(point))
    return point;
  return POINT{std::min(std::max(point.x, clip_.left), clip_.right),
               std::min(std::max(point.y, clip_.top), clip_.bottom)};
}

// Returns 1 only when a unit was started. An open text box blocks new drawing until it is
// committed or discarded.
int CCaptureEdit::OnLButtonDown(POINT point, const RECT& toolbar) {
  if (!InClip(point) || text_edit_)
    return 0;
  if (::PtInRect(&toolbar, point)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return 0;
  }
  if (!CreateDrawUnit(point))
    return 0;
  drawing_ = true;
  return 1;
}

// While a drag is on, the toolbar is ignored, so a stroke can pass beneath it without breaking
// off.
void CCaptureEdit::OnMouseMove(POINT point, const RECT& toolbar) {
  if (drawing_) {
    DragTo(point);
  } else if (::PtInRect(&toolbar, point)) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  UpdateCursor(point);
}

bool CCaptureEdit::CreateDrawUnit(POINT point) {
  current_.reset();
  const int strength = palette_ ? palette_->GetStrength() : 1;
  std::unique_ptr<DrawUnit> unit;
  switch (tool_) {
    case kToolRectangle: unit.reset(new DrawUnitRectangle(point.x, point.y, clip_)); break;
    case kToolEllipse: unit.reset(new DrawUnitEllipse(point.x, point.y, clip_)); break;
    case kToolLine: unit.reset(new DrawUnitLine(point.x, point.y, clip_)); break;
    case kToolArrow: unit.reset(new DrawUnitArrow(point.x, point.y, clip_)); break;
    case kToolText: {
      auto* text = new DrawUnitText(point.x, point.y, clip_);
      text->text_color_ = palette_ ? palette_->GetColor() : kDefaultColor;
      unit.reset(text);
      break;
    }
    case kToolBrush: unit.reset(new DrawUnitBrush(point.x, point.y, clip_)); break;
    case kToolMosaic:
    case kToolBlur: {
      auto* stroke = new DrawUnitBrush(point.x, point.y, clip_);
      // A mosaic or blur stroke is a brush unit with a filter kind. It is drawn with the filtered
      // picture that DrawWithPen hands to it.
      stroke->filter_kind_ = tool_ == kToolMosaic ? kFilterMosaic : kFilterBlur;
      stroke->filter_strength_ = strength;
      unit.reset(stroke);
      break;
    }
    default: break;
  }
  if (!unit) {
    VLOG_ERR(L"No draw unit for tool {0}") << static_cast<int64_t>(tool_);
    return false;
  }
  if (palette_) {
    unit->color_ = palette_->GetColor();
    // Filter strokes are at least 10 wide and other units at least 1, whatever the palette says.
    unit->pen_width_ = unit->filter_strength_ > 0 ? std::max(10, palette_->GetFilterWidth())
                                                  : std::max(1, palette_->GetPenWidth());
  }
  current_ = std::move(unit);
  return true;
}

void CCaptureEdit::DragTo(POINT point) {
  point = ClampToClip(point);
  if (current_)
    current_->SetEndPoint(point.x, point.y);
  Invalidate();
}

void CCaptureEdit::OnLButtonUp(POINT point) {
  // The caches may hold the unfinished stroke, so the next paint rebuilds the picture from the
  // finished list.
  DropCaches();
  point = ClampToClip(point);
  if (current_)
    current_->SetEndPoint(point.x, point.y);
  if (tool_ == kToolText) {
    if (current_) {
      const RECT box = {std::min(current_->start_x_, current_->end_x_), std::min(current_->start_y_, current_->end_y_),
                        std::max(current_->start_x_, current_->end_x_), std::max(current_->start_y_, current_->end_y_)};
      ui::Box* parent = GetParent();
      // A click or tiny drag opens no text box: both sides must exceed 5, so 6 by 6 passes and 5
      // by 40 does not.
      if (box.right - box.left > 5 && box.bottom - box.top > 5 && parent) {
        auto* edit = new CCaptureTextEdit(box);
        edit->SetFixedWidth(box.right - box.left);
        edit->SetFixedHeight(box.bottom - box.top);
        edit->SetFloat(true);
        edit->SetAttribute(L"multiline", L"true");
        edit->SetAttribute(L"returnmsgwantctrl", L"true");
        edit->SetAttribute(L"align", L"left");
        edit->SetFont(kTextFont);
        const RECT parent_pos = parent->GetPos();
        // The box is in the same coordinates as the parent's position, while a margin counts from
        // the parent's corner, hence the subtraction.
        edit->SetMargin(RECT{box.left - parent_pos.left, box.top - parent_pos.top, 0, 0});
        edit->SetFadeVisible(true);
        parent->Add(edit);
        text_edit_ = edit;
        edit->SetFocus();
      }
    }
    // The dragged frame is thrown away; the text enters the finished list only through CommitText.
    current_.reset();
  } else if (current_) {
    finished_.push_back(std::move(current_));
    redo_.clear();
  }
  drawing_ = false;
  Invalidate();
}

void CCaptureEdit::CommitText() {
  if (!text_edit_)
    return;
  const RECT box = text_edit_->GetRect();
  auto* text = new DrawUnitText(box.left, box.top, clip_);
  text->SetEndPoint(box.right, box.bottom);
  text->mode_ = DrawUnitText::kText;
  text->text_color_ = palette_ ? palette_->GetColor() : kDefaultColor;
  text->color_ = text->text_color_;
  text->text_ = text_edit_->GetText();
  DropCaches();
  finished_.emplace_back(text);
  redo_.clear();
  current_.reset();
  drawing_ = false;
  Invalidate();
  CCaptureTextEdit* edit = text_edit_;
  // The member is cleared before the removal, so a call back into CommitText while the edit is
  // being removed returns at once.
  text_edit_ = nullptr;
  if (ui::Box* parent = edit->GetParent())
    parent->Remove(edit);
  SetFocus();
}

void CCaptureEdit::DiscardText() {
  CCaptureTextEdit* edit = text_edit_;
  text_edit_ = nullptr;
  if (edit && edit->GetParent())
    edit->GetParent()->Remove(edit);
}

void CCaptureEdit::Undo() {
  if (finished_.empty())
    return;
  // The composed bitmap still shows the unit being taken back, so it has to go.
  DropCaches();
  redo_.push_back(std::move(finished_.back()));
  finished_.pop_back();
  Invalidate();
}

void CCaptureEdit::Redo() {
  if (redo_.empty())
    return;
  DropCaches();
  finished_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  Invalidate();
}

// Also resets the tool, so a new one must be chosen before drawing again. An open text box is left
// alone; DiscardText removes that.
void CCaptureEdit::Clear() {
  finished_.clear();
  redo_.clear();
  current_.reset();
  drawing_ = false;
  tool_ = kToolNone;
  DropCaches();
}

void CCaptureEdit::DropCaches() {
  FreeBitmap(composed_);
  FreeBitmap(filtered_);
}

void CCaptureEdit::FreeBitmap(HBITMAP& bitmap) {
  if (bitmap)
    ::DeleteObject(bitmap);
  bitmap = nullptr;
}

void CCaptureEdit::DrawWithPen(HDC dc, DrawUnit* unit, bool incremental) {
  HPEN pen = ::CreatePen(PS_SOLID, unit->pen_width_, unit->color_);
  HGDIOBJ old = ::SelectObject(dc, pen);
  unit->Draw(dc, filtered_, incremental);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// Makes the filtered copy of what dc shows so far, and returns true only if it took a new one.
// Strokes in a row with equal kind and strength share a copy, so overlaps are not filtered twice.
// A plain unit in between resets the recorded kind: mosaic, line, mosaic takes two copies, and the
// second includes the line.
bool CCaptureEdit::PrepareFilter(HDC dc, const DrawUnit* unit) {
  if (filtered_ && unit->filter_strength_ == filtered_strength_ && unit->filter_kind_ == filtered_kind_)
    return false;
  filtered_strength_ = unit->filter_strength_;
  filtered_kind_ = unit->filter_kind_;
  if (unit->filter_kind_ == kFilterNone)
    return false;
  FreeBitmap(filtered_);
  filtered_ = SnapshotToBitmap(dc, unit->filter_kind_, unit->filter_strength_);
  return true;
}

void CCaptureEdit::DrawUnits(HDC dc) {
  if (composed_) {
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, composed_);
    ::BitBlt(dc, clip_.left, clip_.top, clip_.right - clip_.left + 1, clip_.bottom - clip_.top + 1, memory,
             clip_.left, clip_.top, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  } else {
    // Order matters here: each filter copy is taken from the units already drawn below it.
    for (auto& unit : finished_) {
      PrepareFilter(dc, unit.get());
      DrawWithPen(dc, unit.get(), false);
    }
    if (!finished_.empty())
      composed_ = SnapshotToBitmap(dc, kFilterNone, 0);
  }
  if (current_) {
    const bool refreshed = PrepareFilter(dc, current_.get());
    // After a fresh filter copy the unit is drawn in full; otherwise it may add just its new part.
    DrawWithPen(dc, current_.get(), !refreshed);
    // Folding the pixels drawn so far into the composed bitmap lets the next paint start from
    // them.
    if (current_->drew_) {
      FreeBitmap(composed_);
      composed_ = SnapshotToBitmap(dc, kFilterNone, 0);
    }
  }
}

// The copy starts at 0,0 rather than at the clip's corner, so positions in the bitmap equal those
// in dc. A clip ending at 799,599 gives 800 by 600 pixels, or 1,920,000 bytes. The caller owns the
// bitmap, which is null on failure.
HBITMAP CCaptureEdit::SnapshotToBitmap(HDC dc, int kind, int strength) {
  const int width = clip_.right + 1;
  const int height = clip_.bottom + 1;
  if (width <= 0 || height <= 0)
    return nullptr;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
  uint8_t* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  if (!bitmap)
    return nullptr;
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY | CAPTUREBLT);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::GdiFlush();
  // The filters write to the pixels directly, which is why GdiFlush must first complete the queued
  // blit. Strength 0 leaves a plain copy.
  if (strength > 0) {
    if (kind == kFilterMosaic) {
      Mosaic(width, height, clip_.left, clip_.top, clip_.right, clip_.bottom, bits, 3 * strength, 3 * strength,
             strength >= 10);
    } else if (kind == kFilterBlur) {
      static const bool vectorised = GetCpuLevel() >= 2;
      // Blurs in place: source and destination are the same pixels.
      GaussBlur(width, height, width * 4, static_cast<float>(strength), bits, bits, vectorised);
    }
  }
  return bitmap;
}

void CCaptureEdit::UpdateCursor(POINT point) {
  const wchar_t* system_cursor = IDC_CROSS;
  if (!InClip(point)) {
    system_cursor = IDC_ARROW;
  } else if (tool_ == kToolText && text_edit_) {
    const RECT box = text_edit_->GetRect();
    if (::PtInRect(&box, point))
      system_cursor = IDC_IBEAM;
  } else if (tool_ == kToolMosaic || tool_ == kToolBlur) {
    const int width = palette_ ? palette_->GetFilterWidth() : 10;
    // Widths up to 10 use the small cursor, exactly 30 the big one, and others, such as 20, the
    // middle one.
    const int index = width <= 10 ? 2 : (width == 30 ? 0 : 1);
    static const wchar_t* const kFiles[3] = {L"blur_cur_big.png", L"blur_cur_mid.png", L"blur_cur_small.png"};
    // Loaded on first use and kept until the destructor. If loading fails, the cross is shown and
    // the next move tries again.
    if (!filter_cursors_[index])
      filter_cursors_[index] = LoadCursorImage(kFiles[index]);
    if (filter_cursors_[index]) {
      ::SetCursor(filter_cursors_[index]);
      return;
    }
  }
  ::SetCursor(::LoadCursorW(nullptr, system_cursor));
}
