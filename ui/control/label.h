/*
 * Adds measured and painted text to a control or box base. Attributes and setters fill in the
 * text, font, padding, colours and style bits, then ask for a new layout or just a repaint. During
 * layout EstimateText measures the text through a DC, and PaintText later draws it inside the
 * padding with the colour of the current state. Both read the text through the virtual GetText and
 * bring the single-line bit into line with single_line_ first, so measuring and drawing agree.
 */
#ifndef UI_CONTROL_LABEL_H_
#define UI_CONTROL_LABEL_H_

#include <windows.h>

#include <cwchar>
#include <string>
#include <type_traits>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/render/render_helper.h"
#include "ui/utils/attribute_parse.h"
#include "ui/utils/multi_lang_support.h"
#include "ui/utils/string_util.h"

namespace ui {

// Text style bits (the DrawText flag values the renderer reads).
const UINT kTextStyleCenter = DT_CENTER;
const UINT kTextStyleRight = DT_RIGHT;
const UINT kTextStyleVCenter = DT_VCENTER;
const UINT kTextStyleBottom = DT_BOTTOM;
const UINT kTextStyleSingleLine = DT_SINGLELINE;
const UINT kTextStyleNoClip = DT_NOCLIP;
const UINT kTextStyleEndEllipsis = DT_END_ELLIPSIS;

namespace label_detail {

// Runs |measure| with the window's paint DC, or the screen's when the
// control has no window yet.
template <typename Measure>
RECT WithMeasureDC(Window* window, Measure measure) {
  HDC dc = window ? window->GetPaintDC() : nullptr;
  if (dc) return measure(dc);
  // A screen DC taken here must be released here; the window's paint DC stays with the window.
  HDC screen = ::GetDC(nullptr);
  RECT rc = measure(screen);
  ::ReleaseDC(nullptr, screen);
  return rc;
}

}  // namespace label_detail

// Gives its base (a Control or a Box) a text with font, per-state colours,
// padding and alignment.
template <typename Base>
class LabelTemplate : public Base {
 public:
  LabelTemplate() {
    // A plain control sizes itself to its text by default; a box keeps the size settings of its
    // base.
    if (!std::is_base_of<Box, Base>::value) {
      this->fixed_width_ = kSizeAuto;
      this->fixed_height_ = kSizeAuto;
    }
    text_colors_.SetControl(this);
    text_colors_[kControlStateNormal] = L"textdefaultcolor";
    text_colors_[kControlStateDisabled] = L"textdefaultdisablecolor";
  }

  void SetAttribute(const std::wstring& name, const std::wstring& value) override {
    if (name == L"align") {
      SetAlignWords(value);
    } else if (name == L"endellipsis") {
      if (value == L"true") {
        text_style_ |= kTextStyleEndEllipsis;
      } else {
        text_style_ &= ~kTextStyleEndEllipsis;
      }
    } else if (name == L"linelimit") {
      bool limit = value == L"true";
      if (limit != line_limit_) {
        line_limit_ = limit;
        this->Invalidate();
      }
    } else if (name == L"text") {
      SetText(value);
    } else if (name == L"textid") {
      SetTextId(value);
    } else if (name == L"font") {
      SetFont(static_cast<int>(wcstol(value.c_str(), nullptr, 10)));
    } else if (name == L"normaltextcolor") {
      text_colors_[kControlStateNormal] = value;
      this->Invalidate();
    } else if (name == L"hottextcolor") {
      // Goes through the setter because a hot colour also switches on the fade that PaintText
      // blends with.
      SetStateTextColor(kControlStateHot, value);
    } else if (name == L"pushedtextcolor") {
      text_colors_[kControlStatePushed] = value;
      this->Invalidate();
    } else if (name == L"disabledtextcolor") {
      text_colors_[kControlStateDisabled] = value;
      this->Invalidate();
    } else if (name == L"textpadding") {
      SetTextPadding(ParseRectAttribute(value));
    } else if (name == L"singleline") {
      bool single = value == L"true";
      if (single != single_line_) {
        single_line_ = single;
        this->Invalidate();
      }
    } else {
      Base::SetAttribute(name, value);
    }
  }

  // Returns the size the text asks for, padding included, or 0 by 0 for empty text. With both
  // dimensions fixed nothing is filled in, and with just the height fixed cy stays 0.
  SIZE EstimateText(SIZE available, bool* re_estimate) override {
    RefreshSingleLineBit();
    SIZE result = {0, 0};
    std::wstring text = GetText();
    if (text.empty()) return result;
    const int fixed_width = this->GetFixedWidth();
    const int fixed_height = this->GetFixedHeight();
    // A negative fixed width is not a pixel count, so the first measurement then gets a limit of
    // 0.
    int limit = fixed_width < 0 ? 0 : fixed_width;
    RECT measured = Measure(text, limit);
    const int padding_x = text_padding_.left + text_padding_.right;
    const int padding_y = text_padding_.top + text_padding_.bottom;
    if (fixed_width == kSizeAuto) result.cx = padding_x + (measured.right - measured.left);
    if (fixed_height == kSizeAuto) {
      int w = measured.right - measured.left;
      int h = measured.bottom - measured.top;
      if (!single_line_ && fixed_width == kSizeAuto && this->GetMaxWidth() == kSizeStretch) {
        // The height depends on the width offered: ask again at every layout.
        if (re_estimate) *re_estimate = true;
        // With 110 offered and 5 of padding on each side, 100 is free. Text 180 wide is measured
        // again at 100, and the result is 110 wide with the height of the wrapped lines plus the
        // vertical padding.
        int free_width = available.cx - padding_x;
        if (w > free_width) {
          RECT again = Measure(text, free_width);
          w = free_width;
          h = again.bottom - again.top;
        }
      }
      result = SIZE{padding_x + w, padding_y + h};
    }
    return result;
  }

  void PaintText(HDC dc) override {
    std::wstring text = GetText();
    if (text.empty()) return;
    RECT rc = TextRect();
    ControlStateType state = this->state_;
    // Missing colours fall back step by step: pushed to hot, hot to normal, disabled to normal.
    // The order of the tests matters, since a pushed label with neither a pushed nor a hot colour
    // must pass through both to reach normal.
    if (state == kControlStatePushed && GetStateTextColor(kControlStatePushed).empty()) {
      state = kControlStateHot;
    }
    if (state == kControlStateHot && GetStateTextColor(kControlStateHot).empty()) {
      state = kControlStateNormal;
    }
    if (state == kControlStateDisabled && GetStateTextColor(kControlStateDisabled).empty()) {
      state = kControlStateNormal;
    }
    RefreshSingleLineBit();
    std::wstring hot_color = GetStateTextColor(kControlStateHot);
    // The fade draws the normal colour opaque and lays the hot colour over it. With hot_alpha_ at
    // 0 just the normal text shows; at 128 the hot text covers about half. Pushed and disabled
    // states that kept their own colour skip this.
    if (this->HasHotFade() && (state == kControlStateNormal || state == kControlStateHot) &&
        !hot_color.empty()) {
      std::wstring normal_color = GetStateTextColor(kControlStateNormal);
      if (!normal_color.empty()) DrawTextInColor(dc, rc, text, normal_color, 255);
      if (this->hot_alpha_ >= 1) {
        DrawTextInColor(dc, rc, text, hot_color, static_cast<BYTE>(this->hot_alpha_));
      }
      return;
    }
    DrawTextInColor(dc, rc, text, GetStateTextColor(state), 255);
  }

  virtual std::wstring GetText() const {
    // Literal text wins over the language string, so clearing it with SetText brings back the
    // string for text_id_.
    if (!text_.empty()) return text_;
    return MutiLanSupport::GetInstance()->GetStringById(text_id_);
  }
  virtual std::string GetUTF8Text() const {
    std::string utf8;
    StringUtil::UTF16ToUTF8(GetText(), utf8);
    return utf8;
  }
  virtual void SetText(const std::wstring& text) {
    if (text == text_) return;
    text_ = text;
    ArrangeOrInvalidate();
  }
  virtual void SetUTF8Text(const std::string& text) {
    std::wstring wide;
    StringUtil::UTF8ToUTF16(text.c_str(), wide);
    // Goes through the virtual SetText, so an override also sees UTF-8 input.
    SetText(wide);
  }
  virtual void SetTextId(const std::wstring& id) {
    if (id == text_id_) return;
    text_id_ = id;
    ArrangeOrInvalidate();
  }
  virtual void SetUTF8TextId(const std::string& id) {
    std::wstring wide;
    StringUtil::UTF8ToUTF16(id.c_str(), wide);
    SetTextId(wide);
  }

  std::wstring GetStateTextColor(ControlStateType state) const {
    return text_colors_.GetColor(state);
  }
  void SetStateTextColor(ControlStateType state, const std::wstring& color) {
    if (state == kControlStateHot) this->animation_manager_.SetFadeHot(true);
    text_colors_[state] = color;
    this->Invalidate();
  }
  RECT GetTextPadding() const { return text_padding_; }
  void SetTextPadding(RECT padding) {
    text_padding_ = padding;
    ArrangeOrInvalidate();
  }
  int GetFont() const { return font_; }
  void SetFont(int index) {
    font_ = index;
    this->Invalidate();
  }
  UINT GetTextStyle() const { return text_style_; }
  void SetTextStyle(UINT style) {
    text_style_ = style;
    this->Invalidate();
  }
  bool IsSingleLine() const { return single_line_; }
  void SetSingleLine(bool single) {
    if (single == single_line_) return;
    single_line_ = single;
    this->Invalidate();
  }
  bool IsLineLimit() const { return line_limit_; }
  void SetLineLimit(bool limit) {
    if (limit == line_limit_) return;
    line_limit_ = limit;
    this->Invalidate();
  }

 protected:
  // Applies the words of "align" in their fixed order; a word is found by
  // substring search, so "vcenter" also counts as "center".
  void SetAlignWords(const std::wstring& value) {
    // The blocks run in this order whatever the order of the words, and a later one overrides an
    // earlier: "right center" and "center right" both end right-aligned.
    if (value.find(L"left") != std::wstring::npos) {
      text_style_ &= ~(kTextStyleCenter | kTextStyleRight | kTextStyleVCenter |
                       kTextStyleSingleLine);
    }
    if (value.find(L"center") != std::wstring::npos) {
      text_style_ &= ~kTextStyleRight;
      text_style_ |= kTextStyleCenter;
    }
    if (value.find(L"right") != std::wstring::npos) {
      text_style_ &= ~(kTextStyleCenter | kTextStyleVCenter | kTextStyleSingleLine);
      text_style_ |= kTextStyleRight;
    }
    if (value.find(L"top") != std::wstring::npos) {
      text_style_ &= ~(kTextStyleVCenter | kTextStyleBottom);
      text_style_ |= kTextStyleSingleLine;
    }
    // Vertical centring, like bottom alignment below, sets the single-line bit because DrawText
    // honours it just for single-line text.
    if (value.find(L"vcenter") != std::wstring::npos) {
      text_style_ &= ~kTextStyleBottom;
      text_style_ |= kTextStyleCenter | kTextStyleVCenter | kTextStyleSingleLine;
    }
    if (value.find(L"bottom") != std::wstring::npos) {
      text_style_ &= ~kTextStyleVCenter;
      text_style_ |= kTextStyleBottom | kTextStyleSingleLine;
    }
  }

  // single_line_ has the last word over the style bit. SetAlignWords and SetTextStyle may change
  // the bit, but the next EstimateText or PaintText sets it from the flag again, so the line mode
  // is changed through SetSingleLine.
  void RefreshSingleLineBit() {
    if (single_line_) {
      text_style_ |= kTextStyleSingleLine;
    } else {
      text_style_ &= ~kTextStyleSingleLine;
    }
  }

  // The area left for text inside the padding: a control at 10,10,110,40 with padding 5,2,5,2
  // gives 15,12,105,38.
  RECT TextRect() const {
    RECT rc = this->rect_;
    rc.left += text_padding_.left;
    rc.top += text_padding_.top;
    rc.right -= text_padding_.right;
    rc.bottom -= text_padding_.bottom;
    return rc;
  }

  void DrawTextInColor(HDC dc, const RECT& rc, const std::wstring& text,
                       const std::wstring& color, BYTE alpha) {
    RenderHelper::DrawText(dc, rc, text, GlobalResources::GetTextColorValue(color), font_,
                           text_style_, alpha, line_limit_);
  }

  // Uses the current font and style bits, so the caller must refresh the single-line bit first.
  RECT Measure(const std::wstring& text, int width_limit) {
    const int font = font_;
    const UINT style = text_style_;
    return label_detail::WithMeasureDC(this->window_, [&](HDC dc) {
      return RenderHelper::MeasureText(dc, text, font, style, width_limit);
    });
  }

  // New content can alter the control's size only when a dimension is automatic; then the ancestor
  // is arranged again, otherwise a repaint is enough.
  void ArrangeOrInvalidate() {
    if (this->GetFixedWidth() == kSizeAuto || this->GetFixedHeight() == kSizeAuto) {
      this->ArrangeAncestor();
    } else {
      this->Invalidate();
    }
  }

  int font_ = 1;
  UINT text_style_ = kTextStyleEndEllipsis | kTextStyleNoClip | kTextStyleSingleLine;
  // Decides the single-line bit in text_style_.
  bool single_line_ = true;
  bool line_limit_ = false;
  RECT text_padding_ = {0, 0, 0, 0};
  std::wstring text_;
  std::wstring text_id_;
  // Colour names by state; an empty one makes PaintText fall back to another state.
  StateColorMap text_colors_;
};

typedef LabelTemplate<Control> Label;
typedef LabelTemplate<Box> LabelBox;

}  // namespace ui

#endif  // UI_CONTROL_LABEL_H_
