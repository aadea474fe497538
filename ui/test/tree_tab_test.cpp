// Tree view folding, indentation and list positions; tab box page switching
// with and without the slide.
#include <gtest/gtest.h>

#include "ui/box/tab_box.h"
#include "ui/box/tree_view.h"
#include "ui/core/window_builder.h"
#include "ui/animation/timer_manager.h"
#include "ui/test/control_fixture.h"
#include "ui/test/guarded_heap.h"

namespace {

// The indent of 20 gives the paddings checked below, and selectedid asks for the last page
// although the tests expect the first one to be shown.
const char kTreeTabSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,300" shadowattached="false">
  <HBox bkcolor="white">
    <TreeView name="tree" width="150" indent="20" vscrollbar="true"/>
    <TabBox name="tabs" selectedid="2">
      <Control name="page0" bkcolor="red"/>
      <Control name="page1" bkcolor="green"/>
      <Control name="page2" bkcolor="blue"/>
    </TabBox>
  </HBox>
</Window>
)";

class TreeTabTest : public ui_test::ControlFixture {
 protected:
  void SetUp() override {
    OpenForm(L"tree_tab.xml", kTreeTabSkin);
    tree_ = Find<ui::TreeView>(L"tree");
    tabs_ = Find<ui::TabBox>(L"tabs");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use both pointers
    // without checking them again.
    ASSERT_TRUE(tree_ && tabs_);
  }
  // Returns a node that belongs to no tree yet. The fixed height gives each row a known extent, so
  // a click 5 pixels below its top lands inside it.
  ui::TreeNode* Node(const std::wstring& name) {
    ui::TreeNode* node = new ui::TreeNode();
    node->SetName(name);
    node->SetFixedHeight(20);
    return node;
  }
  ui::TreeView* tree_ = nullptr;
  ui::TabBox* tabs_ = nullptr;
};

TEST_F(TreeTabTest, NodesTakeDepthIndentAndListPosition) {
  ui::TreeNode* root = tree_->GetRootNode();
  ui::TreeNode* a = Node(L"a");
  ui::TreeNode* b = Node(L"b");
  ASSERT_TRUE(root->AddChildNode(a));
  ASSERT_TRUE(root->AddChildNode(b));
  ui::TreeNode* a1 = Node(L"a1");
  ui::TreeNode* a2 = Node(L"a2");
  ASSERT_TRUE(a->AddChildNode(a1));
  ASSERT_TRUE(a->AddChildNode(a2));
  ui::TreeNode* a1x = Node(L"a1x");
  // a1x is added last but takes row 2, right behind its parent, and pushes a2 to 3 and b to 4.
  ASSERT_TRUE(a1->AddChildNode(a1x));
  // a, a1, a1x, a2, b
  EXPECT_EQ(tree_->GetItemIndex(a1x), 2);
  EXPECT_EQ(tree_->GetItemIndex(a2), 3);
  EXPECT_EQ(tree_->GetItemIndex(b), 4);
  ui::TreeNode* a0 = Node(L"a0");
  // The position counts the children of a, not the rows of the list: child 0 of a is row 1,
  // because a itself holds row 0.
  ASSERT_TRUE(a->AddChildNodeAt(a0, 0));
  EXPECT_EQ(tree_->GetItemIndex(a0), 1);
  ui::TreeNode* a15 = Node(L"a15");
  ASSERT_TRUE(a->AddChildNodeAt(a15, 2));  // after a1 and its child
  // The rows are now a 0, a0 1, a1 2, a1x 3, a15 4, a2 5 and b 6.
  EXPECT_EQ(tree_->GetItemIndex(a15), 4);
  // With four children under a, position 9 lies past the end and is refused, not moved to the last
  // place.
  EXPECT_FALSE(a->AddChildNodeAt(Node(L"far"), 9));

  // Depth starts at 0 for the root's children, and the left padding is depth times indent: 2 * 20
  // = 40 for a1x.
  EXPECT_EQ(a->GetDepth(), 0);
  EXPECT_EQ(a1x->GetDepth(), 2);
  EXPECT_EQ(a->GetLayout()->GetPadding().left, 0);
  EXPECT_EQ(a1->GetLayout()->GetPadding().left, 20);
  EXPECT_EQ(a1x->GetLayout()->GetPadding().left, 40);
  EXPECT_EQ(a->GetDescendantNodeCount(), 5);
  // The inserts in the middle shifted later rows, so the index stored in each element is compared
  // with its real row.
  for (int i = 0; i < tree_->GetCount(); ++i) {
    EXPECT_EQ(static_cast<ui::ListContainerElement*>(tree_->GetItemAt(i))->GetIndex(), i);
  }
}

TEST_F(TreeTabTest, ClickFoldsAndUnfoldsBranch) {
  ui::TreeNode* root = tree_->GetRootNode();
  ui::TreeNode* a = Node(L"a");
  ui::TreeNode* a1 = Node(L"a1");
  ui::TreeNode* a1x = Node(L"a1x");
  ui::TreeNode* b = Node(L"b");
  root->AddChildNode(a);
  a->AddChildNode(a1);
  a1->AddChildNode(a1x);
  root->AddChildNode(b);
  // Folding the inner branch first lets the end of the test show that unfolding a keeps the state
  // of a1.
  a1->SetExpand(false);
  Settle();
  EXPECT_FALSE(a1x->IsVisible());
  tree_->AttachEvent(ui::kEventSelect, Recorder("tree"));
  a->AttachEvent(ui::kEventClick, Recorder("a"));
  // a is the first row and stays in place when folded, so this rectangle serves both clicks, and
  // its bottom edge is where b must move up to.
  RECT rc = a->GetPos();
  Click(rc.left + 5, rc.top + 5);
  EXPECT_FALSE(a->IsExpand());
  EXPECT_FALSE(a1->IsVisible());
  EXPECT_FALSE(a1x->IsVisible());
  Settle();
  EXPECT_EQ(b->GetPos().top, rc.bottom);  // the folded branch takes no room
  // Compared before the second click, so the log holds one click only: the node's own event first,
  // then the tree's selection.
  EXPECT_EQ(log_, std::vector<std::string>({"a:29:0:0", "tree:30:0:-1"}));
  Click(rc.left + 5, rc.top + 5);
  EXPECT_TRUE(a->IsExpand());
  EXPECT_TRUE(a1->IsVisible());
  EXPECT_FALSE(a1x->IsVisible());  // its own branch is still folded
}

TEST_F(TreeTabTest, TabBoxShowsFirstPageWhateverSelectedIdSays) {
  EXPECT_EQ(tabs_->GetCurSel(), 0);
  EXPECT_TRUE(tabs_->GetItemAt(0)->IsVisible());
  EXPECT_FALSE(tabs_->GetItemAt(1)->IsVisible());
  EXPECT_FALSE(tabs_->GetItemAt(2)->IsVisible());
}

// Selecting the current page again succeeds without a second event. Index 3 is one past the last
// page, so it fails and leaves page 2 selected.
TEST_F(TreeTabTest, TabBoxSelectRaisesEventOnce) {
  tabs_->AttachEvent(ui::kEventSelect, Recorder("tabs"));
  EXPECT_TRUE(tabs_->SelectItem(2));
  EXPECT_TRUE(tabs_->SelectItem(2));
  EXPECT_FALSE(tabs_->SelectItem(3));
  EXPECT_EQ(log_, std::vector<std::string>({"tabs:30:2:0"}));
  EXPECT_TRUE(tabs_->GetItemAt(2)->IsVisible());
  EXPECT_FALSE(tabs_->GetItemAt(0)->IsVisible());
  Settle();
  RECT rc = tabs_->GetPos();
  EXPECT_EQ(PixelAt(rc.left + 10, rc.top + 10), 0x2B7BE0u);
}

TEST_F(TreeTabTest, TabBoxIndexFollowsInsertAndRemove) {
  tabs_->SelectItem(1);
  ui::Control* inserted = new ui::Control();
  ASSERT_TRUE(tabs_->AddAt(inserted, 0));
  // The selection follows the page and not the number: page1 moved from 1 to 2 when a page was put
  // before it.
  EXPECT_EQ(tabs_->GetCurSel(), 2);
  EXPECT_FALSE(inserted->IsVisible());
  ASSERT_TRUE(tabs_->Remove(tabs_->GetItemAt(2)));  // the current page
  // When the current page goes, the box falls back to page 0, here the inserted one, which was
  // hidden until now and must become visible.
  EXPECT_EQ(tabs_->GetCurSel(), 0);
  EXPECT_TRUE(tabs_->GetItemAt(0)->IsVisible());
  // The pages left are the inserted one, page0 and page2, so this selects page2, and removing the
  // first page shifts it to 1.
  tabs_->SelectItem(2);
  ASSERT_TRUE(tabs_->Remove(tabs_->GetItemAt(0)));
  EXPECT_EQ(tabs_->GetCurSel(), 1);
}

TEST_F(TreeTabTest, FadeSwitchHidesOldPageWhenSlideEnds) {
  tabs_->SetFadeSwitch(true);
  ui::Control* old_page = tabs_->GetItemAt(0);
  ASSERT_TRUE(tabs_->SelectItem(1));
  // Until the slide ends the old page stays opaque and takes the mouse; both change only at
  // completion.
  EXPECT_EQ(old_page->GetAlpha(), 255);
  EXPECT_TRUE(old_page->IsMouseEnabled());
  ASSERT_TRUE(ui_test::PumpUntil([&] { return old_page->GetAlpha() == 0; }));
  EXPECT_FALSE(old_page->IsMouseEnabled());
  EXPECT_TRUE(old_page->IsVisible());  // with the slide every page keeps its visible flag
  EXPECT_EQ(tabs_->GetItemAt(1)->GetRenderOffset().x, 0);
}

TEST(TreeViewTest, SkinNodesJoinUnderRootAndOtherControlsAreRefused) {
  ui_test::EnsureToolkit();
  ui::WindowBuilder builder;
  ui::Control* made = builder.Create(
      L"<Window><TreeView indent=\"12\"><TreeNode name=\"a\"/><Control name=\"plain\"/>"
      L"<TreeNode name=\"b\"/></TreeView></Window>");
  ui::TreeView* tree = dynamic_cast<ui::TreeView*>(made);
  ASSERT_NE(tree, nullptr);
  // The plain control between the two nodes is refused, and the nodes around it still join in
  // their order.
  EXPECT_EQ(tree->GetCount(), 2);
  EXPECT_EQ(tree->GetRootNode()->GetChildNodeCount(), 2);
  EXPECT_EQ(tree->GetIndent(), 12);
  EXPECT_EQ(tree->GetItemAt(1)->GetName(), L"b");
  // The box operations of a tree change nothing.
  EXPECT_TRUE(tree->RemoveAt(0));
  EXPECT_EQ(tree->GetCount(), 2);
  // No window took over the built tree, so the test has to delete it.
  delete made;
}

// Deleting a tab box while its pages slide: the slides' timers go with the
// pages and no step or completion runs afterwards. The box and its pages live
// in the guarded heap, where touching them once freed ends the program.
TEST(TabBoxTest, DestroyedDuringSlideRunsNoCompletion) {
  ui_test::EnsureToolkit();
  ui::TimerManager* timers = ui::TimerManager::GetInstance();
  ui_test::PumpFor(20);
  // Other timers may exist, so later counts are compared with this baseline and not with zero.
  const size_t idle = timers->GetPendingCount();
  // The scope has to begin before the box and pages are allocated, or they would not land in the
  // guarded heap.
  ui_test::GuardedHeapScope guard;
  auto* tabs = new ui::TabBox();
  tabs->SetFadeSwitch(true);
  ui::Control* old_page = new ui::Control();
  ui::Control* new_page = new ui::Control();
  ASSERT_TRUE(tabs->Add(old_page));
  ASSERT_TRUE(tabs->Add(new_page));
  // No window lays out this box, so it gets its size by hand before the slide starts.
  tabs->SetPos(RECT{0, 0, 300, 100});
  ASSERT_TRUE(tabs->SelectItem(1));
  // Both slides run, and the old page's completion (which hides it) is due.
  ui::AnimationPlayer* leaving =
      old_page->GetAnimationManager().GetAnimationPlayer(ui::kAnimationInoutXFromRight);
  ASSERT_NE(leaving, nullptr);
  EXPECT_TRUE(leaving->IsPlaying());
  EXPECT_EQ(old_page->GetAlpha(), 255);
  // One timer for the leaving page and one for the entering page.
  EXPECT_EQ(timers->GetPendingCount(), idle + 2);
  ASSERT_TRUE(ui_test::GuardedHeapScope::IsGuarded(tabs));

  delete tabs;
  // After the delete these pointers serve only as addresses to look up.
  EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(tabs));
  EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(old_page));
  EXPECT_TRUE(ui_test::GuardedHeapScope::IsFreed(leaving));
  // Pumping gives a leftover step the chance to run and touch freed memory before the count is
  // checked.
  ui_test::PumpFor(100);
  EXPECT_EQ(timers->GetPendingCount(), idle);
}

}  // namespace
