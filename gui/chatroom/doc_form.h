// The document list window: the signed-in account's documents at the
// transcoding service, loaded page by page as the list is scrolled, and the
// upload of a new PDF or presentation. The rows (DocItem) carry each
// document's states and actions; the service calls and local page files
// belong to the document manager. One window at a time ("DocForm").
#ifndef GUI_CHATROOM_DOC_FORM_H_
#define GUI_CHATROOM_DOC_FORM_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "sdk/doc_trans.h"

namespace ui {
class ListBox;
struct EventArgs;
}  // namespace ui

namespace vel_chatroom {

class DocItem;

// 1 ".ppt", 2 ".pptx", 3 ".pdf" (lower case), 0 for anything else.
int GetDocSourceType(const std::wstring& extension);
// True for an existing, non-empty file of a type the service converts; then
// gives its path and file name in UTF-8 and its source type.
bool CheckDocFile(const std::wstring& path, std::string* utf8_path, std::string* utf8_name,
                  int* source_type);

class DocForm : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];

  DocForm() = default;
  ~DocForm() override;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L"chatroom"; }
  std::wstring GetSkinFile() override { return L"doc_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  virtual bool OnClicked(ui::EventArgs* event);

  void OnFileChosen(bool chosen, const std::wstring& path);
  DocItem* AddUploadItem(const std::string& upload_id, const std::string& path,
                         const std::string& name, int source_type);
  void OnDocInfoList(int32_t count, const std::list<vel::DocTransInfo>& docs);
  bool OnListScroll(ui::EventArgs* event);
  void OnDocTransNotify(int32_t code, const vel::DocTransInfo& info);

  ui::ListBox* list_docs() const { return list_docs_; }
  int doc_total() const { return doc_total_; }
  bool list_loading() const { return list_loading_; }

 private:
  DocItem* CreateRow(size_t index);

  ui::ListBox* list_docs_ = nullptr;
  int doc_total_ = 0;
  bool list_loading_ = false;
  std::list<std::function<void()>> unregister_callbacks_;
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_DOC_FORM_H_
