#ifndef UI_BOX_TREE_VIEW_H_
#define UI_BOX_TREE_VIEW_H_

#include <string>
#include <vector>

#include "ui/box/list_box.h"

namespace ui {

class TreeView;

// A list item that knows its tree, parent node, depth and child nodes, and
// folds or unfolds when clicked.
class TreeNode : public ListContainerElement {
 public:
  TreeNode() = default;

  void SetWindowAndParent(Window* window, Box* parent, bool init) override;
  bool IsVisible() const override;
  void SetInternalVisible(bool visible) override;

  // Click handler of the child nodes: toggles the clicked node.
  virtual bool OnClickItem(EventArgs* event);

  bool AddChildNodeAt(TreeNode* node, size_t index);
  bool AddChildNode(TreeNode* node) { return AddChildNodeAt(node, child_nodes_.size()); }
  int GetDescendantNodeCount() const;
  int GetChildNodeCount() const { return static_cast<int>(child_nodes_.size()); }
  TreeNode* GetChildNode(size_t index) const {
    return index < child_nodes_.size() ? child_nodes_[index] : nullptr;
  }

  bool IsExpand() const { return expanded_; }
  void SetExpand(bool expanded);
  TreeView* GetTreeView() const { return tree_view_; }
  void SetTreeView(TreeView* tree) { tree_view_ = tree; }
  TreeNode* GetParentNode() const { return parent_node_; }
  int GetDepth() const { return depth_; }
  void SetDepth(int depth) { depth_ = depth; }

 private:
  bool expanded_ = true;
  TreeView* tree_view_ = nullptr;
  TreeNode* parent_node_ = nullptr;
  int depth_ = -1;
  std::vector<TreeNode*> child_nodes_;
};

// A vertical list of tree nodes in depth-first order; folded branches are
// left out of layout and painting.
class TreeView : public ListBox {
 public:
  TreeView();
  ~TreeView() override;

  void SetWindowAndParent(Window* window, Box* parent, bool init) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  // Nodes enter the list through TreeNode::AddChildNodeAt; a node handed to
  // Add is appended under the root, anything else is refused.
  bool Add(Control* control) override;
  bool AddAt(Control* control, size_t index) override;
  bool Remove(Control* control) override { return true; }
  bool RemoveAt(size_t index) override { return true; }
  void RemoveAll() override {}

  TreeNode* GetRootNode() const { return root_node_; }
  int GetIndent() const { return indent_; }
  void SetIndent(int indent) { indent_ = indent; }

 private:
  int indent_ = 0;
  TreeNode* root_node_ = nullptr;
};

}  // namespace ui

#endif  // UI_BOX_TREE_VIEW_H_
