/*
 * Builds the classroom window, turns its input into class actions and takes it down in order.
 * InitWindow fills the control pointers from the skin by name; a name the skin lacks leaves its
 * pointer null, which is why users of these pointers test them first. Events bubble to the root:
 * OnNotify sees them all and handles the board and the colour bar, while OnClicked and
 * OnSelChanged choose an action by control name. Every close passes through OnClose, which settles
 * the chat room, and then OnFinalMessage, which ends devices, capture, audio/video and the board.
 */
#include "gui/chatroom/chatroom_form.h"

#include <gdiplus.h>
#include <richedit.h>
#include <windowsx.h>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/modal_wnd/msgbox.h"
#include "app/notify/notify_center.h"
#include "app/windows_manager/windows_manager.h"
#include "base/log/log.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/board_tool_box.h"
#include "gui/chatroom/chat_ole_callback.h"
#include "gui/chatroom/meeting_frontpage.h"
#include "gui/video/bitmap_control.h"
#include "gui/video/board_layer_control.h"
#include "module/service/http_service.h"
#include "module/video/video_manager.h"
#include "ui/core/global_resources.h"

namespace vel_chatroom {

const wchar_t ChatroomForm::kClassName[] = L"ChatroomForm";

namespace {

// The language comes from the command line; any value other than "enus", or none, gives the
// Chinese texts.
bool IsEnglish() { return GetCommandLineValue(kSwitchLanguage) == L"enus"; }

// An icon made from a picture beside the program; null when it cannot load.
HICON LoadCursorIcon(const wchar_t* relative_path) {
  const std::wstring path = GetAppDirectory() + relative_path;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromFile(path.c_str(), &bitmap) != Gdiplus::Ok ||
      !bitmap) {
    return nullptr;
  }
  HICON icon = nullptr;
  Gdiplus::DllExports::GdipCreateHICONFromBitmap(bitmap, &icon);
  // The icon does not depend on the bitmap, so the bitmap is released whether or not the
  // conversion worked. After a failed conversion the icon is still null; otherwise the caller owns
  // it and must destroy it.
  Gdiplus::DllExports::GdipDisposeImage(bitmap);
  return icon;
}

}  // namespace

// Takes ownership of three cursor icons, each of which may be null; the destructor destroys them.
// GDI+ has to be started before a form is made, or none of them loads.
ChatroomForm::ChatroomForm(int64_t room_id) : room_id_(room_id) {
  pen_cursor_ = LoadCursorIcon(L"res\\icons\\pen.png");
  no_cursor_ = LoadCursorIcon(L"res\\icons\\no.png");
  sign_cursor_ = LoadCursorIcon(L"res\\icons\\sign.png");
}

ChatroomForm::~ChatroomForm() {
  // Cancelled before the maps are emptied, so that no waiting member timer acts on a form that is
  // going away.
  for (auto& timer : member_timers_)
    timer.second.Cancel();
  for (HICON icon : {pen_cursor_, no_cursor_, sign_cursor_}) {
    if (icon)
      ::DestroyIcon(icon);
  }
  member_timers_.clear();
  members_.clear();
  managers_.clear();
  // The frame store is shared with the capture side, which may outlive the form. Dropping this
  // reference alone would leave the frames in memory as long as another holder exists.
  capture_frames_->Clear();
}

// Must stay the plain decimal room id, because the chat-room callbacks build the same text to find
// this window.
std::wstring ChatroomForm::GetWindowId() const { return std::to_wstring(room_id_); }

// Meaningful only once the creator is known: creator "t01" gives "roomt01", while an unset creator
// gives just "room". OnFinalMessage ends the audio/video session under this name.
std::string ChatroomForm::GetVChatRoomName() const { return "room" + creator_id_; }

// Makes the controls that the skin names by tags of this program; any other tag gives null. The
// video pictures all draw from the one frame store of the VideoManager.
ui::Control* ChatroomForm::CreateControl(const std::wstring& tag) {
  if (tag == L"BitmapControl")
    return new ui::BitmapControl(vel_comp::VideoManager::GetInstance()->frame_store());
  if (tag == L"BoardLayer")
    return new ui::BoardLayerControl();
  if (tag == L"BoardToolBox")
    return new BoardToolBox();
  if (tag == L"BoardImage")
    return new BoardImage();
  return nullptr;
}

void ChatroomForm::InitWindow() {
  ui::Box* root = GetRoot();
  // Handlers are bound weakly, so an event that arrives after the form is gone does not call into
  // it.
  root->AttachBubbledEvent(ui::kEventAll, vbase::BindWeakMember(&ChatroomForm::OnNotify, this,
                                                               std::placeholders::_1));
  root->AttachBubbledEvent(ui::kEventClick, vbase::BindWeakMember(&ChatroomForm::OnClicked, this,
                                                                 std::placeholders::_1));
  root->AttachBubbledEvent(ui::kEventSelect, vbase::BindWeakMember(&ChatroomForm::OnSelChanged,
                                                                  this, std::placeholders::_1));
  root->AttachBubbledEvent(ui::kEventUnSelect, vbase::BindWeakMember(&ChatroomForm::OnSelChanged,
                                                                    this, std::placeholders::_1));

  input_edit_ = dynamic_cast<ui::RichEdit*>(FindControl(L"input_edit"));
  if (input_edit_) {
    input_edit_->SetNoSelOnKillFocus(false);
    AddEventMask(input_edit_, ENM_CHANGE | ENM_LINK);
    input_edit_->AttachEvent(ui::kEventReturn, vbase::BindWeakMember(&ChatroomForm::OnInputReturn,
                                                                    this, std::placeholders::_1));
    InstallOleCallback(input_edit_, false);
  }
  intercommunicate_list_ = dynamic_cast<ui::RichEdit*>(FindControl(L"intercommunicate_list"));
  if (intercommunicate_list_) {
    intercommunicate_list_->SetReadOnly(true);
    // The selection stays when focus moves, and no caret shows.
    intercommunicate_list_->SetNoSelOnKillFocus(false);
    intercommunicate_list_->SetSelAllOnFocus(false);
    intercommunicate_list_->SetNoCaretReadonly(true);
    // Nicks are links; a long class's chat outgrows the default 32,767.
    AddEventMask(intercommunicate_list_, ENM_LINK | ENM_MOUSEEVENTS | ENM_KEYEVENTS | ENM_SCROLLEVENTS);
    intercommunicate_list_->SetLimitText(0x7FFFFFFF);
    InstallOleCallback(intercommunicate_list_, true);
  }

  // Head images of member rows as their downloads arrive; the link notice
  // brings audio/video and the board back after a drop.
  unregister_callbacks_.push_back(vel_ui::HttpPhotoHelper::RegPhotoReady(
      ToWeakCallback([this](int type, const std::string& account, const std::wstring& path) {
        OnUserPhotoReady(type, account, path);
      })));
  unregister_callbacks_.push_back(vel_comp::NotifyCenter::GetInstance()->RegisterNotify(
      vel_comp::kNotifyLink, ToWeakCallback([this](const Json::Value& notice) { OnLinkChange(notice); })));

  name_label_ = dynamic_cast<ui::Label*>(FindControl(L"name"));
  btn_face_ = dynamic_cast<ui::Option*>(FindControl(L"btn_face"));
  online_members_list_ = dynamic_cast<ui::ListBox*>(FindControl(L"online_members_list"));
  empty_members_list_ = FindControl(L"empty_members_list");
  list_tab_ = dynamic_cast<ui::TabBox*>(FindControl(L"list_tab"));
  option_online_members_ = dynamic_cast<ui::Option*>(FindControl(L"option_online_members"));

  // The skin must name the small screens video_screen_0 to video_screen_3; the loop bound matches
  // the size of the array in the header.
  for (int i = 0; i < 4; ++i)
    video_screens_[i] = FindControl(L"video_screen_" + std::to_wstring(i));
  video_screen_main_ = FindControl(L"video_screen_main");
  speek_request_ = dynamic_cast<ui::Button*>(FindControl(L"speek_request"));
  speek_requestcancel_ = dynamic_cast<ui::Button*>(FindControl(L"speek_requestcancel"));
  speek_stopspeek_ = dynamic_cast<ui::Button*>(FindControl(L"speek_stopspeek"));
  new_request_ = FindControl(L"new_request");
  video_show_ = FindControl(L"video_show");
  screen_select_ = dynamic_cast<ui::Button*>(FindControl(L"screen_select"));
  screen_select_center_ = dynamic_cast<ui::Button*>(FindControl(L"screen_select_center"));
  master_title_ = FindControl(L"master_title");
  member_title_ = FindControl(L"member_title");
  mode_text_ = dynamic_cast<ui::Label*>(FindControl(L"mode_text"));
  mode_text_tip_ = dynamic_cast<ui::Label*>(FindControl(L"mode_text_tip"));
  main_show_ = FindControl(L"main_show");
  main_show_tab_ = dynamic_cast<ui::TabBox*>(FindControl(L"main_show_tab"));
  my_board_ = FindControl(L"my_board");
  if (my_board_) {
    my_board_->AttachEvent(ui::kEventAll, vbase::BindWeakMember(&ChatroomForm::OnNotify, this,
                                                               std::placeholders::_1));
  }
  board_bg_ = FindControl(L"board_bg");
  if (auto* background = dynamic_cast<ui::BoardLayerControl*>(board_bg_)) {
    // Layers start transparent; the background layer is the opaque sheet,
    // and its cached bitmap goes so that it is rebuilt in white.
    background->SetBkColor(L"white");
    background->ReleaseAllDrawUnits();
  }

  sign_mode_ = dynamic_cast<ui::Button*>(FindControl(L"sign_mode"));
  pen_mode_ = dynamic_cast<ui::Button*>(FindControl(L"pen_mode"));
  board_clear_ = dynamic_cast<ui::Button*>(FindControl(L"board_clear"));
  board_back_ = dynamic_cast<ui::Button*>(FindControl(L"board_back"));
  file_page_ = FindControl(L"file_page");
  file_info_ = FindControl(L"file_info");
  file_close_ = FindControl(L"file_close");
  if (ui::Control* first_pen = FindControl(L"pen_0")) {
    if (auto* board = dynamic_cast<ui::BoardLayerControl*>(my_board_)) {
      // The mask drops the alpha byte and keeps red, green and blue: 0xFFFF0000 becomes
      // 0x00FF0000.
      board->pen_color =
          ui::GlobalResources::GetTextColorValue(first_pen->GetBkColor()) & 0x00FFFFFF;
    }
    // The selected swatch has a border.
    first_pen->SetBorderSize(2);
    first_pen->Invalidate();
  }
  board_box_ = FindControl(L"board_box");
  toolbar_ = FindControl(L"toolbar");
  color_bar_ = FindControl(L"color_bar");
  board_tool_box_ = dynamic_cast<BoardToolBox*>(FindControl(L"board_tool_box"));
  if (board_tool_box_)
    board_tool_box_->SetBoardSize(ui::BoardLayerControl::kBoardWidth,
                                  ui::BoardLayerControl::kBoardHeight);
  pen_color_ = FindControl(L"pen_color");
  page_left_ = FindControl(L"page_left");
  page_right_ = FindControl(L"page_right");
  file_page_label_ = dynamic_cast<ui::Label*>(FindControl(L"file_page_label"));
  doc_image_ = dynamic_cast<BoardImage*>(FindControl(L"doc_image"));
  // Kept at the end because the board set-up works on controls looked up above.
  InitBoard();
  CreateCaptureTool();
}

// Handles the size buttons, chat links and the loading of older chat; except for the wheel turn
// that starts a history query, each message still goes on to the base class.
LRESULT ChatroomForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) {
    if (wparam == SIZE_RESTORED)
      UpdateMaxRestoreButtons(false);
    else if (wparam == SIZE_MAXIMIZED)
      UpdateMaxRestoreButtons(true);
  } else if (message == WM_NOTIFY && wparam == EN_LINK && lparam) {
    // This WM_NOTIFY carries EN_LINK in wparam and the text of the clicked link in lparam, not the
    // usual NMHDR pointer.
    OnChatLinkClicked(reinterpret_cast<const wchar_t*>(lparam));
  } else if (message == WM_MOUSEWHEEL && intercommunicate_list_ && list_tab_) {
    // Wheel messages give screen coordinates, while control positions are relative to the client
    // area. The macros keep the sign, which matters on a monitor left of or above the primary one.
    POINT pt = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ::ScreenToClient(GetHWND(), &pt);
    RECT rc = intercommunicate_list_->GetPos();
    // Older messages are asked for only when the wheel turns up over the chat, the chat tab (index
    // 0) is shown, the list is already at its top and no query is running.
    if (::PtInRect(&rc, pt) && list_tab_->GetCurSel() == 0 && !history_loading_ &&
        GET_WHEEL_DELTA_WPARAM(wparam) > 0 && intercommunicate_list_->GetScrollPos().cy == 0) {
      // Set before the query starts; otherwise the next notch of the same wheel turn would ask for
      // the same history again.
      history_loading_ = true;
      QueryHistory();
      return 0;
    }
  }
  return vel_comp::WindowEx::HandleMessage(message, wparam, lparam);
}

// EM_SETEVENTMASK replaces the whole mask, so the old one is read first and joined with the new
// bits. Setting the new bits alone would switch off events that other code relies on.
void ChatroomForm::AddEventMask(ui::RichEdit* edit, DWORD mask) {
  LRESULT old_mask = 0;
  edit->TxSendMessage(EM_GETEVENTMASK, 0, 0, &old_mask);
  LRESULT result = 0;
  edit->TxSendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(old_mask) | mask, &result);
}

void ChatroomForm::InstallOleCallback(ui::RichEdit* edit, bool read_only) {
  auto* callback = new ChatOleCallback(read_only);
  edit->SetOleCallback(callback);
  callback->Release();  // the text services hold it now
  // Only the chat's callback is remembered. The pointer holds no reference of its own, so it is
  // valid only as long as the chat's rich edit keeps the callback.
  if (read_only)
    ole_callback_ = callback;
}

void ChatroomForm::UpdateMaxRestoreButtons(bool maximized) {
  // A size message can arrive before the skin is loaded, when there are no buttons to switch yet.
  if (!GetRoot())
    return;
  SetControlVisible(L"maxbtn", !maximized);
  SetControlVisible(L"restorebtn", maximized);
}

void ChatroomForm::SetControlVisible(ui::Control* control, bool visible) {
  if (control)
    control->SetFadeVisible(visible);
}

void ChatroomForm::SetControlVisible(const wchar_t* name, bool visible) {
  SetControlVisible(FindControl(name), visible);
}

// Sets all three buttons in one call, so a change of state cannot leave the earlier button
// showing. After a request, (false, true, false) leaves only the cancel button.
void ChatroomForm::ShowSpeakButtons(bool request, bool cancel, bool stop) {
  SetControlVisible(speek_request_, request);
  SetControlVisible(speek_requestcancel_, cancel);
  SetControlVisible(speek_stopspeek_, stop);
}

// Receives every bubbled event as well as the board's own. It returns false only after setting the
// board cursor and true in all other cases.
bool ChatroomForm::OnNotify(ui::EventArgs* event) {
  if (!event->sender)
    return true;
  // A press or click elsewhere closes the colour bar. The pen button is left out because its own
  // click opens the bar, which would otherwise be hidden by the same click.
  if ((event->type == ui::kEventMouseButtonDown || event->type == ui::kEventClick) &&
      color_bar_ && event->sender != color_bar_ && event->sender->GetName() != L"pen_mode") {
    color_bar_->SetVisible(false);
  }
  if (!my_board_ || event->sender != my_board_)
    return true;
  // The pen or sign cursor appears only when drawing is allowed, the board is joined and the board
  // is switched on; if one of these is missing, the "no" cursor shows.
  const bool may_input = may_draw_ && board_joined_ && board_enabled_;
  if (HandleBoardInput(event))
    return true;
  if (event->type == ui::kEventSetCursor) {
    HICON cursor = no_cursor_;
    if (may_input)
      cursor = pen_tool_ == 1 ? sign_cursor_ : pen_cursor_;
    ::SetCursor(cursor);
    return false;
  }
  return true;
}

// The question takes its language from IsEnglish, and yes_zh labels the confirming button in
// Chinese only. The action is copied into the answer callback, so it may outlive the caller's
// variables; the weak wrapper drops it if the form is gone by then, which lets callers capture
// this.
void ChatroomForm::ShowConfirm(const std::wstring& content_zh, const std::wstring& content_en,
                               const std::wstring& yes_zh, const std::function<void()>& on_yes) {
  const bool english = IsEnglish();
  ShowMsgBox(GetHWND(), english ? content_en : content_zh, english ? L"Tips" : L"提示",
             english ? L"Yes" : yes_zh, english ? L"No" : L"取消",
             ToWeakCallback([on_yes](MsgBoxRet result) {
               if (result == kMsgBoxYes)
                 on_yes();
             }));
}

bool ChatroomForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender)
    return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"close_btn" || name == L"end_vchat") {
    // The teacher's wording is used for the end button and for a creator who presses close. It
    // changes only the Chinese question, as the English one is the same for both.
    const bool teacher = name == L"end_vchat" || is_creator_;
    const bool english = IsEnglish();
    std::wstring content = english ? L"Are you sure you want to exit?"
                                   : (teacher ? L"确定结束教学？" : L"确定退出课程？");
    ShowMsgBox(GetHWND(), content, english ? L"Tips" : L"提示", english ? L"Yes" : L"确定结束",
               english ? L"No" : L"取消",
               vbase::BindWeakMember(&ChatroomForm::OnExitConfirmed, this, std::placeholders::_1));
  } else if (name == L"send") {
    SendText();
  } else if (name == L"dev_setting") {
    vel_comp::VideoManager::GetInstance()->ShowVideoSetting();
  } else if (name == L"btn_jsb") {
    SendJsb();
  } else if (name == L"speek_request") {
    RequestSpeak();
    ShowSpeakButtons(false, true, false);
  } else if (name == L"speek_requestcancel") {
    WithdrawSpeak();
    ShowSpeakButtons(true, false, false);
  } else if (name == L"speek_stopspeek") {
    ShowConfirm(L"确认退出互动吗？", L"Do you confirm the withdrawal of the interaction?", L"确定",
                [this] {
                  WithdrawSpeak();
                  ShowSpeakButtons(true, false, false);
                });
  } else if (name == L"mute_all") {
    // Runs over a copy, so changes to speakers_ while members are stopped cannot upset the loop.
    // The creator is skipped and keeps speaking.
    for (const std::string& account : std::vector<std::string>(speakers_)) {
      if (account != creator_id_)
        StopMemberSpeak(account, false);
    }
    // The list is cut down to the creator and sent once after the loop, instead of once for each
    // stopped member.
    SetSpeakers(std::vector<std::string>(1, creator_id_));
    SendSpeakerList(std::string());
  } else if (name == L"btn_av_y" || name == L"btn_av_n") {
    // The button sits somewhere inside a member row, so the parents are climbed up to the list
    // element, whose data id is the account. With no row or an empty id the click does nothing.
    ui::Control* row = event->sender->GetParent();
    while (row && !dynamic_cast<ui::ListContainerElement*>(row))
      row = row->GetParent();
    const std::string account = row ? row->GetUTF8DataID() : std::string();
    if (account.empty()) {
    } else if (name == L"btn_av_n") {
      // Granting takes effect at once, while taking the right away asks first.
      GrantSpeak(account);
    } else {
      ShowConfirm(L"确定取消该用户的互动权限？", L"Is it sure to cancel the user's interactive permissions?",
                  L"确定", [this, account] { StopMemberSpeak(account, true); });
    }
  } else if (name == L"btn_video_y" || name == L"btn_video_n") {
    // The suffix tells the present state, not the wish: a click on the "n" button turns the device
    // on and a click on "y" turns it off. The other device is passed with its current value so
    // that it stays as it is; the board buttons below follow the same scheme.
    SetLocalDevices(microphone_on_, name == L"btn_video_n");
  } else if (name == L"btn_audio_y" || name == L"btn_audio_n") {
    SetLocalDevices(name == L"btn_audio_n", camera_on_);
  } else if (name == L"btn_board_y") {
    board_enabled_ = false;
  } else if (name == L"btn_board_n") {
    board_enabled_ = true;
  } else if (name == L"option_show_teacher" || name == L"option_show_screen") {
    show_teacher_video_ = name == L"option_show_teacher" ? 1 : 0;
    // Tab 1 holds the video and tab 0 the board; SetMainVideo is called with the matching value in
    // both branches, so the two must be changed together.
    if (main_show_tab_)
      main_show_tab_->SelectItem(1);
    SetMainVideo(true);
  } else if (name == L"screen_select" || name == L"screen_select_center") {
    ShowCaptureSourcePicker();
  } else if (name == L"option_show_board") {
    if (main_show_tab_)
      main_show_tab_->SelectItem(0);
    if (file_close_)
      file_close_->ArrangeAncestor();
    SetMainVideo(false);
  } else if (name == L"pen_mode") {
    if (color_bar_ && main_show_) {
      RECT button = event->sender->GetPos();
      RECT area = main_show_->GetPos();
      // The margin is relative to the main area, and the bar starts 60 units left of the button.
      // With the button at 500 and the area at 200, the left margin is 240.
      color_bar_->SetMargin(RECT{button.left - area.left - 60, 0, 0, 0});
      color_bar_->SetVisible(true);
    }
    pen_tool_ = 0;
  } else if (name == L"sign_mode") {
    // Only the creator can switch to tool 1, whose cursor is the sign icon; for others the click
    // leaves the tool unchanged.
    if (is_creator_)
      pen_tool_ = 1;
  }
  // The board's and the documents' own buttons (chatroom_form_board.cpp).
  OnBoardClicked(name);
  // The remaining controls ("btn_jsb", the camera, microphone and member
  // buttons, the pen colours, undo and clear, the document pages and the
  // screen picker) act once the class's chat, audio/video, board and
  // documents are in; "btn_large" does nothing.
  return true;
}

bool ChatroomForm::OnSelChanged(ui::EventArgs* event) {
  if (!event->sender)
    return true;
  const std::wstring name = event->sender->GetName();
  const bool selected = event->type == ui::kEventSelect;
  // Unselect events arrive here too, so the picker opens only on the select.
  if (name == L"btn_face" && selected) {
    ShowEmojiPicker();
  } else if (name == L"option_intercommunicate" && list_tab_) {
    list_tab_->SelectItem(0);
  } else if (name == L"option_online_members" && list_tab_) {
    list_tab_->SelectItem(1);
    if (selected)
      OnOnlineMembersSelected(event);
  }
  return true;
}

bool ChatroomForm::OnInputReturn(ui::EventArgs* event) {
  SendText();
  return true;
}

void ChatroomForm::OnExitConfirmed(MsgBoxRet result) {
  if (result != kMsgBoxYes)
    return;
  ChatRoom::Exit(room_id_, "");
  Close(1);
}

void ChatroomForm::CloseWithTip(const std::wstring& text) {
  if (closing_)
    return;
  // Set before Close, so a second exit event or a call made during the close returns above and
  // shows no second tip.
  closing_ = true;
  VLOG_APP(L"classroom {0} closes: {1}") << room_id_ << text;
  Close(1);
  if (text.empty())
    return;
  auto* lobby = static_cast<MeetingFrontpage*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
      MeetingFrontpage::kClassName, MeetingFrontpage::kClassName));
  if (lobby) {
    // The box belongs to the lobby because this window is already closing. The callback is bound
    // to the lobby's lifetime, so the pointer it captures is not used after the lobby is gone.
    ShowMsgBox(lobby->GetHWND(), text, L"提示", L"确定", L"",
               lobby->ToWeakCallback([lobby](MsgBoxRet) { lobby->OnClassroomTipClosed(); }));
  }
}

// wparam is the code given to Close. Code 10 means the room is already left, so only the flag is
// set; with any other code, such as 1, the window is hidden at once and the room is left here.
LRESULT ChatroomForm::OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  closing_ = true;
  if (wparam != kCloseRoomLeft) {
    if (::IsWindow(GetHWND()))
      ::ShowWindow(GetHWND(), SW_HIDE);
    // A form without a room id has no room to leave.
    if (room_id_ != 0)
      ChatRoom::Exit(room_id_, "");
  }
  // Left unhandled so that the normal closing of the window goes on after this.
  handled = false;
  return 0;
}

// The last clean-up, run when the window itself is gone. The picture refresh, the devices and the
// capture tool stop before the audio/video session they feed is ended, and the base class gets the
// message last, after the final use of this form's members.
void ChatroomForm::OnFinalMessage(HWND hwnd) {
  StopVideoRefresh();
  EndLocalDevices();
  CloseCaptureTool();
  // The lobby may already be closed, in which case no lesson report is posted. It is registered
  // with its class name as its id, since there is only one.
  if (auto* lobby = static_cast<MeetingFrontpage*>(vel_comp::WindowsManager::GetInstance()->GetWindow(
          MeetingFrontpage::kClassName, MeetingFrontpage::kClassName))) {
    lobby->PostLessonReport(room_id_);
  }
  vel_comp::VideoManager::GetInstance()->EndChat(GetVChatRoomName());
  HangupBoard();
  // The document window is looked up by name because the form keeps no pointer to it; it may not
  // be open.
  if (vel_comp::WindowEx* docs = vel_comp::WindowsManager::GetInstance()->GetWindow(L"DocForm", L"DocForm"))
    docs->Close(1);
  vel_comp::WindowEx::OnFinalMessage(hwnd);
}

}  // namespace vel_chatroom
