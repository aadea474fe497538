#include "module/ring/ring.h"

#include <mmsystem.h>
#include <vfw.h>

#include <string>

#include "app/app_paths.h"
#include "base/log/log.h"

namespace vel_comp {

namespace {

// Indexed by ring type.
const wchar_t* const kRingFiles[] = {
    L"new_message.wav",   L"voip_connecting.mp3",  L"voip_no_response.mp3",
    L"voip_peer_busy.mp3", L"voip_peer_reject.mp3", L"voip_ring.mp3",
};

// A type outside the table names no file: the folder alone, whose open fails
// and is logged.
std::wstring RingFilePath(int type) {
  std::wstring path = GetAppDirectory() + L"res\\audio\\";
  if (type >= 0 && type < static_cast<int>(sizeof(kRingFiles) / sizeof(kRingFiles[0])))
    path += kRingFiles[type];
  return path;
}

// Whether the machine has a sound output. Asking costs Wine a round of
// registry reads and a driver load (each time, while there is none), and a
// busy chat rings several times a second: the answer is kept a few seconds,
// so a device plugged in is used from the rings after that.
bool HasSoundOutput() {
  const ULONGLONG kRecheckMs = 5000;
  static ULONGLONG checked_at = 0;
  static bool present = false;
  const ULONGLONG now = ::GetTickCount64();
  if (checked_at == 0 || now - checked_at >= kRecheckMs) {
    present = ::waveOutGetNumDevs() != 0;
    checked_at = now;
  }
  return present;
}

}  // namespace

Ring::~Ring() {
  if (!mci_wnd_)
    return;
  loop_ = false;
  ::SendMessageW(mci_wnd_, MCI_STOP, 0, 0);
  ::SendMessageW(mci_wnd_, MCI_CLOSE, 0, 0);
  ::SendMessageW(mci_wnd_, WM_CLOSE, 0, 0);
}

bool Ring::Init(HWND parent) {
  // Never shown, so without the play bar and menu: the bar's slider would
  // be moved and repainted through every ring for no one.
  mci_wnd_ = MCIWndCreateW(parent, nullptr,
                           WS_POPUP | MCIWNDF_NOERRORDLG | MCIWNDF_NOTIFYMODE | MCIWNDF_NOPLAYBAR | MCIWNDF_NOMENU,
                           nullptr);
  if (!mci_wnd_) {
    VLOG_ERR(L"MCIWndCreateW error {0}") << static_cast<int64_t>(::GetLastError());
    return false;
  }
  // Some MCIWnd implementations show the window whatever the style says.
  ::ShowWindow(mci_wnd_, SW_HIDE);
  return true;
}

void Ring::Play(int type, bool loop) {
  if (!mci_wnd_)
    return;
  loop_ = false;
  ::SendMessageW(mci_wnd_, MCI_STOP, 0, 0);
  LRESULT error = 0;
  if (open_type_ >= 0 && type == open_type_) {
    // The sound played last plays again from its start: a chat rings at
    // every message, and opening the file anew is most of a ring's cost.
    loop_ = loop;
  } else {
    ::SendMessageW(mci_wnd_, MCI_CLOSE, 0, 0);
    open_type_ = -1;
    loop_ = loop;
    std::wstring path = RingFilePath(type);
    error = ::SendMessageW(mci_wnd_, MCIWNDM_OPENW, 0, reinterpret_cast<LPARAM>(path.c_str()));
    if (error != 0) {
      VLOG_ERR(L"MCIWndOpen error {0}") << static_cast<int64_t>(error);
      return;
    }
    open_type_ = type;
  }
  // Without a sound device nothing can be heard, and a looping ring would
  // restart at once, again and again: stay silent and go on.
  if (!HasSoundOutput()) {
    loop_ = false;
    VLOG_WAR(L"no sound output device, ring {0} is silent") << static_cast<int64_t>(type);
    return;
  }
  // From the start in one command: a seek first would have the window
  // invalidate itself as well.
  error = ::SendMessageW(mci_wnd_, MCIWNDM_PLAYFROM, 0, 0);
  if (error != 0) {
    loop_ = false;
    VLOG_ERR(L"MCIWndPlay error {0}") << static_cast<int64_t>(error);
  }
}

void Ring::Replay() {
  if (!mci_wnd_ || !::SendMessageW(mci_wnd_, MCIWNDM_CAN_PLAY, 0, 0))
    return;
  ::SendMessageW(mci_wnd_, MCIWNDM_PLAYFROM, 0, 0);
}

void Ring::Stop() {
  loop_ = false;
  if (!mci_wnd_)
    return;
  ::SendMessageW(mci_wnd_, MCI_STOP, 0, 0);
  ::SendMessageW(mci_wnd_, MCI_CLOSE, 0, 0);
  open_type_ = -1;
}

void Ring::OnNotifyMode(LONG mode) {
  if (mode == MCI_MODE_STOP && loop_)
    Replay();
}

}  // namespace vel_comp
