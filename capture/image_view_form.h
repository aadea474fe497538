// The image viewer: one borderless window per process showing a picture
// with fit, zoom steps, rotation, dragging, save-as, maximise and restore,
// a short-lived zoom tip, and previous/next stepping through a list.
#ifndef CAPTURE_IMAGE_VIEW_FORM_H_
#define CAPTURE_IMAGE_VIEW_FORM_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/callback/weak_callback.h"
#include "ui/core/window_impl_base.h"

class UiImageView;

class ImageViewForm : public ui::WindowImplBase {
 public:
  ImageViewForm() = default;
  ~ImageViewForm() override;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return L"ImageViewForm"; }
  void InitWindow() override;
  std::wstring GetZipFileName() const override { return L"imageview.zip"; }
  ui::Control* CreateControl(const std::wstring& tag) override;
  LRESULT OnNcHitTest(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnMouseWheel(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnLButtonDown(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnLButtonUp(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  LRESULT OnMouseMove(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"imageview"; }
  std::wstring GetSkinFile() override { return L"imageview.xml"; }

  // Shows a picture; false for an empty path.
  bool OpenImage(bool resize, bool forbid_save, const std::wstring& path);
  void ShowScaleInfo(bool show);
  void UpdateNavButtons();
  void UpdateNumInfo();
  void UpdateToolBar();
  // The same for the cursor at |point| (client coordinates).
  void UpdateToolBarAt(POINT point);
  void DisableImageButtons();
  // The picture's display size and the margin around it in the window.
  void CalcWindowSize(int& width, int& height, int& margin);
  void OnMaximized();
  void OnRestored();
  bool IsPointOnButton(int x, int y);
  static bool GetImageExtension(const std::wstring& path, std::wstring& extension);
  void OnSaveFileCallback(BOOL result, const std::wstring& path);

  UiImageView* GetImageView() const { return image_view_; }
  const std::wstring& GetCurrentPath() const { return current_path_; }

 private:
  bool OnClicked(ui::EventArgs* event);
  void ShowSaveDialog();
  void SetImageMargin(int margin);
  POINT CursorInWindow() const;
  bool IsWindowMaximized() const;

  ui::Control* back_image_ = nullptr;
  ui::Control* gif_image_ = nullptr;
  UiImageView* image_view_ = nullptr;
  ui::Control* close_btn_ = nullptr;
  ui::Control* close_btn_max_ = nullptr;
  ui::Control* scale_info_bg_ = nullptr;
  ui::Control* scale_info_ = nullptr;
  ui::Control* preimage_btn_ = nullptr;
  ui::Control* nextimage_btn_ = nullptr;
  ui::Control* tool_bar_ = nullptr;
  ui::Control* tool_bar_btns_ = nullptr;
  ui::Control* num_tip_bg_ = nullptr;
  ui::Control* num_info_ = nullptr;
  ui::Control* normal_btn_ = nullptr;
  ui::Control* max_btn_ = nullptr;
  ui::Control* restore_btn_ = nullptr;
  ui::Control* magnify_btn_ = nullptr;
  ui::Control* reduce_btn_ = nullptr;
  ui::Control* rotate_btn_ = nullptr;
  ui::Control* save_btn_ = nullptr;

  std::wstring current_path_;
  vbase::WeakCallbackFlag tip_flag_;
  bool dragging_ = false;
  POINT last_cursor_ = {0, 0};
  bool pending_tip_ = false;
};

class ImageViewManager {
 public:
  struct ImageEntry {
    std::wstring message_id;
    std::wstring second;  // only tested for emptiness
    std::wstring path;
  };

  static ImageViewManager* GetInstance();

  // Opens (or reuses) the viewer for a picture; `forbid_save` disables
  // "save_btn" (burn-after-reading pictures). Always true.
  bool ShowImageViewForm(const std::wstring& path, bool resize, bool forbid_save, const std::wstring& message_id);
  bool StepImage(bool forward);
  bool HasNeighbour(bool forward) const;
  void GetImagePosition(int& position, int& count) const;

  ImageViewForm* GetForm() const { return form_; }
  void OnFormDestroyed(ImageViewForm* form);
  void SetImageList(const std::vector<ImageEntry>& list) { image_list_ = list; }

 private:
  ImageViewManager() = default;
  int FindCurrent() const;

  ImageViewForm* form_ = nullptr;
  std::wstring current_id_;
  std::vector<ImageEntry> image_list_;
};

#endif  // CAPTURE_IMAGE_VIEW_FORM_H_
