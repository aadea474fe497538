// The emoticon and sticker picker: a small borderless pop-up opened at a
// screen point. A click on a face reports its tag (such as "[微笑]"), a
// click on a sticker its catalog and name; either closes the pop-up, as do
// losing the focus and Escape. The chat's tool bar opens it with stickers,
// the classroom's chat with emoticons only. Every report is posted to the
// UI thread, so that it runs after the click and once the pop-up is
// closing. A new picker is made for every opening; it deletes itself.
#ifndef GUI_SESSION_EMOJI_EMOJI_FORM_H_
#define GUI_SESSION_EMOJI_EMOJI_FORM_H_

#include <functional>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "ui/core/event_args.h"

namespace ui {
class Box;
}  // namespace ui

namespace vel_comp {

class EmojiForm : public WindowEx {
 public:
  typedef std::function<void(const std::wstring& face_tag)> OnSelectEmotion;
  typedef std::function<void(const std::wstring& catalog, const std::wstring& name)> OnSelectSticker;
  typedef std::function<void()> OnEmotionClose;

  static const wchar_t kClassName[];

  EmojiForm() = default;

  void Close(UINT code = IDOK) override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"emoji"; }
  std::wstring GetSkinFile() override { return L"emoji_form.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }

  // Shows the pop-up with its top-left corner at |point| (screen
  // coordinates), topmost, owned by |owner| (the window it was opened
  // from, which gets the keyboard back when the pop-up goes). Any callback
  // may be empty. When the pop-up cannot be made, only |on_close| is
  // reported and the picker is deleted at once: it is not to be touched
  // after this call.
  void ShowEmoji(bool only_emoji, POINT point, const OnSelectEmotion& on_emotion,
                 const OnSelectSticker& on_sticker, const OnEmotionClose& on_close, HWND owner = nullptr);

  bool closing() const { return closing_; }

 private:
  bool OnSelChanged(ui::EventArgs* event);
  bool OnEmojiClicked(ui::EventArgs* event);
  bool OnStickerClicked(ui::EventArgs* event);
  // Fills the catalog's page with |count| stickers.
  void AddSticker(int count, const std::wstring& catalog);
  // The page of the tab |option| stands for: the faces, or a catalog's.
  void ShowPageOf(const std::wstring& option);

  OnSelectEmotion on_emotion_;
  OnSelectSticker on_sticker_;
  OnEmotionClose on_close_;
  bool only_emoji_ = false;
  bool closing_ = false;
  bool close_reported_ = false;
  ui::Box* emoji_tile_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_EMOJI_EMOJI_FORM_H_
