/*
 * Checks the about form's version text as a plain function, then the real window: its label, its
 * title, one window per id and the painted logo. The window steps run on the UI thread, and
 * TearDown destroys the forms there.
 */
#include "app/about/about_form.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/test/small_windows_support.h"
#include "app/windows_manager/windows_manager.h"
#include "base/file/app_version.h"
#include "ui/control/label.h"
#include "ui/core/control.h"

namespace app_test {
namespace {

class AboutFormTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureProductToolkit(); }
  void TearDown() override {
    // This runs after a failed assertion too, so a form left open cannot upset the next test's
    // count of exactly one.
    RunOnUiThread([] {
      for (vel_comp::WindowEx* form :
           vel_comp::WindowsManager::GetInstance()->GetWindowsByClassName(AboutForm::kClassName))
        ::DestroyWindow(form->GetHWND());
    });
  }

  std::wstring VersionText(AboutForm* form) {
    // A missing control and one of another type both give null, and the placeholder then shows up
    // in the failed comparison.
    auto* label = dynamic_cast<ui::Label*>(form->FindControl(L"version"));
    return label ? label->GetText() : L"(no label)";
  }
};

TEST(AboutVersionTextTest, FlagPointNumber) {
  EXPECT_EQ(L"版本: 1.0.3", AboutForm::FormatVersion(L"1.0", 3));
  EXPECT_EQ(L"版本: .0", AboutForm::FormatVersion(L"", 0));
  EXPECT_EQ(L"版本: beta.12", AboutForm::FormatVersion(L"beta", 12));
}

TEST_F(AboutFormTest, ShowsTheVersionOfTheVersionFileBesideTheProgram) {
  // The version file the build wrote from its one version setting.
  const std::string file = ReadTextFile(ProgramFolder() + L"app_ver.dll");
  ASSERT_NE(std::string::npos, file.find("version_flag=\"1.0\"")) << file;
  // Starts at -1 so that the check for a positive number proves the call filled it in.
  int version = -1;
  std::wstring flag;
  ASSERT_TRUE(ReadAppVersion(version, flag));
  EXPECT_EQ(L"1.0", flag);
  EXPECT_GT(version, 0);

  RunOnUiThread([&] {
    AboutForm* form = AboutForm::ShowAboutForm(AboutForm::kClassName);
    // A failed ASSERT inside the lambda leaves only the lambda, not the test.
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(L"版本: 1.0." + std::to_wstring(version), VersionText(form));
    wchar_t title[64] = {};
    ::GetWindowTextW(form->GetHWND(), title, 64);
    EXPECT_NE(std::wstring::npos, std::wstring(title).find(L"Velmora"));
  });
}

TEST_F(AboutFormTest, TheSameIdGivesOneWindowAndItPaintsTheProductMark) {
  AboutForm* first = nullptr;
  RunOnUiThread([&] {
    first = AboutForm::ShowAboutForm(L"about-1");
    EXPECT_EQ(first, AboutForm::ShowAboutForm(L"about-1"));
    EXPECT_EQ(1u, vel_comp::WindowsManager::GetInstance()
                      ->GetWindowsByClassName(AboutForm::kClassName)
                      .size());
  });
  // Asserted in the test's own body so that a null form ends the test before the wait uses it.
  ASSERT_NE(nullptr, first);
  // The mark is a blue tile; its left edge, away from the white letter,
  // shows the tile's colour once the window has painted.
  DWORD rgb = 0;
  // The last colour read is kept outside the wait, so a timeout can print it.
  EXPECT_TRUE(WaitLong([&] {
    ui::Control* logo = first->FindControl(L"logo");
    if (!logo)
      return false;
    RECT rc = logo->GetPos();
    if (!ReadClientPixel(first, rc.left + 8, (rc.top + rc.bottom) / 2, &rgb))
      return false;
    // The value is unpacked as 0xRRGGBB, with red in the high byte, where a COLORREF has it in the
    // low one. The tile is 0x2B7BE0 give or take 3 per channel, so red may be 40 to 46.
    const int red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return std::abs(red - 0x2B) <= 3 && std::abs(green - 0x7B) <= 3 && std::abs(blue - 0xE0) <= 3;
  })) << std::hex << rgb;
  RunOnUiThread([&] { SaveScreenshot(first, L"about"); });
}

}  // namespace
}  // namespace app_test
