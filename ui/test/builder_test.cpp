// The window builder and the global resources: skin roots, classes, includes,
// skin events, fills from cached files, fonts, colours and the image cache.
#include <gtest/gtest.h>

#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/global_resources.h"
#include "ui/core/window.h"
#include "ui/core/window_builder.h"
#include "ui/image/image.h"
#include "ui/test/test_util.h"

namespace {

// Builds control trees from skin text and skin files, then queries the global fonts, colours and
// images. The builder tests hand a skin to WindowBuilder::Create and inspect the control it
// returns; they delete that tree themselves unless they have attached it to a window. Tests that
// need a file write it with WriteSkin first and name it relative to the resource path.
// EnsureToolkit runs before each test, ahead of any use of the global resources.
class BuilderTest : public testing::Test {
 protected:
  void SetUp() override { ui_test::EnsureToolkit(); }
};

TEST_F(BuilderTest, WindowRootGivesClassesAndFirstControl) {
  ui::Window window;
  ui::WindowBuilder builder;
  // Create returns the first control under the root. The Class element goes into the window's
  // table instead, and the HBox beside the VBox is not part of the returned tree.
  ui::Control* made = builder.Create(
      L"<Window size=\"10,10\"><Class name=\"wide\" value=\"width=&quot;77&quot;\"/>"
      L"<VBox name=\"top\"><Control class=\"wide\" name=\"child\"/></VBox><HBox/></Window>",
      nullptr, &window);
  ASSERT_NE(dynamic_cast<ui::VBox*>(made), nullptr);
  EXPECT_EQ(made->GetName(), L"top");
  // The XML parser has decoded the quote entities, so the stored list has plain quotes, the form
  // in which attributes are written.
  EXPECT_EQ(window.GetClassAttributeList(L"wide"), L"width=\"77\"");
  // The class is applied from the window's table: the child had the window set.
  ui::Box* box = static_cast<ui::Box*>(made);
  ASSERT_EQ(box->GetCount(), 1);
  EXPECT_EQ(box->GetItemAt(0)->GetFixedWidth(), 77);
  delete made;
}

TEST_F(BuilderTest, UnknownTagsAndChildrenOfPlainControlsAreSkipped) {
  ui::WindowBuilder builder;
  ui::Control* made = builder.Create(
      L"<Window><VBox><MenuElement><Control name=\"inner\"/></MenuElement>"
      L"<Control name=\"outer\"><Event type=\"select\" receiver=\"x\" applyattribute=\"\"/>"
      L"<Control name=\"x\"/><Control name=\"y\"/></Control><Control name=\"last\"/></VBox></Window>");
  ui::Box* box = dynamic_cast<ui::Box*>(made);
  ASSERT_NE(box, nullptr);
  // MenuElement is dropped together with its inner control, and x and y do not move up into the
  // VBox, which leaves outer and last.
  ASSERT_EQ(box->GetCount(), 2);
  EXPECT_EQ(box->GetItemAt(0)->GetName(), L"outer");
  EXPECT_EQ(box->GetItemAt(1)->GetName(), L"last");
  delete made;
}

TEST_F(BuilderTest, HookMakesControlsForUnknownTags) {
  ui::WindowBuilder builder;
  int calls = 0;
  ui::Control* made = builder.Create(
      L"<Window><VBox><Custom name=\"c\"/><Box/></VBox></Window>",
      [&calls](const std::wstring& tag) -> ui::Control* {
        // The hook is asked about tags the builder does not know. A null result means that it does
        // not know the tag either.
        ++calls;
        return tag == L"Custom" ? new ui::Control() : nullptr;
      });
  ui::Box* box = dynamic_cast<ui::Box*>(made);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(calls, 1);  // "Box" is the builder's own
  ASSERT_EQ(box->GetCount(), 2);
  EXPECT_EQ(box->GetItemAt(0)->GetName(), L"c");
  delete made;
}

TEST_F(BuilderTest, IncludeAddsTheFileCountTimes) {
  ui_test::WriteSkin(L"ui_test", L"item.xml",
                     "<Window><Control name=\"item\"/><Control name=\"item2\"/></Window>");
  ui::WindowBuilder builder;
  ui::Control* made = builder.Create(
      L"<Window><HBox><Include source=\"ui_test\\item.xml\" count=\"3\"/>"
      L"<Include count=\"2\"/><Include source=\"ui_test\\none.xml\"/></HBox></Window>");
  ui::Box* box = dynamic_cast<ui::Box*>(made);
  ASSERT_NE(box, nullptr);
  // The file holds two controls and is added three times, which makes six. The include without a
  // source and the one whose file does not exist add nothing and do not stop the build.
  ASSERT_EQ(box->GetCount(), 6);
  EXPECT_EQ(box->GetItemAt(4)->GetName(), L"item");
  EXPECT_EQ(box->GetItemAt(5)->GetName(), L"item2");
  delete made;
}

TEST_F(BuilderTest, EventWithTwoTypesAndTwoReceiversAttachesFourHandlers) {
  ui::Window window;
  ui::WindowBuilder builder;
  ui::Control* made = builder.Create(
      L"<Window><VBox><Control name=\"src\">"
      L"<Event type=\"select unselect\" receiver=\"r1 ./r2\" applyattribute=\"dataid=&quot;hit&quot;\"/>"
      L"</Control><Control name=\"r1\"/><Control name=\"r2\"/></VBox></Window>",
      nullptr, &window);
  ui::Box* box = dynamic_cast<ui::Box*>(made);
  ASSERT_NE(box, nullptr);
  // The window can find controls by name once the tree is attached to it, so this comes before the
  // lookups.
  ASSERT_TRUE(window.AttachRoot(box));
  ui::Control* src = window.FindControl(L"src");
  ui::Control* r1 = window.FindControl(L"r1");
  ui::Control* r2 = window.FindControl(L"r2");
  ASSERT_TRUE(src && r1 && r2);
  src->SendEvent(ui::kEventSelect);
  EXPECT_EQ(r1->GetDataID(), L"hit");
  // "./r2" is searched below the owning control only, where it is not.
  EXPECT_EQ(r2->GetDataID(), L"");
  // Emptied so that the second check can pass through the unselect handler alone, not through what
  // select left behind.
  r1->SetDataID(L"");
  src->SendEvent(ui::kEventUnSelect);
  EXPECT_EQ(r1->GetDataID(), L"hit");
}

TEST_F(BuilderTest, FillBoxTakesFirstElementsAttributesAndChildren) {
  ui_test::WriteSkin(L"ui_test", L"fill.xml",
                     "<Window><Font name=\"x\"/><HBox name=\"filled\" width=\"120\" childmargin=\"4\">"
                     "<Control name=\"one\"/><Control name=\"two\"/></HBox></Window>");
  ui::VBox box;
  ui::GlobalResources::FillBoxFromXml(&box, L"ui_test\\fill.xml");
  EXPECT_EQ(box.GetName(), L"filled");
  EXPECT_EQ(box.GetFixedWidth(), 120);
  EXPECT_EQ(box.GetLayout()->GetChildMargin(), 4);
  // The HBox in the file gives its attributes and children but not its type: the box being filled
  // keeps its vertical layout, and the margin of 4 lands in that.
  EXPECT_NE(dynamic_cast<ui::VLayout*>(box.GetLayout()), nullptr);
  EXPECT_EQ(box.GetCount(), 2);
}

TEST_F(BuilderTest, CachedFillReadsTheFileOnce) {
  ui_test::WriteSkin(L"ui_test", L"cached.xml", "<Window><Box><Control name=\"first\"/></Box></Window>");
  ui::Box one;
  ui::GlobalResources::FillBoxFromCachedXml(&one, L"ui_test\\cached.xml");
  // The same path now has other content, so the next two fills show which of them goes back to the
  // file.
  ui_test::WriteSkin(L"ui_test", L"cached.xml", "<Window><Box><Control name=\"changed\"/></Box></Window>");
  ui::Box two;
  ui::GlobalResources::FillBoxFromCachedXml(&two, L"ui_test\\cached.xml");
  ASSERT_EQ(two.GetCount(), 1);
  EXPECT_EQ(two.GetItemAt(0)->GetName(), L"first");
  ui::Box three;
  // The uncached fill reads the file again and is not served from what the cached fill stored.
  ui::GlobalResources::FillBoxFromXml(&three, L"ui_test\\cached.xml");
  EXPECT_EQ(three.GetItemAt(0)->GetName(), L"changed");
}

TEST_F(BuilderTest, GlobalXmlGivesFontsColoursAndClasses) {
  EXPECT_GE(ui::GlobalResources::GetFontCount(), 2);
  EXPECT_EQ(ui::GlobalResources::GetTextColorValue(L"blue"), 0xFF2B7BE0u);
  EXPECT_EQ(ui::GlobalResources::GetTextColorValue(L"textdefaultcolor"), 0xFF333333u);
  // An unknown name gives 0 and no error, so a caller cannot tell it from a colour defined as 0.
  EXPECT_EQ(ui::GlobalResources::GetTextColorValue(L"no_such_colour"), 0u);
  EXPECT_EQ(ui::GlobalResources::GetTextColorValue(L""), 0u);
  EXPECT_EQ(ui::GlobalResources::GetDefaultTextColor(), L"textdefaultcolor");
  EXPECT_FALSE(ui::GlobalResources::GetClassAttributes(L"caption_bar").empty());
  // "system" is the system's UI face.
  EXPECT_EQ(ui::GlobalResources::GetFontInfo(0)->name, L"微软雅黑");
  EXPECT_NE(ui::GlobalResources::GetResourcePath().back(), L'/');
  // Callers append a relative name straight to this path, so it has to end in a separator.
  EXPECT_EQ(ui::GlobalResources::GetResourcePath().back(), L'\\');
}

TEST_F(BuilderTest, BoldFontsWeigh700AndBadIndexesFallBackToFontZero) {
  // Fonts are numbered in the order they are added, so the old count is the index of the next one.
  int before = ui::GlobalResources::GetFontCount();
  HFONT bold = ui::GlobalResources::AddFont(L"Arial", 14, true, false, false);
  ASSERT_NE(bold, nullptr);
  LOGFONTW logfont = {};
  ::GetObjectW(bold, sizeof(logfont), &logfont);
  EXPECT_EQ(logfont.lfWeight, FW_BOLD);
  // A negative lfHeight asks GDI for a character height, without internal leading; size 14 becomes
  // -14.
  EXPECT_EQ(logfont.lfHeight, -14);
  EXPECT_EQ(ui::GlobalResources::GetFont(before), bold);
  EXPECT_EQ(ui::GlobalResources::GetFont(before + 100), ui::GlobalResources::GetFont(0));
  EXPECT_EQ(ui::GlobalResources::GetFont(-1), ui::GlobalResources::GetFont(0));
}

TEST_F(BuilderTest, ImageCacheSharesDecodedImagesWhileInUse) {
  std::wstring path = ui_test::TestDataPath(L"img_red.png");
  // The same file spelled with forward slashes must lead to the same cache entry, not to a second
  // decoded copy.
  std::wstring slashed = path;
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  int before = ui::GlobalResources::GetImageCacheSize();
  {
    std::shared_ptr<ui::ImageInfo> first = ui::GlobalResources::GetImage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 20);
    std::shared_ptr<ui::ImageInfo> second = ui::GlobalResources::GetImage(slashed);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ui::GlobalResources::GetCachedImage(path), first);
    EXPECT_EQ(ui::GlobalResources::GetImageCacheSize(), before + 1);
  }
  // Both shared pointers went out of scope with the block. The cache does not keep an image alive
  // by itself, so its entry is gone and the size is back to the starting count.
  EXPECT_EQ(ui::GlobalResources::GetCachedImage(path), nullptr);
  EXPECT_EQ(ui::GlobalResources::GetImageCacheSize(), before);
  EXPECT_EQ(ui::GlobalResources::GetImage(path + L".missing"), nullptr);
}

}  // namespace
