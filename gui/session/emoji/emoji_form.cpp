#include "gui/session/emoji/emoji_form.h"

#include <cwchar>
#include <vector>

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "module/emoji/emoji_info.h"
#include "module/emoji/sticker_catalog.h"
#include "ui/box/tab_box.h"
#include "ui/control/button.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

namespace {

const wchar_t kStickerOptionPrefix[] = L"sticker_op_";
const wchar_t kStickerPagePrefix[] = L"sticker_";
const size_t kStickerOptionPrefixLength = sizeof(kStickerOptionPrefix) / sizeof(wchar_t) - 1;
// A catalog's page never holds more than this, whatever its tab says.
const int kMaxStickersPerCatalog = 999;

// A new item from |skin| in |box|, reacting to the mouse only.
ui::ButtonBox* AddItem(ui::Box* box, const wchar_t* skin) {
  auto* item = new ui::ButtonBox();
  ui::GlobalResources::FillBoxFromCachedXml(item, skin);
  box->Add(item);
  item->SetKeyboardEnabled(false);
  return item;
}

// Shows a still picture: a GIF stays on its first frame.
void ShowPicture(ui::Control* control, const std::wstring& path) {
  if (!control)
    return;
  control->StopGifPlay();
  control->SetBkImage(path);
  control->Arrange();
}

// The decimal number of |text|, or 0 when it is not one.
int CountOf(const std::wstring& text) {
  if (text.empty() || text.size() > 4)
    return 0;
  int count = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9')
      return 0;
    count = count * 10 + (c - L'0');
  }
  return count;
}

}  // namespace

const wchar_t EmojiForm::kClassName[] = L"EmojiForm";

void EmojiForm::ShowEmoji(bool only_emoji, POINT point, const OnSelectEmotion& on_emotion,
                          const OnSelectSticker& on_sticker, const OnEmotionClose& on_close, HWND owner) {
  on_emotion_ = on_emotion;
  on_sticker_ = on_sticker;
  on_close_ = on_close;
  only_emoji_ = only_emoji;
  HWND hwnd = Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW, true);
  if (!hwnd) {
    // Refused (another picker is still fading out, or the program is
    // ending): the opener hears the pop-up closed, and the picker goes.
    if (on_close_)
      vbase::ThreadManager::PostTask(kThreadUI, on_close_);
    delete this;
    return;
  }
  ::SetWindowPos(hwnd, HWND_TOPMOST, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void EmojiForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventSelect, vbase::BindWeakMember(&EmojiForm::OnSelChanged,
                                                                       this, std::placeholders::_1));
  emoji_tile_ = dynamic_cast<ui::Box*>(FindControl(L"tile_emoj"));
  if (only_emoji_) {
    if (ui::Control* stickers = FindControl(L"sticker_vector_container"))
      stickers->SetVisible(false);
  }
  if (!emoji_tile_)
    return;
  std::vector<emoji::Emoticon> emoticons;
  emoji::GetEmoticon(emoticons);
  for (const emoji::Emoticon& emoticon : emoticons) {
    ui::ButtonBox* item = AddItem(emoji_tile_, L"emoji/emoji_item.xml");
    item->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&EmojiForm::OnEmojiClicked, this,
                                                             std::placeholders::_1));
    // The tag without its brackets: "[微笑]" shows and reports as 微笑.
    const std::wstring& tag = emoticon.tag;
    item->SetToolTipText(tag.size() >= 2 ? tag.substr(1, tag.size() - 2) : std::wstring());
    ShowPicture(FindSubControl(item, L"ctrl_emoj"), emoticon.path);
  }
}

bool EmojiForm::OnSelChanged(ui::EventArgs* event) {
  ui::Control* option = event->sender;
  if (!option)
    return true;
  const std::wstring name = option->GetName();
  ShowPageOf(name);
  if (name.find(kStickerOptionPrefix) == std::wstring::npos)
    return true;
  // Each catalog is built once, at the first selection of its tab.
  const int count = CountOf(option->GetDataID());
  if (count >= 1) {
    AddSticker(count, name.substr(name.find(kStickerOptionPrefix) + kStickerOptionPrefixLength));
    option->SetDataID(std::wstring());
  }
  return true;
}

void EmojiForm::ShowPageOf(const std::wstring& option) {
  auto* tab = dynamic_cast<ui::TabBox*>(FindControl(L"emoji_tab"));
  if (!tab)
    return;
  ui::Control* page = nullptr;
  if (option == L"option_emoji") {
    page = emoji_tile_;
  } else if (option.compare(0, kStickerOptionPrefixLength, kStickerOptionPrefix) == 0) {
    page = FindControl(kStickerPagePrefix + option.substr(kStickerOptionPrefixLength));
  }
  const int index = page ? tab->GetItemIndex(page) : -1;
  if (index >= 0)
    tab->SelectItem(index);
}

void EmojiForm::AddSticker(int count, const std::wstring& catalog) {
  auto* box = dynamic_cast<ui::Box*>(FindControl(kStickerPagePrefix + catalog));
  if (!box)
    return;
  if (count > kMaxStickersPerCatalog)
    count = kMaxStickersPerCatalog;
  box->SetDataID(catalog);
  for (int i = 1; i <= count; ++i) {
    ui::ButtonBox* item = AddItem(box, L"emoji/sticker.xml");
    item->AttachEvent(ui::kEventClick, vbase::BindWeakMember(&EmojiForm::OnStickerClicked, this,
                                                             std::placeholders::_1));
    const std::wstring name = sticker::StickerName(catalog, i);
    item->SetDataID(name);
    // A picture the program lacks leaves its item empty.
    ShowPicture(FindSubControl(item, L"sticker"), sticker::GetStickerPath(catalog, name));
  }
}

bool EmojiForm::OnEmojiClicked(ui::EventArgs* event) {
  if (closing_ || !event->sender)
    return false;
  const std::wstring face = event->sender->GetToolTipText();
  if (!face.empty() && on_emotion_) {
    OnSelectEmotion callback = on_emotion_;
    const std::wstring tag = L"[" + face + L"]";
    vbase::ThreadManager::PostTask(kThreadUI, [callback, tag] { callback(tag); });
  }
  Close(1);
  return false;
}

bool EmojiForm::OnStickerClicked(ui::EventArgs* event) {
  if (closing_ || !event->sender)
    return false;
  const std::wstring name = event->sender->GetDataID();
  ui::Box* page = event->sender->GetParent();
  const std::wstring catalog = page ? page->GetDataID() : std::wstring();
  if (!name.empty() && !catalog.empty() && on_sticker_) {
    OnSelectSticker callback = on_sticker_;
    vbase::ThreadManager::PostTask(kThreadUI, [callback, catalog, name] { callback(catalog, name); });
  }
  Close(1);
  return false;
}

LRESULT EmojiForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KILLFOCUS)
    Close(1);
  return WindowEx::HandleMessage(message, wparam, lparam);
}

void EmojiForm::Close(UINT code) {
  // Once is enough: the focus goes while the pop-up fades out.
  if (closing_)
    return;
  closing_ = true;
  // Still in front: the keys typed next belong to the window the picker
  // came from, not to whichever window Windows would activate once the
  // pop-up is gone.
  HWND owner = ::GetWindow(GetHWND(), GW_OWNER);
  if (owner && ::IsWindowVisible(owner) && ::GetForegroundWindow() == GetHWND())
    ::SetForegroundWindow(owner);
  WindowEx::Close(code);
}

LRESULT EmojiForm::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (on_close_ && !close_reported_) {
    close_reported_ = true;
    OnEmotionClose callback = on_close_;
    vbase::ThreadManager::PostTask(kThreadUI, [callback] { callback(); });
  }
  handled = false;
  return 0;
}

}  // namespace vel_comp
