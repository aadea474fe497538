/*
 * Fills a list with documents from the document manager and hands new files to it for upload.
 * InitWindow registers two callbacks and asks for the first page; reaching the bottom of the list
 * asks for the next, and OnDocInfoList appends what arrives. A chosen file must pass CheckDocFile
 * before its upload starts and its row appears at the top. Later conversion notices find their row
 * by document id.
 */
#include "gui/chatroom/doc_form.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>

#include "app/modal_wnd/file_dialog_ex.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/doc_item.h"
#include "module/doc/doc_manager.h"
#include "ui/box/list_box.h"
#include "ui/core/event_args.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace vel_chatroom {

namespace {

const wchar_t kDocPatterns[] = L"*.pdf;*.ppt;*.pptx";
const wchar_t kDocItemSkin[] = L"chatroom//doc_item.xml";

}  // namespace

const wchar_t DocForm::kClassName[] = L"DocForm";

int GetDocSourceType(const std::wstring& extension) {
  if (extension == L".ppt") return 1;
  if (extension == L".pptx") return 2;
  if (extension == L".pdf") return 3;
  return 0;
}

// The outputs are written only after the last check, so a false result leaves them untouched. Each
// of them may be null when the caller has no use for it.
bool CheckDocFile(const std::wstring& path, std::string* utf8_path, std::string* utf8_name,
                  int* source_type) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // The size comes in two 32-bit halves. A file of exactly 4 GB has a low half of 0 and a high
  // half of 1, so only both at zero mean empty.
  if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return false;
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  // "C:\docs\Plan.v2.PPTX" gives ".PPTX", lowered to ".pptx" and so type 2. When the only dot is
  // in a folder name, the piece contains a slash, matches no type and is refused.
  std::wstring extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  const int type = GetDocSourceType(extension);
  if (type == 0) return false;
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  if (utf8_path) *utf8_path = vbase::UTF16ToUTF8(path);
  if (utf8_name) *utf8_name = vbase::UTF16ToUTF8(name);
  if (source_type) *source_type = type;
  return true;
}

// Gives back the registrations InitWindow took, as the manager is not owned by this window.
DocForm::~DocForm() {
  for (const auto& unregister : unregister_callbacks_) unregister();
}

void DocForm::InitWindow() {
  using namespace std::placeholders;
  GetRoot()->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&DocForm::OnClicked, this, _1));
  list_docs_ = dynamic_cast<ui::ListBox*>(FindControl(L"list_docs"));
  if (list_docs_)
    list_docs_->AttachEvent(ui::kEventScrollChange, vbase::BindWeakMember(&DocForm::OnListScroll, this, _1));

  vel_comp::DocManager* manager = vel_comp::DocManager::GetInstance();
  // Both callbacks are registered before the first request, so its answer finds them in place.
  unregister_callbacks_.push_back(
      manager->RegDocTransNotify(vbase::BindWeakMember(&DocForm::OnDocTransNotify, this, _1, _2)));
  unregister_callbacks_.push_back(
      manager->RegDocInfoList(vbase::BindWeakMember(&DocForm::OnDocInfoList, this, _1, _2)));
  manager->GetDocInfoList(std::string());
}

bool DocForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender || event->sender->GetName() != L"btn_upload") return true;
  std::wstring display = ui::MutiLanSupport::GetInstance()->GetStringById(L"STRING_DOC_FILE");
  display += L"(";
  display += kDocPatterns;
  display += L")";
  std::map<std::wstring, std::wstring> filters;
  filters[display] = kDocPatterns;
  CFileDialogEx* dialog = new CFileDialogEx();
  dialog->SetFilter(filters);
  dialog->ofn.hwndOwner = GetHWND();
  // OnFileChosen takes a single path, so choosing several files is switched off.
  dialog->ofn.Flags &= ~OFN_ALLOWMULTISELECT;
  // The runner owns the dialog from here, also when its thread fails.
  dialog->ShowOpenDialogAsync(ToWeakCallback([this](BOOL chosen, std::wstring path) {
    OnFileChosen(chosen != FALSE, path);
  }));
  return true;
}

void DocForm::OnFileChosen(bool chosen, const std::wstring& path) {
  std::string utf8_path, name;
  int source_type = 0;
  // The dialog's filter is no guarantee, since a user can type any file name; the file is checked
  // again here.
  if (!chosen || !CheckDocFile(path, &utf8_path, &name, &source_type)) return;
  const std::string upload_id =
      vel_comp::DocManager::GetInstance()->UploadDoc(std::string(), utf8_path, name, source_type);
  AddUploadItem(upload_id, utf8_path, name, source_type);
}

// Returns null without a list control. An index at or past the count appends: with 5 rows, 5 adds
// at the end and 0 goes in front.
DocItem* DocForm::CreateRow(size_t index) {
  if (!list_docs_) return nullptr;
  DocItem* row = new DocItem();
  ui::GlobalResources::FillBoxFromCachedXml(row, kDocItemSkin);
  if (index >= static_cast<size_t>(list_docs_->GetCount()))
    list_docs_->Add(row);
  else
    list_docs_->AddAt(row, index);
  row->InitControl();
  return row;
}

DocItem* DocForm::AddUploadItem(const std::string& upload_id, const std::string& path,
                                const std::string& name, int source_type) {
  DocItem* row = CreateRow(0);
  if (!row) return nullptr;
  // The document id stays unset here; the row is given the upload id instead.
  vel::DocTransInfo info;
  info.state = 1;
  info.file_path = path;
  info.name = name;
  info.source_type = source_type;
  row->SetDocInfo(info, upload_id);
  list_docs_->ScrollToTop();
  return row;
}

void DocForm::OnDocInfoList(int32_t count, const std::list<vel::DocTransInfo>& docs) {
  // The total over all pages, not the size of this one; OnListScroll compares it with the number
  // of rows.
  doc_total_ = count;
  list_loading_ = false;
  vel_comp::DocManager* manager = vel_comp::DocManager::GetInstance();
  for (const vel::DocTransInfo& info : docs) {
    // A document uploaded in this window already has its row, which
    // follows the upload: the listed copy would only repeat it.
    bool present = false;
    for (int i = 0; i < list_docs_->GetCount() && !present; ++i) {
      auto* row = dynamic_cast<DocItem*>(list_docs_->GetItemAt(i));
      // An entry without an id never counts as present, or it would match a row that has no id
      // yet.
      present = row && !info.id.empty() && row->GetDocId() == info.id;
    }
    if (present) continue;
    DocItem* row = CreateRow(static_cast<size_t>(list_docs_->GetCount()));
    if (row) row->SetDocInfo(info, manager->GetUploadIdByDocId(info.id));
  }
}

bool DocForm::OnListScroll(ui::EventArgs* event) {
  if (!list_docs_ || event->sender != list_docs_) return true;
  const SIZE pos = list_docs_->GetScrollPos();
  const SIZE range = list_docs_->GetScrollRange();
  // Asks only at the bottom, with documents left and no request under way. With a total of 45 and
  // 20 rows the next page is requested; at 45 rows nothing more is.
  if (pos.cy < range.cy || list_docs_->GetCount() >= doc_total_ || list_loading_) return true;
  auto* last = dynamic_cast<DocItem*>(list_docs_->GetItemAt(list_docs_->GetCount() - 1));
  const std::string last_id = last ? last->GetDocId() : std::string();
  // The next page continues after the last row's id. An empty one would ask for the start of the
  // list again, as InitWindow does.
  if (last_id.empty()) return true;
  // Set before the call: set afterwards, it would overwrite the reset by an answer delivered
  // during the call, and paging would stop.
  list_loading_ = true;
  vel_comp::DocManager::GetInstance()->GetDocInfoList(last_id);
  return true;
}

void DocForm::OnDocTransNotify(int32_t code, const vel::DocTransInfo& info) {
  if (!list_docs_) return;
  for (int i = 0; i < list_docs_->GetCount(); ++i) {
    auto* row = dynamic_cast<DocItem*>(list_docs_->GetItemAt(i));
    // Notices without an id, or for a document that has no row, are dropped.
    if (row && !info.id.empty() && row->GetDocId() == info.id) {
      row->OnTransNotify(code, info);
      return;
    }
  }
}

}  // namespace vel_chatroom
