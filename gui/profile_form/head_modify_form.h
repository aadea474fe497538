// The head image editor: the user picks a picture, chooses a square of it
// with a frame that moves and resizes, watches the result in a large and a
// small round preview, then saves the square as PNG and uploads it; the
// uploaded file's URL goes to whoever opened the editor. One editor at a
// time, for a user or for a team; opening it for another target retargets
// it completely.
#ifndef GUI_PROFILE_FORM_HEAD_MODIFY_FORM_H_
#define GUI_PROFILE_FORM_HEAD_MODIFY_FORM_H_

#include <windows.h>
#include <gdiplus.h>

#include <functional>
#include <memory>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "sdk/sdk_defines.h"

namespace ui {
class Control;
class EventArgs;
}  // namespace ui

namespace vel_comp {

class HeadPreviewControl;
class HeadSelectControl;
class HeadViewControl;

class HeadModifyForm : public WindowEx {
 public:
  static const wchar_t kClassName[];  // "HeadModifyForm", also the window id
  typedef std::function<void(const std::string& id, const std::string& url)> CompletionCallback;

  // The open editor brought forward, or a new one; either way it now works
  // for |save_path| (empty: a temporary file in the user photo folder) and
  // |id|, and reports to |done|. Null when no window may open.
  static HeadModifyForm* Open(const std::wstring& save_path, const std::string& id, const CompletionCallback& done);
  // Lets the team information window reach the editor.
  static void InstallTeamIconEditor();

  HeadModifyForm(const std::wstring& save_path, const std::string& id);
  ~HeadModifyForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  ui::Control* CreateControl(const std::wstring& tag) override;
  LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"profile_form"; }
  std::wstring GetSkinFile() override { return L"head_modify.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  virtual bool OnButtonClick(ui::EventArgs* event);

  // The answer of the file dialog (public: tests hand in a file).
  void OnImageFileChosen(bool confirmed, const std::wstring& path);
  void RequestClose();

  const std::string& id() const { return id_; }
  const std::wstring& save_path() const { return save_path_; }
  bool loading() const { return loading_; }
  RECT frame_rect() const { return frame_rect_; }
  // The picture's place in the window (client coordinates).
  RECT view_rect() const;
  SIZE display_size() const { return display_size_; }
  POINT view_margin() const { return view_margin_; }
  HeadViewControl* view() const { return view_; }
  HeadPreviewControl* big_preview() const { return big_preview_; }
  HeadPreviewControl* small_preview() const { return small_preview_; }

 private:
  void Retarget(const std::wstring& save_path, const std::string& id, const CompletionCallback& done);
  void LoadCurrentHead();
  void ShowCurrentHead();
  void OnSelectImage();
  void ShowInvalidImage();
  void BeginImageLoad();
  void LoadImageStep();
  void ComputeImageLayout();
  void ApplyImageLayout();
  void ShowLoadingIndicator(bool show);
  void SetHitCursor(int hit);
  void DragCropFrame(int hit, POINT position, POINT last_position);
  RECT GetCropBounds() const;
  void SetFrame(int left, int top, int size);
  void UpdatePreviews(bool final);
  // A saved picture on its way to the service, and whom it is for.
  struct Upload {
    std::wstring path;
    std::string id;
    bool temporary;  // a file of the editor's own, deleted once uploaded
    CompletionCallback done;
    int generation;
  };
  // Drops the picture, crop and load of the previous target.
  void StartClean();
  void OnSaveImage();
  void StartUpload(const Upload& upload);
  void OnUploadResult(const Upload& upload, vel::VELResCode code, const std::string& url);
  void ShowSaveFailed();
  void OnMsgBoxResult(int result);
  void RememberFrame();

  std::wstring save_path_;
  std::string id_;
  CompletionCallback done_;

  ui::Control* head_panel_ = nullptr;
  HeadViewControl* view_ = nullptr;
  HeadSelectControl* frame_ = nullptr;
  HeadPreviewControl* big_preview_ = nullptr;
  HeadPreviewControl* small_preview_ = nullptr;
  ui::Control* caption_panel_ = nullptr;
  ui::Control* select_btn_ = nullptr;
  ui::Control* save_btn_ = nullptr;
  ui::Control* local_upload_btn_ = nullptr;
  ui::Control* loading_indicator_ = nullptr;

  SIZE view_area_ = {400, 300};
  SIZE display_size_ = {0, 0};
  POINT view_margin_ = {0, 0};
  int frame_size_ = 0;
  RECT frame_rect_ = {};

  bool dragging_ = false;
  int drag_hit_ = 0;
  POINT grab_offset_ = {0, 0};
  POINT last_screen_ = {0, 0};

  std::wstring chosen_path_;
  bool layout_pending_ = false;
  bool close_requested_ = false;
  bool loading_ = false;
  std::wstring saved_path_;
  std::unique_ptr<Gdiplus::Bitmap> current_head_;
  // Counts the targets: work posted for an earlier one is dropped.
  int generation_ = 0;
};

}  // namespace vel_comp

#endif  // GUI_PROFILE_FORM_HEAD_MODIFY_FORM_H_
