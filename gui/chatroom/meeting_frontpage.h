// The lobby: the window a successful sign-in opens. As soon as it is built
// it opens the classroom of the lesson's room — a teacher's at once, anybody
// else's after creating or finding the room's audio/video room — and then
// hides, staying alive as the parent of the classroom's tips, the sender of
// the lesson report, the router of classroom commands that arrive as custom
// notifications, and the way out (log off, quit).
#ifndef GUI_CHATROOM_MEETING_FRONTPAGE_H_
#define GUI_CHATROOM_MEETING_FRONTPAGE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "app/windows_manager/window_ex.h"
#include "module/service/service_observers.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

namespace vel_http {
class HttpRequest;
}

namespace vel_chatroom {

class MeetingFrontpage : public vel_comp::WindowEx {
 public:
  static const wchar_t kClassName[];
  // The custom information a class's audio/video room is made with.
  static const char kVChatCustomInfo[];

  MeetingFrontpage() = default;
  ~MeetingFrontpage() override = default;

  std::wstring GetWindowClassName() const override { return kClassName; }
  void InitWindow() override;
  std::wstring GetZipFileName() const override { return L"meeting_frontpage.zip"; }
  LRESULT OnClose(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  std::wstring GetSkinFolder() override { return L"chatroom"; }
  std::wstring GetSkinFile() override { return L"meeting_frontpage.xml"; }
  std::wstring GetWindowId() const override { return kClassName; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }

  // Opens the classroom of |room_id| (teacher at once, others through the
  // audio/video room).
  void EnterClassroom(int64_t room_id);
  // No classroom open and no room creation under way.
  bool CanEnterRoom();
  void CreateVChatRoom(int64_t room_id, const std::string& custom_info);
  void OnVChatRoomCreated(int64_t room_id, int code, int64_t channel_id, const std::string& json);
  // Ends a room creation or a failed classroom opening.
  void OnCreateRoomEnd(int code);
  // Posts the lesson report of |room_id|; its answer ends the program.
  void PostLessonReport(int64_t room_id);
  // The user read the tip of a classroom that closed. A tip keeps the
  // lobby from closing when the lesson report is answered, so a hidden
  // lobby with no classroom left ends the program now rather than linger
  // without a window.
  void OnClassroomTipClosed();

  // Room creation on the application server.
  void CreateRoom(const std::string& name, const std::string& announcement,
                  const std::string& ext);
  void OnCreateRoomResponse(bool success, int http_status, const std::string& body);

  // A custom notification whose attachment is a classroom command (type 10)
  // goes to the classroom of its room.
  static void OnReceiveCustomNotification(const std::string& sender, const std::string& attach);

  // The address and the compact JSON body of a lesson report.
  static std::string LessonReportUrl();
  static std::string BuildLessonReportBody(int64_t room_id);
  // The room-creation address and body.
  static std::string CreateRoomUrl();
  static std::string BuildCreateRoomBody(const std::string& creator, const std::string& name,
                                         const std::string& announcement, const std::string& ext);
  // The room id of a creation reply; 0 when the reply gives none.
  static int64_t ParseCreateRoomReply(bool success, int http_status, const std::string& body);

  // Tests watch the data folder that the menu hands to the shell here, so
  // that no file manager opens; the function answers as the shell would
  // (true: opened). An empty function restores the shell. Called on the
  // misc thread.
  static void SetFolderShellForTesting(const std::function<bool(const std::wstring&)>& shell);

 private:
  // The headers of the lobby's requests (lesson report, room creation): a
  // JSON body, the application key, and the signed-in account's lesson
  // token, so that the service acts only in that account's name.
  static void AddServiceHeaders(vel_http::HttpRequest* request);
  bool OnClicked(ui::EventArgs* event);
  bool OnMenuButtonClicked(ui::EventArgs* event);
  void FillHeader();
  void SetHeaderImage(const std::wstring& path);
  void OpenClassroomWindow(int64_t room_id);
  void ShowTip(const std::wstring& content_zh, const std::wstring& content_en);
  void Leave(bool relogin);
  void OnLessonReportAnswered(bool success, int http_status, int64_t room_id,
                              const std::string& body);

  ui::RichEdit* room_id_edit_ = nullptr;
  ui::RichEdit* room_name_edit_ = nullptr;
  bool room_creating_ = false;
  std::list<vel_comp::UnregisterCallback> unregister_callbacks_;
};

}  // namespace vel_chatroom

#endif  // GUI_CHATROOM_MEETING_FRONTPAGE_H_
