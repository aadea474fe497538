// What reaches a session box from outside its own controls: files and
// content dragged onto the session window (folders refused, pictures and
// files put into the input, anything else handed to the input's own drop
// target), the clipboard pasted into the input, and the audio module's
// playback reports for its voice bubbles.
#include "gui/session/session_box.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/app_paths.h"
#include "app/login/login_session.h"
#include "app/modal_wnd/msgbox.h"
#include "base/util/unicode_conversion.h"
#include "capture/capture_window.h"
#include "capture/zoom_image.h"
#include "gui/session/control/bubbles/audio_playback_receiver.h"
#include "gui/session/control/bubbles/bubble_item.h"
#include "gui/session/richedit/rich_edit_emoji.h"
#include "gui/session/richedit/rich_edit_util.h"
#include "module/service/lang_text.h"
#include "ui/core/window.h"
#include "ui/richedit/clipboard_text.h"
#include "ui/richedit/rich_edit.h"

namespace vel_comp {

namespace {

const UINT kDropPathChars = 1024;

void ShowTip(ui::Window* window, const std::wstring& text) {
  ShowMsgBox(window ? window->GetHWND() : nullptr, text, SessionLangText(L"STRID_SESSION_TIP", L"提示"),
             SessionLangText(L"STRID_SESSION_OK", L"确定"), L"", MsgBoxCallback());
}

// The clipboard's block of |format| as UTF-8 text; the clipboard is open.
std::string ClipboardText(UINT format) {
  HANDLE data = ::GetClipboardData(format);
  const char* text = data ? static_cast<const char*>(::GlobalLock(data)) : nullptr;
  if (!text) return std::string();
  std::string out(text, strnlen(text, ::GlobalSize(data)));
  ::GlobalUnlock(data);
  return out;
}

// Whether |data| offers |format| in global memory.
bool HasFormat(IDataObject* data, UINT format) {
  FORMATETC etc = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data && data->QueryGetData(&etc) == S_OK;
}

// The block of |format| in |data| as UTF-8 text: the client's own format is
// UTF-8 already, CF_UNICODETEXT and CF_TEXT (the ANSI code page) are
// converted; empty when it is not there.
std::string DataObjectText(IDataObject* data, UINT format) {
  FORMATETC etc = {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (!data || data->GetData(&etc, &medium) != S_OK) return std::string();
  std::string out;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    const size_t bytes = ::GlobalSize(medium.hGlobal);
    if (const void* locked = ::GlobalLock(medium.hGlobal)) {
      if (format == CF_UNICODETEXT) {
        const auto* wide = static_cast<const wchar_t*>(locked);
        out = vbase::UTF16ToUTF8(std::wstring(wide, wcsnlen(wide, bytes / sizeof(wchar_t))));
      } else {
        const auto* narrow = static_cast<const char*>(locked);
        const size_t length = strnlen(narrow, bytes);
        out = format == CF_TEXT ? vbase::UTF16ToUTF8(ui::AnsiToWide(narrow, length)) : std::string(narrow, length);
      }
      ::GlobalUnlock(medium.hGlobal);
    }
  }
  ::ReleaseStgMedium(&medium);
  return out;
}

}  // namespace

void SessionBox::PasteClipboard() {
  if (!input_edit_) return;
  // The rich edit's own paste offers the client's format to the OLE
  // callback only where the control asks it (Wine's never does), and turns
  // a picture into nothing: the box reads the clipboard itself.
  const UINT own_format = ::RegisterClipboardFormatW(kRichEditClipboardFormat);
  if (!::OpenClipboard(nullptr)) return;
  std::string xml;
  std::wstring picture;
  if (::IsClipboardFormatAvailable(own_format)) {
    xml = ClipboardText(own_format);
  } else if (::IsClipboardFormatAvailable(CF_HDROP)) {
    if (HANDLE files = ::GetClipboardData(CF_HDROP)) OnDropFile(static_cast<HDROP>(files));
    ::CloseClipboard();
    return;
  } else if (::IsClipboardFormatAvailable(CF_BITMAP)) {
    // Another program's picture (the system makes CF_BITMAP of a CF_DIB) is
    // sent like a screenshot: from a PNG of the user's own.
    const std::wstring folder = GetUserAppDataDir(LoginSession::GetInstance()->GetAccount()) + L"tmp\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + vbase::UTF8ToUTF16(GenerateUuid()) + L".png";
    if (SavePngFile(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP)), path)) picture = path;
  }
  ::CloseClipboard();
  if (!xml.empty()) {
    if (ITextServices* services = input_edit_->GetTextServices()) {
      PasteRichEditFormat(services, xml, true, vbase::StdClosure());
      services->Release();
    }
  } else if (!picture.empty()) {
    InsertImageAtSelectionEnd(input_edit_, picture);
  } else {
    input_edit_->PasteAsPlainText();
  }
}

void SessionBox::OnPlayAudioCallback(const std::string& msg_id, int code) {
  if (PassPlayStarted(FindBubble(msg_id), code))
    ShowTip(GetWindow(), FillText(SessionLangText(L"STRID_SESSION_PLAY_AUDIO_FAILED", L"语音播放失败，错误码：%d"),
                                  {std::to_wstring(code)}));
}

void SessionBox::OnStopAudioCallback(const std::string& msg_id) { PassPlayStopped(FindBubble(msg_id)); }

void SessionBox::OnFileSelected(BOOL ok, const std::wstring& path) {
  if (!ok) return;
  const int limit = LoginSession::GetInstance()->GetLimitFileSize();
  if (CheckFileSize(path, limit)) {
    if (input_edit_) InsertFileAtSelectionEnd(input_edit_, path);
  } else {
    ShowTip(GetWindow(), FileSizeRefusalText(limit));
  }
}

bool SessionBox::CheckDropEnable(int x, int y) {
  if (!input_edit_ || !GetWindow()) return false;
  const RECT rc = input_edit_->GetPos();
  POINT top_left = {rc.left, rc.top};
  POINT bottom_right = {rc.right, rc.bottom};
  ::ClientToScreen(GetWindow()->GetHWND(), &top_left);
  ::ClientToScreen(GetWindow()->GetHWND(), &bottom_right);
  return x >= top_left.x && x <= bottom_right.x && y >= top_left.y && y <= bottom_right.y;
}

HRESULT SessionBox::OnDragEnter(IDataObject* data, DWORD key_state, int x, int y, DWORD& effect) {
  drag_has_content_ = HasFormat(data, CF_HDROP) || HasFormat(data, ::RegisterClipboardFormatW(kRichEditClipboardFormat)) ||
                      HasFormat(data, CF_UNICODETEXT) || HasFormat(data, CF_TEXT);
  if (input_drop_target_) {
    DWORD offered = effect;
    input_drop_target_->DragEnter(data, key_state, POINTL{x, y}, &offered);
  }
  return OnDragOver(key_state, effect, x, y);
}

HRESULT SessionBox::OnDragOver(DWORD key_state, DWORD& effect, int x, int y) {
  if (!CheckDropEnable(x, y)) effect = DROPEFFECT_NONE;
  if (input_drop_target_) return input_drop_target_->DragOver(key_state, POINTL{x, y}, &effect);
  // Text services without a drop target of their own (Wine's) still take
  // files and content, which the box puts into the input itself: as a copy.
  effect = drag_has_content_ && (effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return effect == DROPEFFECT_NONE ? E_FAIL : S_OK;
}

void SessionBox::OnDragLeave() {
  drag_has_content_ = false;
  if (input_drop_target_) input_drop_target_->DragLeave();
}

HRESULT SessionBox::OnDrop(IDataObject* data, DWORD key_state, int x, int y, DWORD& effect) {
  FORMATETC files = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (data && data->GetData(&files, &medium) == S_OK) {
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) OnDropFile(static_cast<HDROP>(medium.hGlobal));
    ::ReleaseStgMedium(&medium);
    if (input_drop_target_) input_drop_target_->DragLeave();
    drag_has_content_ = false;
    // Copied, never moved: the source keeps its files.
    effect = DROPEFFECT_COPY;
    return S_OK;
  }
  drag_has_content_ = false;
  if (input_drop_target_) return input_drop_target_->Drop(data, key_state, POINTL{x, y}, &effect);
  return InsertDroppedContent(data, effect) ? S_OK : E_FAIL;
}

bool SessionBox::InsertDroppedContent(IDataObject* data, DWORD& effect) {
  effect = DROPEFFECT_NONE;
  if (!data || !input_edit_) return false;
  // The client's own content keeps its faces, pictures and files; other
  // programs' text goes in as plain text, where the caret is: Unicode when
  // offered, else the older programs' ANSI text.
  std::string xml = DataObjectText(data, ::RegisterClipboardFormatW(kRichEditClipboardFormat));
  std::wstring text;
  if (xml.empty()) text = vbase::UTF8ToUTF16(DataObjectText(data, CF_UNICODETEXT));
  if (xml.empty() && text.empty()) text = vbase::UTF8ToUTF16(DataObjectText(data, CF_TEXT));
  if (xml.empty() && text.empty()) return false;
  if (!xml.empty()) {
    ITextServices* services = input_edit_->GetTextServices();
    if (!services) return false;
    PasteRichEditFormat(services, xml, true, vbase::StdClosure());
    services->Release();
  } else {
    input_edit_->ReplaceSel(text, true);
  }
  effect = DROPEFFECT_COPY;
  return true;
}

void SessionBox::OnDropFile(HDROP files) {
  if (!files || !input_edit_) return;
  const int limit = LoginSession::GetInstance()->GetLimitFileSize();
  const UINT count = ::DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0);
  bool refused = false;
  for (UINT i = 0; i < count; ++i) {
    wchar_t buffer[kDropPathChars] = {};
    // A path longer than the buffer would come back cut: another file.
    if (::DragQueryFileW(files, i, buffer, kDropPathChars) >= kDropPathChars - 1) continue;
    const std::wstring path = buffer;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      ShowTip(GetWindow(), SessionLangText(L"STRID_SESSION_NO_FOLDER", L"不能发送文件夹"));
      continue;
    }
    // Pictures take no size test: they are shrunk when they are sent.
    if (!ZoomImage::GetMimeType(path).empty()) {
      InsertImageAtSelectionEnd(input_edit_, path);
    } else if (CheckFileSize(path, limit)) {
      OnFileSelected(TRUE, path);
    } else {
      refused = true;
      std::printf("Send File %s\n", vbase::UTF16ToUTF8(path).c_str());
      std::fflush(stdout);
    }
  }
  if (refused) ShowTip(GetWindow(), FileSizeRefusalText(limit));
}

}  // namespace vel_comp
