// The text host's answers to the text services, and what the rich edit draws.
#include <string>
#include <vector>

#include "ui/control/scroll_bar.h"
#include "ui/core/global_resources.h"
#include "ui/richedit/text_host.h"
#include "ui/test/richedit_fixture.h"

namespace ui_test {
namespace {

class RichEditHostTest : public RichEditFixture {};

TEST_F(RichEditHostTest, QueryInterfaceAnswersOnlyItsInterfaces) {
  OpenForm(L"reh_qi.xml", "<RichEdit name=\"edit\" width=\"300\" height=\"60\"/>");
  ui::CTxtWinHost* host = Find(L"edit")->GetTextHost();
  ASSERT_NE(host, nullptr);
  void* object = nullptr;
  EXPECT_EQ(host->QueryInterface(ui::kIIDTextHost, &object), S_OK);
  EXPECT_EQ(object, static_cast<ITextHost*>(host));
  // Each successful QueryInterface adds a reference. It is given back at once, so that the counts
  // at the end of the test come out right.
  host->Release();
  EXPECT_EQ(host->QueryInterface(IID_IUnknown, &object), S_OK);
  host->Release();
  // Set to something other than null, so that the check below proves that a refused interface
  // clears the pointer.
  object = &object;
  EXPECT_EQ(host->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // The control holds the only lasting reference, so releasing it frees the host.
  EXPECT_EQ(host->AddRef(), 2u);
  EXPECT_EQ(host->Release(), 1u);
}

TEST_F(RichEditHostTest, TextIsDrawnOverTheControlsBackground) {
  OpenForm(L"reh_back.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"40\" bkcolor=\"red\" text=\"abc\"/>");
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PumpFor(60);
  RECT rc = Find(L"edit")->GetPos();
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const DWORD* pixels = static_cast<const DWORD*>(form_->GetBackgroundBits());
  ASSERT_NE(pixels, nullptr);
  // The sample point lies 10 pixels in from the bottom right corner, clear of the short text at
  // the left, so it shows what was painted behind the text.
  const int x = rc.right - 10;
  const int y = rc.bottom - 10;
  // The bitmap is stored bottom row first, so y is counted from the end: with a client height of
  // 300, y = 30 is found in row 269. The mask drops the top byte and leaves the color as 0xRRGGBB.
  EXPECT_EQ(pixels[(client.bottom - 1 - y) * client.right + x] & 0xFFFFFF, 0xE5412Cu);
}

// The attributes are pasted into the skin as they stand. The host is then asked about the bits in
// mask and must report exactly expected.
struct PropertyCase {
  const char* attributes;
  DWORD mask;
  DWORD expected;
};

TEST_F(RichEditHostTest, PropertyBitsFollowTheSkin) {
  // A mask of 0 must yield no bits at all. A horizontal bar and horizontal auto scrolling each
  // switch word wrap off, since lines may then run past the right edge. The last row asks for two
  // bits only, so the defaults do not appear in its answer.
  const PropertyCase cases[] = {
      {"", 0, 0},
      {"", 0xFFFFFFFF, TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_HIDESELECTION},
      {"hscrollbar=\"true\"", 0xFFFFFFFF, TXTBIT_MULTILINE | TXTBIT_HIDESELECTION},
      {"autohscroll=\"true\"", 0xFFFFFFFF, TXTBIT_MULTILINE | TXTBIT_HIDESELECTION},
      {"multiline=\"false\" readonly=\"true\"", 0xFFFFFFFF,
       TXTBIT_READONLY | TXTBIT_WORDWRAP | TXTBIT_HIDESELECTION},
      {"rich=\"true\" password=\"true\"", TXTBIT_RICHTEXT | TXTBIT_USEPASSWORD,
       TXTBIT_RICHTEXT | TXTBIT_USEPASSWORD},
  };
  std::string body;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    // The fields are named e0, e1 and so on, after their row in the table, and the loop below
    // finds them again by the same names.
    body += "<RichEdit name=\"e" + std::to_string(i) + "\" width=\"200\" height=\"30\" " +
            cases[i].attributes + "/>";
  }
  OpenForm(L"reh_bits.xml", body);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(cases[i].attributes);
    std::wstring name = L"e" + std::to_wstring(i);
    ui::CTxtWinHost* host = Find(name.c_str())->GetTextHost();
    ASSERT_NE(host, nullptr);
    // Filled with junk, so a host that adds its bits to the old value, or writes nothing, fails
    // even where 0 is expected.
    DWORD bits = 0xDEAD;
    EXPECT_EQ(host->TxGetPropertyBits(cases[i].mask, &bits), S_OK);
    EXPECT_EQ(bits, cases[i].expected);
  }
}

TEST_F(RichEditHostTest, BackStyleScrollBarsAndAlignment) {
  OpenForm(L"reh_misc.xml",
           "<RichEdit name=\"center\" width=\"200\" height=\"30\" align=\"hcenter\"/>"
           "<RichEdit name=\"right\" width=\"200\" height=\"30\" align=\"right\" "
           "vscrollbar=\"true\" autovscroll=\"true\"/>");
  ui::CTxtWinHost* center = Find(L"center")->GetTextHost();
  ui::CTxtWinHost* right = Find(L"right")->GetTextHost();
  TXTBACKSTYLE style = TXTBACK_OPAQUE;
  EXPECT_EQ(center->TxGetBackStyle(&style), S_OK);
  // Transparent text lets the background that the control paints itself show through.
  EXPECT_EQ(style, TXTBACK_TRANSPARENT);
  EXPECT_EQ(center->GetDefaultParaFormat().wAlignment, PFA_CENTER);
  EXPECT_EQ(right->GetDefaultParaFormat().wAlignment, PFA_RIGHT);
  DWORD bars = 0;
  right->TxGetScrollBars(&bars);
  // The first two flags follow from the attributes vscrollbar and autovscroll. ES_DISABLENOSCROLL
  // comes with them although no attribute names it. The field without bars reports 0.
  EXPECT_EQ(bars, static_cast<DWORD>(WS_VSCROLL | ES_AUTOVSCROLL | ES_DISABLENOSCROLL));
  center->TxGetScrollBars(&bars);
  EXPECT_EQ(bars, 0u);
}

TEST_F(RichEditHostTest, ScrollRangeCountsOnlyWhatDoesNotFit) {
  OpenForm(L"reh_range.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"300\" vscrollbar=\"true\"/>");
  ui::RichEdit* edit = Find(L"edit");
  ui::CTxtWinHost* host = edit->GetTextHost();
  ui::ScrollBar* bar = edit->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(host->GetClientRect().bottom - host->GetClientRect().top, 300);
  // Taken before the first range is set, because the bar claims its width from the text rectangle
  // once there is something to scroll.
  const LONG right_before = host->GetClientRect().right;
  host->TxSetScrollRange(SB_VERT, 0, 500, TRUE);
  // The bar holds the part that does not fit: 500 of content less the 300 that are visible leaves
  // 200.
  EXPECT_EQ(bar->GetScrollRange(), 200);
  EXPECT_EQ(host->GetClientRect().right, right_before - bar->GetFixedWidth());
  host->TxSetScrollPos(SB_VERT, 50, TRUE);
  EXPECT_EQ(bar->GetScrollPos(), 50);
  // Content of exactly the visible height leaves nothing to scroll, so the range returns to 0.
  host->TxSetScrollRange(SB_VERT, 0, 300, TRUE);
  EXPECT_EQ(bar->GetScrollRange(), 0);
  // A bar the control does not have is ignored.
  EXPECT_TRUE(host->TxSetScrollRange(SB_HORZ, 0, 900, TRUE));
  EXPECT_EQ(edit->GetHorizontalScrollBar(), nullptr);
}

TEST_F(RichEditHostTest, VerticalAlignmentMovesTheText) {
  OpenForm(L"reh_valign.xml",
           "<RichEdit name=\"top\" width=\"200\" height=\"100\" text=\"x\"/>"
           "<RichEdit name=\"middle\" width=\"200\" height=\"100\" align=\"vcenter\" text=\"x\"/>"
           "<RichEdit name=\"bottom\" width=\"200\" height=\"100\" align=\"bottom\" text=\"x\"/>");
  const struct {
    const wchar_t* name;
    // The share of the free height that goes above the text: the free height is divided by this
    // number.
    int divisor;  // 0: stays at the top
  } cases[] = {{L"top", 0}, {L"middle", 2}, {L"bottom", 1}};
  for (const auto& c : cases) {
    ui::RichEdit* edit = Find(c.name);
    ui::CTxtWinHost* host = edit->GetTextHost();
    RECT client = host->GetClientRect();
    // The height of the single line, measured at the width that the text really gets.
    LONG line = edit->GetNaturalSize(client.right - client.left).cy;
    ASSERT_GT(line, 0);
    RECT moved;
    host->GetControlRect(&moved);
    LONG expected = c.divisor == 0 ? 0 : (100 - line) / c.divisor;
    EXPECT_EQ(moved.top - client.top, expected);
  }
}

TEST_F(RichEditHostTest, FontWeightGivesBoldAndBack) {
  OpenForm(L"reh_font.xml", "<RichEdit name=\"edit\" width=\"200\" height=\"40\" font=\"3\"/>");
  ui::RichEdit* edit = Find(L"edit");
  // Taken by reference, so the checks below see each font change without asking the host again.
  CHARFORMAT2W& format = edit->GetTextHost()->GetDefaultCharFormat();
  EXPECT_TRUE(format.dwEffects & CFE_BOLD);
  edit->SetFont(0);
  EXPECT_FALSE(format.dwEffects & CFE_BOLD);
  // Goes back to bold first, so that losing it with the invalid index below is a visible change.
  edit->SetFont(3);
  EXPECT_TRUE(format.dwEffects & CFE_BOLD);
  // An index outside the font table takes font 0.
  edit->SetFont(9999);
  EXPECT_FALSE(format.dwEffects & CFE_BOLD);
}

TEST_F(RichEditHostTest, ExtentFollowsTheClientRectangle) {
  OpenForm(L"reh_extent.xml", "<RichEdit name=\"edit\" width=\"96\" height=\"48\"/>");
  ui::CTxtWinHost* host = Find(L"edit")->GetTextHost();
  // The resolution is read from the screen instead of being assumed, so the expected values hold
  // at other display scales too.
  HDC dc = ::GetDC(nullptr);
  const int dpi_x = ::GetDeviceCaps(dc, LOGPIXELSX);
  const int dpi_y = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  SIZEL extent = {};
  host->TxGetExtent(&extent);
  // The extent is in hundredths of a millimetre, 2540 to the inch. At 96 dpi the width of 96
  // pixels gives 2540 and the height of 48 gives 1270.
  EXPECT_EQ(extent.cx, ::MulDiv(96, 2540, dpi_x));
  EXPECT_EQ(extent.cy, ::MulDiv(48, 2540, dpi_y));
}

// Pixels of a control's area in the window's own paint bitmap, as 0xRRGGBB,
// each turned into 1 for ink (dark) and 0 for paper.
std::vector<int> InkOf(HWND hwnd, void* bits, const RECT& area) {
  RECT client;
  ::GetClientRect(hwnd, &client);
  const int width = client.right;
  const int height = client.bottom;
  std::vector<int> ink;
  const DWORD* pixels = static_cast<const DWORD*>(bits);
  // Rows and columns past the client area are skipped, because the bitmap has no pixels there. The
  // left and top of the area are not clipped, so they must not be negative. The result runs row by
  // row from the top, which lets two areas of equal size be compared directly.
  for (int y = area.top; y < area.bottom && y < height; ++y) {
    for (int x = area.left; x < area.right && x < width; ++x) {
      DWORD pixel = pixels[(height - 1 - y) * width + x] & 0xFFFFFF;
      int luminance = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
      // The three channels are added up, so the limit of 480 means an average of 160. White gives
      // 765 and is paper; a gray of 0x88 in each channel gives 408 and counts as ink.
      ink.push_back(luminance < 3 * 160 ? 1 : 0);
    }
  }
  return ink;
}

int Count(const std::vector<int>& ink) {
  int count = 0;
  // The entries are 0 or 1, so their sum is the number of ink pixels.
  for (int v : ink) count += v;
  return count;
}

// The face is named as the fonts registered under Wine know it; the rich edit
// itself falls back to no other face.
int CjkFontIndex() {
  // Kept for the whole run: the font is added on the first call, and later calls return the same
  // index.
  static int index = -1;
  if (index < 0) {
    EnsureToolkit();
    ui::GlobalResources::AddFont(L"Microsoft YaHei", 16, false, false, false);
    // This relies on a new font being added at the end of the table.
    index = ui::GlobalResources::GetFontCount() - 1;
  }
  return index;
}

TEST_F(RichEditHostTest, ChineseAndEnglishTextShowRealGlyphs) {
  // The font has to be in the table before the form is opened, because the skin refers to it by
  // index.
  const std::string font = "font=\"" + std::to_string(CjkFontIndex()) + "\" ";
  OpenForm(L"reh_cjk.xml",
           "<RichEdit name=\"mixed\" width=\"400\" height=\"40\" " + font +
               "text=\"Hello \xE4\xBD\xA0\xE5\xA5\xBD World \xE4\xB8\x96\xE7\x95\x8C\"/>"
               "<RichEdit name=\"ni\" width=\"40\" height=\"40\" " + font +
               "text=\"\xE4\xBD\xA0\"/>"
               "<RichEdit name=\"hao\" width=\"40\" height=\"40\" " + font +
               "text=\"\xE5\xA5\xBD\"/>"
               "<RichEdit name=\"none\" width=\"40\" height=\"40\" " + font +
               "text=\"\xEE\x80\x80\"/>");
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PumpFor(80);
  void* bits = form_->GetBackgroundBits();
  ASSERT_NE(bits, nullptr);
  // Kept in the temp folder for looking at.
  wchar_t temp[MAX_PATH] = {0};
  ::GetTempPathW(MAX_PATH, temp);
  SaveWindowPng(hwnd_, std::wstring(temp) + L"richedit_cjk.png");
  // The three small fields are equally large, so their ink can be compared pixel by pixel. The
  // field named none supplies the picture of a missing glyph.
  std::vector<int> mixed = InkOf(hwnd_, bits, Find(L"mixed")->GetPos());
  std::vector<int> ni = InkOf(hwnd_, bits, Find(L"ni")->GetPos());
  std::vector<int> hao = InkOf(hwnd_, bits, Find(L"hao")->GetPos());
  std::vector<int> none = InkOf(hwnd_, bits, Find(L"none")->GetPos());
  // The minimum counts rule out empty fields, which would otherwise differ from the box and pass
  // the comparisons below.
  EXPECT_GT(Count(mixed), 100);
  EXPECT_GT(Count(ni), 20);
  EXPECT_GT(Count(hao), 20);
  // Missing glyphs all come out as the same box; real ones differ.
  EXPECT_NE(ni, hao);
  EXPECT_NE(ni, none);
  EXPECT_NE(hao, none);
}

TEST_F(RichEditHostTest, PasswordTextIsMasked) {
  OpenForm(L"reh_password.xml",
           "<RichEdit name=\"plain\" width=\"200\" height=\"30\" text=\"secret\"/>"
           "<RichEdit name=\"masked\" width=\"200\" height=\"30\" password=\"true\" "
           "text=\"secret\"/>");
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PumpFor(60);
  ui::RichEdit* masked = Find(L"masked");
  EXPECT_EQ(masked->GetText(), L"secret");
  TCHAR mask = 0;
  masked->GetTextHost()->TxGetPasswordChar(&mask);
  EXPECT_EQ(mask, L'*');
  // Both fields have the same size and the same text, so different ink means that different glyphs
  // were drawn. The minimum count for the masked field makes sure that it is not simply blank.
  std::vector<int> plain_ink = InkOf(hwnd_, form_->GetBackgroundBits(), Find(L"plain")->GetPos());
  std::vector<int> masked_ink = InkOf(hwnd_, form_->GetBackgroundBits(), masked->GetPos());
  EXPECT_GT(Count(masked_ink), 10);
  EXPECT_NE(plain_ink, masked_ink);
}

TEST_F(RichEditHostTest, PromptShowsOnlyWhileEmpty) {
  OpenForm(L"reh_prompt.xml",
           "<RichEdit name=\"edit\" width=\"300\" height=\"40\" prompttext=\"WWWWWW\" "
           "promptcolor=\"black\" font=\"6\"/>");
  ui::RichEdit* edit = Find(L"edit");
  EXPECT_EQ(edit->GetPromptText(), L"WWWWWW");
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PumpFor(60);
  RECT area = edit->GetPos();
  area.left += 60;  // right of where a first typed character goes
  // The black prompt is wide enough to reach past the first 60 pixels, so it leaves ink in this
  // area.
  int with_prompt = Count(InkOf(hwnd_, form_->GetBackgroundBits(), area));
  // The dot is drawn to the left of the measured area, so ink found there afterwards could only be
  // a prompt that is still painted. That is why the second count must be exactly 0.
  edit->SetText(L".");
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PumpFor(60);
  int with_text = Count(InkOf(hwnd_, form_->GetBackgroundBits(), area));
  EXPECT_GT(with_prompt, 10);
  EXPECT_EQ(with_text, 0);
}

}  // namespace
}  // namespace ui_test
