// Editing behaviour of the rich edit under the windowless text services.
#include <string>

#include "ui/control/scroll_bar.h"
#include "ui/richedit/clipboard_text.h"
#include "ui/richedit/text_host.h"
#include "ui/test/richedit_fixture.h"

namespace ui_test {
namespace {

// Adds nothing to the fixture. The separate name gives these tests their own suite, and gtest
// builds a new fixture object for each test, so form_ and hwnd_ start out null every time.
class RichEditControlTest : public RichEditFixture {};

TEST_F(RichEditControlTest, TypedCharactersReadBackAndRaiseTextChange) {
  OpenForm(L"re_type.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  ui::RichEdit* edit = Find(L"edit");
  ASSERT_NE(edit->GetTextServices(), nullptr);
  edit->GetTextServices()->Release();
  int changes = 0;
  edit->AttachEvent(ui::kEventTextChange, [&](ui::EventArgs*) {
    ++changes;
    return true;
  });
  Focus(edit);
  Type(L"abc");
  EXPECT_EQ(edit->GetText(), L"abc");
  EXPECT_EQ(edit->GetUTF8Text(), "abc");
  // A lower bound: three typed characters must raise at least three events, and extra
  // notifications from the text services do not fail the test.
  EXPECT_GE(changes, 3);
}

TEST_F(RichEditControlTest, SelectionReplaceAndUndo) {
  OpenForm(L"re_sel.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  ui::RichEdit* edit = Find(L"edit");
  edit->SetText(L"hello world");
  // Checked before anything is edited, so that the EM_UNDO further down can take back nothing but
  // the ReplaceSel.
  EXPECT_EQ(Send(edit, EM_CANUNDO), 0) << "SetText leaves no undo step";
  // Positions count characters from 0 and the end is exclusive: "hello " fills 0 to 5, so 6 to 11
  // covers "world" and 11 is also the length of the text.
  edit->SetSel(6, 11);
  EXPECT_EQ(edit->GetSelText(), L"world");
  CHARRANGE range = edit->GetSel();
  EXPECT_EQ(range.cpMin, 6);
  EXPECT_EQ(range.cpMax, 11);
  // The second argument makes the replacement undoable, which the EM_UNDO below depends on.
  edit->ReplaceSel(L"there", true);
  EXPECT_EQ(edit->GetText(), L"hello there");
  EXPECT_EQ(edit->GetTextRange(0, 5), L"hello");
  Send(edit, EM_UNDO);
  EXPECT_EQ(edit->GetText(), L"hello world");
  edit->SelectAll();
  EXPECT_EQ(edit->GetSelText(), L"hello world");
  edit->SetSelNone();
  EXPECT_EQ(edit->GetSelText(), L"");
}

TEST_F(RichEditControlTest, TwoParagraphsComeBackWithOneCarriageReturn) {
  OpenForm(L"re_para.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  ui::RichEdit* edit = Find(L"edit");
  // The two characters after the line break take three bytes each in UTF-8 and one wchar_t each in
  // GetText. The "\r\n" goes in as a pair but comes back as a single "\r" from both getters, and
  // no closing paragraph mark is added at the end.
  edit->SetUTF8Text("first\r\n\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(edit->GetText(), L"first\r\u4F60\u597D");
  EXPECT_EQ(edit->GetUTF8Text(), "first\r\xE4\xBD\xA0\xE5\xA5\xBD");
}

TEST_F(RichEditControlTest, SkinTextBecomesInitialText) {
  OpenForm(L"re_init.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\" text=\"start\"/>");
  EXPECT_EQ(Find(L"edit")->GetText(), L"start");
}

TEST_F(RichEditControlTest, LimitTextStopsTyping) {
  OpenForm(L"re_limit.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  ui::RichEdit* edit = Find(L"edit");
  // Seven characters are typed against a limit of five, so the last two, "f" and "g", must be
  // dropped without disturbing the first five.
  edit->SetLimitText(5);
  Focus(edit);
  Type(L"abcdefg");
  EXPECT_EQ(edit->GetText(), L"abcde");
}

TEST_F(RichEditControlTest, ReadOnlyRefusesTypingAndDoubleClickSelectsAll) {
  OpenForm(L"re_ro.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"60\" readonly=\"true\" text=\"fixed words\"/>");
  ui::RichEdit* edit = Find(L"edit");
  EXPECT_TRUE(edit->IsReadOnly());
  Focus(edit);
  Type(L"x");
  EXPECT_EQ(edit->GetText(), L"fixed words");
  // The double click lands 5 pixels inside the top left corner, on the first word. A read-only
  // edit selects the whole text, so both words are expected and not just the one that was hit.
  RECT rc = edit->GetPos();
  ::PostMessageW(hwnd_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(rc.left + 5, rc.top + 5));
  PumpFor(30);
  EXPECT_EQ(edit->GetSelText(), L"fixed words");

  edit->SetReadOnly(false);
  // Moves the caret to the end and drops the selection left by the double click. Without this the
  // typed "!" would replace the selected text instead of following it.
  edit->SetSel(-1, -1);
  Type(L"!");
  EXPECT_EQ(edit->GetText(), L"fixed words!");
}

TEST_F(RichEditControlTest, PasswordModeKeepsTheTextAndHidesIt) {
  OpenForm(L"re_pw.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\" password=\"true\"/>");
  ui::RichEdit* edit = Find(L"edit");
  EXPECT_TRUE(edit->IsPassword());
  Focus(edit);
  Type(L"secret");
  EXPECT_EQ(edit->GetText(), L"secret");
  // GetText still returns what was typed, so the masking has to show elsewhere: in the property
  // bits that the host reports to the text services.
  DWORD bits = 0;
  edit->GetTextHost()->TxGetPropertyBits(0xFFFFFFFF, &bits);
  EXPECT_TRUE(bits & TXTBIT_USEPASSWORD);
}

TEST_F(RichEditControlTest, NumberOnlyDropsOtherCharacters) {
  OpenForm(L"re_num.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\" number=\"true\"/>");
  ui::RichEdit* edit = Find(L"edit");
  Focus(edit);
  // Letters and the minus sign are both refused, so "1a2-b3" leaves "123". A sign is not accepted
  // even though it could belong to a number.
  Type(L"1a2-b3");
  EXPECT_EQ(edit->GetText(), L"123");
}

// One row of the Return table: two settings of the control, two held keys and the outcome. The
// event is raised when want_return_msg is set, Shift is up and the state of Ctrl equals want_ctrl.
// With want_return_msg and want_ctrl both set, Ctrl alone raises it, while Ctrl with Shift makes a
// new paragraph.
struct ReturnCase {
  bool want_return_msg;
  bool want_ctrl;
  bool ctrl;
  bool shift;
  bool raises_event;
};

TEST_F(RichEditControlTest, ReturnRules) {
  const ReturnCase cases[] = {
      {false, false, false, false, false}, {false, false, true, false, false},
      {false, true, true, false, false},   {false, false, false, true, false},
      {true, false, false, false, true},    {true, false, true, false, false},
      {true, false, false, true, false},   {true, true, false, false, false},
      {true, true, true, false, true},     {true, true, true, true, false},
  };
  OpenForm(L"re_ret.xml", "<KeyRichEdit name=\"edit\" width=\"300\" height=\"80\"/>");
  KeyRichEdit* edit = Find<KeyRichEdit>(L"edit");
  int returns = 0;
  edit->AttachEvent(ui::kEventReturn, [&](ui::EventArgs*) {
    ++returns;
    return true;
  });
  Focus(edit);
  int index = 0;
  for (const ReturnCase& c : cases) {
    // All rows share the same assertions, so the row number is added to a failure message to tell
    // them apart.
    SCOPED_TRACE("case " + std::to_string(index++));
    edit->SetWantReturnMsg(c.want_return_msg);
    edit->SetReturnMsgWantCtrl(c.want_ctrl);
    // The control is reused for every row, so keys held for the previous row have to be let go
    // first.
    edit->held.clear();
    if (c.ctrl) edit->held.insert(VK_CONTROL);
    if (c.shift) edit->held.insert(VK_SHIFT);
    edit->SetText(L"ab");
    // The caret goes between the two letters so that a new paragraph shows up as "a\rb", while a
    // Return that became an event leaves "ab" as it was.
    edit->SetSel(1, 1);
    // Cleared right before the key press, so that the count belongs to this row alone.
    returns = 0;
    KeyDown(VK_RETURN);
    EXPECT_EQ(returns, c.raises_event ? 1 : 0);
    // Every Return that raises no event is a new paragraph.
    EXPECT_EQ(edit->GetText(), c.raises_event ? L"ab" : L"a\rb");
  }
}

TEST_F(RichEditControlTest, TabKeyRaisesTabEventOnlyWhenTabIsNotWanted) {
  OpenForm(L"re_tab.xml",
           "<KeyRichEdit name=\"keep\" width=\"300\" height=\"40\"/>"
           "<KeyRichEdit name=\"pass\" width=\"300\" height=\"40\" wanttab=\"false\"/>");
  // The first field leaves wanttab at its default and the second turns it off. The expectations
  // come from IsWantTab, so a Tab ends up either as a character in the text or as one event, never
  // as both.
  for (const wchar_t* name : {L"keep", L"pass"}) {
    KeyRichEdit* edit = Find<KeyRichEdit>(name);
    // Type posts just the character message and presses no key, so Tab is marked as down for code
    // that asks IsKeyHeld.
    edit->held.insert(VK_TAB);
    int tabs = 0;
    edit->AttachEvent(ui::kEventTab, [&](ui::EventArgs*) {
      ++tabs;
      return true;
    });
    Focus(edit);
    Type(L"\t");
    const bool wants_tab = edit->IsWantTab();
    EXPECT_EQ(edit->GetText(), wants_tab ? L"\t" : L"");
    EXPECT_EQ(tabs, wants_tab ? 0 : 1);
  }
}

TEST_F(RichEditControlTest, TypingHidesThePointerAgainOnceAWindowShowedIt) {
  OpenForm(L"re_pointer.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  Focus(Find(L"edit"));
  const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  // The second round is the important one. The first hides a visible pointer; then the pointer is
  // shown again, and typing has to hide it once more. A control that merely remembered having
  // hidden it would fail in round 1.
  for (int round = 0; round < 2; ++round) {
    // The pointer moves: the system asks the window for its shape, and
    // whatever lies under it shows it.
    ::SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    ::SetCursor(arrow);
    Type(L"a");
    // A null cursor means that no pointer shape is shown.
    EXPECT_EQ(::GetCursor(), nullptr) << "round " << round;
  }
}

TEST_F(RichEditControlTest, CtrlWheelDoesNotReachTheTextServices) {
  OpenForm(L"re_wheel.xml", "<KeyRichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  KeyRichEdit* edit = Find<KeyRichEdit>(L"edit");
  edit->held.insert(VK_CONTROL);
  // An arbitrary marker. S_OK together with an unchanged 7 shows that the control answered the
  // wheel message itself and that nothing wrote a result.
  LRESULT result = 7;
  EXPECT_EQ(edit->TxSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0, &result),
            S_OK);
  EXPECT_EQ(result, 7);
}

// One test owns the clipboard: it is shared by every test of the session.
TEST_F(RichEditControlTest, PastesLeaveTheClipboardAsItWas) {
  OpenForm(L"re_paste.xml",
           "<KeyRichEdit name=\"num\" width=\"300\" height=\"40\" number=\"true\"/>"
           "<RichEdit name=\"plain\" width=\"300\" height=\"40\"/>");
  KeyRichEdit* number = Find<KeyRichEdit>(L"num");
  // Ctrl stays held for the whole test, which turns each 'V' key press below into a paste.
  number->held.insert(VK_CONTROL);
  Focus(number);

  // What is on the clipboard and what the number field should take from it: "12ab3" inserts "123",
  // and text without digits inserts nothing. Afterwards the clipboard must still hold the full
  // original, letters included, so a filtered copy must not be left on it.
  struct {
    const wchar_t* clipboard;
    const wchar_t* inserted;
  } cases[] = {{L"12ab3", L"123"}, {L"no digits", L""}, {L"7", L"7"}};
  for (const auto& c : cases) {
    // Emptied for each case, since a paste adds to the text already there.
    number->SetText(L"");
    ASSERT_TRUE(ui::SetClipboardText(c.clipboard));
    KeyDown('V');
    EXPECT_EQ(number->GetText(), c.inserted);
    std::wstring after;
    EXPECT_TRUE(ui::GetClipboardText(after));
    EXPECT_EQ(after, c.clipboard);
  }

  ui::RichEdit* plain = Find(L"plain");
  Focus(plain);
  ASSERT_TRUE(ui::SetClipboardText(L"plain text"));
  // The field without a number filter is pasted into in two ways: by a WM_PASTE handed straight to
  // the control, and by PasteAsPlainText.
  LRESULT result = 0;
  plain->TxSendMessage(WM_PASTE, 0, 0, &result);
  EXPECT_EQ(plain->GetText(), L"plain text");
  // Cleared between the two pastes, so that the second check cannot pass on text left by the
  // first.
  plain->SetText(L"");
  plain->PasteAsPlainText();
  EXPECT_EQ(plain->GetText(), L"plain text");
  std::wstring after;
  EXPECT_TRUE(ui::GetClipboardText(after));
  EXPECT_EQ(after, L"plain text");
}

TEST_F(RichEditControlTest, KeepDigits) {
  const struct {
    const wchar_t* text;
    // The last case starts with a full-width digit one. It is dropped and just the "9" stays, so
    // being a digit in Unicode is not enough to be kept.
    const wchar_t* digits;
  } cases[] = {{L"", L""}, {L"12ab3", L"123"}, {L"abc", L""}, {L"\uFF11 9", L"9"}};
  for (const auto& c : cases) EXPECT_EQ(ui::KeepDigits(c.text), c.digits);
}

TEST_F(RichEditControlTest, NaturalSizeGrowsWithTheText) {
  OpenForm(L"re_natural.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"auto\"/>"
           "<Control/>");
  ui::RichEdit* edit = Find(L"edit");
  edit->SetText(L"one line");
  // Both texts are measured at the same width of 200, so the difference in height comes from the
  // number of paragraphs. Four paragraphs must be more than three times as tall as one.
  SIZE one = edit->GetNaturalSize(200);
  SIZE estimated_one = edit->EstimateSize(SIZE{300, 300});
  edit->SetText(L"one\rtwo\rthree\rfour");
  SIZE four = edit->GetNaturalSize(200);
  SIZE estimated_four = edit->EstimateSize(SIZE{300, 300});
  EXPECT_GT(one.cy, 0);
  EXPECT_GT(four.cy, one.cy * 3);
  EXPECT_GT(estimated_four.cy, estimated_one.cy);
  // Only the height is automatic. The estimated width stays at the 300 from the skin, however
  // short the lines are.
  EXPECT_EQ(estimated_four.cx, 300);
  // A negative width must not come back as a negative size.
  SIZE negative = edit->GetNaturalSize(-5);
  EXPECT_GE(negative.cx, 0);
}

TEST_F(RichEditControlTest, WithoutTextServicesEverythingIsEmpty) {
  // No form is opened here, so the toolkit setup that OpenForm normally performs has to be asked
  // for directly.
  EnsureToolkit();
  ui::RichEdit edit;
  edit.SetText(L"kept for later");
  // With an automatic width the estimate cannot come from a fixed number, so the width of 0
  // expected below reflects the missing text services.
  edit.SetFixedWidth(ui::kSizeAuto, false);
  EXPECT_EQ(edit.GetText(), L"");
  EXPECT_EQ(edit.GetSelText(), L"");
  EXPECT_EQ(edit.GetTextServices(), nullptr);
  LRESULT result = 0;
  // S_FALSE is the answer for a message that nobody handled.
  EXPECT_EQ(edit.TxSendMessage(WM_CHAR, 'a', 0, &result), S_FALSE);
  SIZE natural = edit.GetNaturalSize(-5);
  EXPECT_EQ(natural.cx, 0);
  EXPECT_EQ(natural.cy, 0);
  SIZE estimated = edit.EstimateSize(SIZE{100, 100});
  EXPECT_EQ(estimated.cx, 0);
  PARAFORMAT2 format = {};
  EXPECT_FALSE(edit.SetParaFormat(format));
}

TEST_F(RichEditControlTest, ScrollingFollowsTheCaret) {
  OpenForm(L"re_scroll.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"60\" vscrollbar=\"true\" "
           "autovscroll=\"true\"/>");
  ui::RichEdit* edit = Find(L"edit");
  ASSERT_NE(edit->GetVerticalScrollBar(), nullptr);
  EXPECT_EQ(edit->GetVerticalScrollBar()->GetScrollRange(), 0);
  Focus(edit);
  // Twelve lines and the last one make thirteen paragraphs in a field 60 pixels high, far more
  // than fit, so the bar must gain a range and the view must move to keep the caret visible.
  for (int i = 0; i < 12; ++i) {
    Type(L"line");
    KeyDown(VK_RETURN);
  }
  Type(L"last");
  PumpFor(40);
  ui::ScrollBar* bar = edit->GetVerticalScrollBar();
  EXPECT_GT(bar->GetScrollRange(), 0);
  EXPECT_GT(bar->GetScrollPos(), 0);
  // The caret's line is inside the text rectangle.
  RECT text = edit->GetTextHost()->GetClientRect();
  POINT caret = edit->GetCaretPos();
  EXPECT_GE(caret.y, text.top);
  EXPECT_LE(caret.y, text.bottom);
  // The first bar range narrowed the text rectangle by the bar's width.
  EXPECT_EQ(text.right, edit->GetPos().right - bar->GetFixedWidth());

  edit->ScrollToTop();
  PumpFor(20);
  EXPECT_EQ(bar->GetScrollPos(), 0);
  // The cy member is the vertical position. The full range is accepted as a position, so the range
  // is the largest scroll offset and not the height of the content.
  edit->SetScrollPos(SIZE{0, bar->GetScrollRange()});
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange());
}

TEST_F(RichEditControlTest, SelectAllOnFocusTakesTheFirstClickOnly) {
  OpenForm(L"re_selall.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"40\" text=\"some words here\"/>"
           "<RichEdit name=\"other\" width=\"300\" height=\"40\"/>");
  ui::RichEdit* edit = Find(L"edit");
  edit->SetSelAllOnFocus(true);
  RECT rc = edit->GetPos();
  // Posts a complete click through the window's message queue and pumps until it has been handled,
  // so that focus and selection change as they would for a real one.
  auto click = [&](int x, int y) {
    ::PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    PumpFor(40);
  };
  click(rc.left + 30, rc.top + 8);
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_EQ(edit->GetSelText(), L"some words here");
  // Away from the first click, which would otherwise count as a double click.
  click(rc.left + 250, rc.top + 8);
  EXPECT_EQ(edit->GetSelText(), L"");
  // Selected again, so that the empty selection expected below is due to the loss of focus and not
  // to the second click.
  edit->SelectAll();
  Find(L"other")->SetFocus();
  PumpFor(20);
  EXPECT_FALSE(edit->IsFocused());
  EXPECT_EQ(edit->GetSelText(), L"");
}

TEST_F(RichEditControlTest, LeftClickOnLinkIsReportedToTheWindow) {
  OpenForm(L"re_link.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  ui::RichEdit* edit = Find(L"edit");
  edit->SetText(L"see http://example.com now");
  // The notification is built by hand, so the test does not depend on the text services detecting
  // the link. "see " fills positions 0 to 3 and the address is 18 characters long, which gives the
  // range 4 to 22.
  ENLINK link = {};
  link.chrg.cpMin = 4;
  link.chrg.cpMax = 22;
  link.msg = WM_RBUTTONUP;
  edit->OnTxNotify(EN_LINK, &link);
  // Releasing the right button over the link must report nothing. This is checked first, so the
  // single entry expected later can come only from the left button.
  EXPECT_TRUE(form_->links.empty());
  link.msg = WM_LBUTTONUP;
  edit->OnTxNotify(EN_LINK, &link);
  ASSERT_EQ(form_->links.size(), 1u);
  EXPECT_EQ(form_->links[0], L"http://example.com");
}

TEST_F(RichEditControlTest, DisablingSwitchesToTheDisabledTextColor) {
  OpenForm(L"re_color.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"60\" disabledtextcolor=\" gray\"/>");
  // The skin value has a leading space, yet the color reads back as "gray", so the space is
  // trimmed before the name is stored.
  ui::RichEdit* edit = Find(L"edit");
  EXPECT_EQ(edit->GetTextColor(), L"textdefaultcolor");
  edit->SetEnabled(false);
  EXPECT_EQ(edit->GetTextColor(), L"gray");
  // The color name alone is not enough: the host's default character format, which the text
  // services draw with, has to change with it in both directions.
  EXPECT_EQ(edit->GetTextHost()->GetDefaultCharFormat().crTextColor, RGB(0x88, 0x88, 0x88));
  edit->SetEnabled(true);
  EXPECT_EQ(edit->GetTextColor(), L"textdefaultcolor");
  EXPECT_EQ(edit->GetTextHost()->GetDefaultCharFormat().crTextColor, RGB(0x33, 0x33, 0x33));
}

}  // namespace
}  // namespace ui_test
