/*
 * Keeps a tree of nodes inside a flat list that holds them in depth-first order. AddChildNodeAt
 * links a node to its parent and computes its list position; the parent must already belong to a
 * tree. Folding changes one flag and rearranges the list, and IsVisible walks up the parents to
 * see whether a node shows. The root parents the top-level nodes but is not in the list itself.
 */
#include "ui/box/tree_view.h"

#include <cwchar>

#include "ui/core/window.h"

namespace ui {

void TreeNode::SetWindowAndParent(Window* window, Box* parent, bool init) {
  for (TreeNode* node : child_nodes_) node->SetWindowAndParent(window, this, init);
  for (Control* child : items_) child->SetWindowAndParent(window, this, init);
  PlaceHolder::SetWindowAndParent(window, parent, init);
  if (init && window && !group_.empty()) window->JoinOptionGroup(group_, this);
}

bool TreeNode::IsVisible() const {
  if (!visible_ || !internal_visible_) return false;
  if (!parent_node_) return true;
  return parent_node_->expanded_ && parent_node_->IsVisible();
}

void TreeNode::SetInternalVisible(bool visible) {
  internal_visible_ = visible;
  if (!visible && window_ && window_->GetFocus() == this) window_->SetFocus(nullptr);
  if (!IsVisible()) StopGifPlay();
  ShowChildren(visible_ && internal_visible_);
}

bool TreeNode::OnClickItem(EventArgs* event) {
  TreeNode* node = dynamic_cast<TreeNode*>(event->sender);
  if (!node) return true;
  node->SetExpand(!node->expanded_);
  return true;
}

void TreeNode::SetExpand(bool expanded) {
  if (expanded == expanded_) return;
  // Descendants keep their own flags, so a branch folded inside this one is still folded when this
  // one opens again.
  expanded_ = expanded;
  if (tree_view_) tree_view_->Arrange();
}

int TreeNode::GetDescendantNodeCount() const {
  int count = static_cast<int>(child_nodes_.size());
  for (TreeNode* node : child_nodes_) count += node->GetDescendantNodeCount();
  return count;
}

bool TreeNode::AddChildNodeAt(TreeNode* node, size_t index) {
  if (!node || index > child_nodes_.size() || !tree_view_) return false;
  child_nodes_.insert(child_nodes_.begin() + index, node);
  node->depth_ = depth_ + 1;
  node->parent_node_ = this;
  node->tree_view_ = tree_view_;
  if (window_) window_->RegisterControlTree(node, node->GetParent());

  RECT padding = layout_->GetPadding();
  // Indents add up through the parent's padding: with an indent of 20, top-level nodes get the
  // root's padding, their children 20 more, grandchildren 40 more.
  if (this != tree_view_->GetRootNode()) padding.left += tree_view_->GetIndent();
  node->GetLayout()->SetPadding(padding);
  node->AttachEvent(kEventClick,
                    vbase::BindWeakMember(&TreeNode::OnClickItem, this, std::placeholders::_1));

  int position = (this == tree_view_->GetRootNode() ? -1 : GetIndex()) + 1 +
                 static_cast<int>(index);
  // Folded descendants count too, as they keep their list slots. For a parent at 4, index 1 and a
  // first child with 2 descendants, the position is 4 + 1 + 1 + 2 = 8.
  for (size_t i = 0; i < index; ++i) position += child_nodes_[i]->GetDescendantNodeCount();
  // The qualified call skips TreeView::AddAt, which would link the node a second time, under the
  // root.
  return tree_view_->ListBox::AddAt(node, static_cast<size_t>(position));
}

TreeView::TreeView() : ListBox(new VLayout()) {
  root_node_ = new TreeNode();
  root_node_->SetTreeView(this);
  root_node_->SetDepth(-1);
}

TreeView::~TreeView() {
  delete root_node_;
  root_node_ = nullptr;
}

void TreeView::SetWindowAndParent(Window* window, Box* parent, bool init) {
  ListBox::SetWindowAndParent(window, parent, init);
  // The root runs last, so every node ends with its parent node as parent.
  root_node_->SetWindowAndParent(window, parent, init);
}

void TreeView::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"indent") {
    indent_ = static_cast<int>(wcstol(value.c_str(), nullptr, 10));
    return;
  }
  ListBox::SetAttribute(name, value);
}

bool TreeView::Add(Control* control) {
  TreeNode* node = dynamic_cast<TreeNode*>(control);
  if (!node) return false;
  return root_node_->AddChildNode(node);
}

bool TreeView::AddAt(Control* control, size_t index) {
  TreeNode* node = dynamic_cast<TreeNode*>(control);
  if (!node) return false;
  // The index counts the root's child nodes, not list rows.
  return root_node_->AddChildNodeAt(node, index);
}

}  // namespace ui
