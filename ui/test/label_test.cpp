// Labels, buttons, check boxes and options: alignment words, text
// measurement, click, selection and option groups.
#include <gtest/gtest.h>

#include <memory>

#include "ui/control/option.h"
#include "ui/test/control_fixture.h"

namespace {

// Checks style bits, measured sizes, text lookup and events of labels and the clickable controls
// related to them. The label tests use controls on the stack without a window, and start the
// toolkit first where text has to be measured or looked up. The option tests open a form from a
// skin string, and recorders write the events of chosen controls into one shared log, which a test
// can clear before the step it examines. In that log 29 marks a click, 30 a selection and 31 an
// unselection.
struct AlignCase {
  const wchar_t* value;
  UINT expected;
};

// Align words change bits of the style already present, so every case starts from a new label with
// 0x8120. "bottom", for example, adds 0x8 and gives 0x8128.
TEST(LabelTest, AlignWordsApplyInFixedOrder) {
  const AlignCase cases[] = {
      {L"vcenter", 0x8125},       // "vcenter" also counts as "center"
      {L"left,vcenter", 0x8125},  // left first, then centred again
      {L"bottom", 0x8128},
      {L"center,right", 0x8102},  // right clears centre, vcenter and single line
      {L"top", 0x8120},
      {L"left", 0x8100},
  };
  for (const AlignCase& c : cases) {
    ui::Label label;
    label.SetAttribute(L"align", c.value);
    // A narrow stream cannot print the wide word itself, so a failure shows its length, 4 for
    // "left". Both two-word cases have length 12 and differ only by the expected value.
    EXPECT_EQ(label.GetTextStyle(), c.expected) << std::wstring(c.value).size();
  }
}

TEST(LabelTest, DefaultsOfLabelAndButton) {
  ui::Label label;
  EXPECT_EQ(label.GetTextStyle(), 0x8120u);
  EXPECT_EQ(label.GetFixedWidth(), ui::kSizeAuto);
  EXPECT_EQ(label.GetFont(), 1);
  ui::Button button;
  EXPECT_EQ(button.GetTextStyle(), 0x8125u);
  ui::LabelBox label_box;
  EXPECT_EQ(label_box.GetFixedWidth(), ui::kSizeStretch);
  label.SetAttribute(L"endellipsis", L"false");
  EXPECT_EQ(label.GetTextStyle() & DT_END_ELLIPSIS, 0u);
}

TEST(LabelTest, AutoSizeIsMeasuredTextPlusPadding) {
  ui_test::EnsureToolkit();
  const std::wstring text = L"Hello label";
  HDC dc = ::GetDC(nullptr);
  // Font 1 and style 0x8120 are the defaults of a new label; if those change, these arguments must
  // follow, or the two sizes no longer come from the same measurement.
  RECT measured = ui::RenderHelper::MeasureText(dc, text, 1, 0x8120, 0);
  ::ReleaseDC(nullptr, dc);

  ui::Label label;
  label.SetText(text);
  SIZE size = label.EstimateSize(SIZE{500, 500});
  EXPECT_EQ(size.cx, measured.right - measured.left);
  EXPECT_EQ(size.cy, measured.bottom - measured.top);

  ui::Label padded;
  padded.SetText(text);
  // The width grows by left plus right, 2 + 4 = 6, and the height by top plus bottom, 3 + 5 = 8.
  padded.SetAttribute(L"textpadding", L"2,3,4,5");
  SIZE padded_size = padded.EstimateSize(SIZE{500, 500});
  EXPECT_EQ(padded_size.cx, size.cx + 6);
  EXPECT_EQ(padded_size.cy, size.cy + 8);

  ui::Label empty;
  SIZE none = empty.EstimateSize(SIZE{500, 500});
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, 0);
}

TEST(LabelTest, MultiLineLabelWrapsToAvailableWidth) {
  ui_test::EnsureToolkit();
  ui::Label label;
  label.SetText(L"a long text that needs more than one line at a small width");
  label.SetAttribute(L"singleline", L"false");
  label.SetAttribute(L"maxwidth", L"-1");
  SIZE wide = label.EstimateSize(SIZE{2000, 500});
  // If the text fitted into 80 on one line, the narrow estimate would prove nothing about
  // wrapping, so the test stops here.
  ASSERT_GT(wide.cx, 80);
  // Requests a new measurement, so that the second call cannot answer with a size kept from the
  // first.
  label.SetReEstimateSize(true);
  SIZE narrow = label.EstimateSize(SIZE{80, 500});
  EXPECT_EQ(narrow.cx, 80);
  EXPECT_GT(narrow.cy, wide.cy);
  // The size depends on the width offered, so it is asked again every time.
  EXPECT_TRUE(label.IsReEstimateSize());
}

TEST(LabelTest, TextIdIsUsedWhileTextIsEmpty) {
  ui_test::EnsureToolkit();
  ui::Label label;
  label.SetTextId(L"STRID_UI_OK");
  EXPECT_EQ(label.GetText(), L"确定");
  EXPECT_EQ(label.GetUTF8Text(), "\xE7\xA1\xAE\xE5\xAE\x9A");
  label.SetText(L"own");
  EXPECT_EQ(label.GetText(), L"own");
  ui::Label unknown;
  unknown.SetTextId(L"NO_SUCH_ID");
  EXPECT_TRUE(unknown.GetText().empty());
}

TEST(LabelTest, HotTextColourSwitchesHotFadeOnEvenWhenUnchanged) {
  ui::Label label;
  EXPECT_FALSE(label.HasHotFade());
  label.SetAttribute(L"hottextcolor", L"");
  EXPECT_TRUE(label.HasHotFade());
}

TEST(CheckBoxTest, SelectedAttributeWithoutWindowRaisesNothing) {
  ui::CheckBox check;
  int events = 0;
  check.AttachEvent(ui::kEventAll, [&events](ui::EventArgs*) { ++events; return true; });
  // The check box is in no window, so its state changes while even a handler for all events stays
  // uncalled.
  check.SetAttribute(L"selected", L"true");
  EXPECT_TRUE(check.IsSelected());
  EXPECT_EQ(events, 0);
}

// The click positions in the tests depend on this geometry: rows 30 high and controls 60 wide put
// the centre of o1 at 30,15, o2 at 90,15, check at 30,45 and button at 90,45.
const char kOptionSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,100" shadowattached="false">
  <VBox bkcolor="white">
    <HBox height="30">
      <Option name="o1" group="g" width="60" text="one"/>
      <Option name="o2" group="g" width="60" text="two"/>
      <Option name="o3" group="g" width="60" text="three"/>
      <Option name="lonely" width="60" text="alone"/>
    </HBox>
    <HBox height="30">
      <CheckBox name="check" width="60" text="check"/>
      <Button name="button" width="60" text="button"/>
      <OptionBox name="obox" group="g" width="60"/>
    </HBox>
  </VBox>
</Window>
)";

class OptionTest : public ui_test::ControlFixture {
 protected:
  void SetUp() override {
    OpenForm(L"options.xml", kOptionSkin);
    o1_ = Find<ui::Option>(L"o1");
    o2_ = Find<ui::Option>(L"o2");
    o3_ = Find<ui::Option>(L"o3");
    // A fatal failure in SetUp keeps the test body from running, so the tests use these pointers
    // unchecked.
    ASSERT_TRUE(o1_ && o2_ && o3_);
    for (auto& entry : {std::make_pair(o1_, "o1"), std::make_pair(o2_, "o2"),
                        std::make_pair(o3_, "o3")}) {
      // Recorders are attached after the form is open, so events raised while it loads do not
      // reach the log through them.
      entry.first->AttachEvent(ui::kEventAll, Recorder(entry.second));
    }
  }
  ui::Option* o1_ = nullptr;
  ui::Option* o2_ = nullptr;
  ui::Option* o3_ = nullptr;
};

TEST_F(OptionTest, GroupStaysExclusive) {
  ASSERT_NE(form_->GetOptionGroup(L"g"), nullptr);
  EXPECT_EQ(form_->GetOptionGroup(L"g")->size(), 4u);  // the option box joined too
  Click(30 + 60, 15);
  EXPECT_TRUE(o2_->IsSelected());
  Click(30, 15);
  EXPECT_TRUE(o1_->IsSelected());
  EXPECT_FALSE(o2_->IsSelected());
  EXPECT_FALSE(o3_->IsSelected());
}

TEST_F(OptionTest, ClickingSelectedOptionRaisesClickSelectAndUnselectsAllOthersAgain) {
  o1_->Selected(true, false);
  log_.clear();
  // The option is already selected, yet activating it raises click and select again and unselects
  // o2 and o3, which were not selected. The option box is in the group too, but has no recorder
  // and so leaves no entry.
  o1_->Activate();
  std::vector<std::string> expected = {"o2:31:0:0", "o3:31:0:0", "o1:29:0:0", "o1:30:0:0"};
  // Both lists are sorted because the order of events among the options is not part of this check.
  std::sort(log_.begin(), log_.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(log_, expected);
}

TEST_F(OptionTest, UnselectRaisedEvenWithoutSendEvent) {
  o1_->Selected(true, false);
  log_.clear();
  o1_->Selected(false, false);
  EXPECT_EQ(log_, std::vector<std::string>({"o1:31:0:0"}));
}

TEST_F(OptionTest, EmptyGroupTouchesNoOtherControl) {
  ui::Option* lonely = Find<ui::Option>(L"lonely");
  o1_->Selected(true, false);
  log_.clear();
  lonely->Selected(true, true);
  // An ungrouped option must not act as one group with others: o1 keeps its selection and no
  // recorded option gets an event.
  EXPECT_TRUE(o1_->IsSelected());
  EXPECT_TRUE(log_.empty());
}

TEST_F(OptionTest, LeavingGroupDetachesOption) {
  o2_->SetGroup(L"");
  o2_->Selected(true, false);
  o1_->Selected(true, false);
  // Selecting o1 would have unselected o2 if it were still a member. The group shrinks from 4 to
  // 3.
  EXPECT_TRUE(o2_->IsSelected());
  EXPECT_EQ(form_->GetOptionGroup(L"g")->size(), 3u);
  form_->FindControl(L"o2")->GetParent()->Remove(o2_);
  // Messages are pumped before counting again, so work the removal put off can run; the count must
  // stay 3, as o2 had already left.
  ui_test::PumpFor(20);
  EXPECT_EQ(form_->GetOptionGroup(L"g")->size(), 3u);
}

TEST_F(OptionTest, CheckBoxTogglesAndButtonClicks) {
  ui::CheckBox* check = Find<ui::CheckBox>(L"check");
  ui::Button* button = Find<ui::Button>(L"button");
  check->AttachEvent(ui::kEventAll, Recorder("check"));
  button->AttachEvent(ui::kEventAll, Recorder("button"));
  Click(30, 45);
  EXPECT_TRUE(check->IsSelected());
  Click(30, 45);
  EXPECT_FALSE(check->IsSelected());
  check->Selected(false, true);  // unchanged: nothing
  Click(90, 45);
  // The recorders take all events, so only 29, 30 and 31 are kept, in their original order. The
  // check box shows a selection and an unselection but no click entry.
  std::vector<std::string> wanted;
  for (const std::string& entry : log_) {
    if (entry.find(":29:") != std::string::npos || entry.find(":30:") != std::string::npos ||
        entry.find(":31:") != std::string::npos) {
      wanted.push_back(entry);
    }
  }
  EXPECT_EQ(wanted, std::vector<std::string>({"check:30:0:0", "check:31:0:0", "button:29:0:0"}));
  log_.clear();
  button->SendEvent(ui::kEventKeyDown, VK_SPACE, 0, VK_SPACE);
  // The key event itself may be logged as well, so only the last entry is compared.
  EXPECT_EQ(log_.back(), "button:29:0:0");
}

}  // namespace
