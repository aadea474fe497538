// A client program under test in a process of its own: "velmora_driven.exe"
// is the client itself plus a test agent that answers requests on its
// standard input and output. A test starts it from a ClientCopy, reads and
// operates its windows through the agent, and reads pixels of its controls
// from the windows' own back buffers (so overlapping windows do not matter).
//
// Windows are named by their window class and, optionally, the id the
// windows manager keeps them under; controls by their skin name. Every call
// blocks until the agent has run it on the client's UI thread.
#ifndef APP_TEST_DRIVEN_REMOTE_CLIENT_H_
#define APP_TEST_DRIVEN_REMOTE_CLIENT_H_

#include <windows.h>

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/test/driven/client_copy.h"
#include "app/test/login_test_support.h"

namespace app_test {

// A window of the remote client: its class and, when not empty, its id.
struct RemoteWindow {
  std::wstring window_class;
  std::wstring window_id;
};

class RemoteClient {
 public:
  RemoteClient() = default;
  ~RemoteClient();  // ends the process when it still runs
  RemoteClient(const RemoteClient&) = delete;
  RemoteClient& operator=(const RemoteClient&) = delete;

  // Starts the driven client of |copy| with the program switches
  // |arguments| (for instance "/ACCID a /TOKEN t /ROOM_ID r /ROLE 2").
  bool Launch(ClientCopy* copy, const std::wstring& arguments);
  // Signs |account| in over the lesson service for |lesson| and launches
  // the client with the sign-in switches of the reply (a student or a
  // teacher entering that lesson's classroom), in English with |english|.
  bool LaunchLesson(ClientCopy* copy, const std::string& account, const std::string& password,
                    const std::string& lesson, bool english);
  // Variables (NAME, value) of the client's Linux environment, for the
  // next launch: its sound devices, as a machine of its own would have
  // them (see sound_rig.h).
  void SetLinuxEnvironment(std::vector<std::pair<std::string, std::string>> variables) {
    linux_environment_ = std::move(variables);
  }

  HANDLE process() const { return process_; }
  DWORD pid() const { return pid_; }
  bool Running() const;
  // True once the process has ended, within |timeout_ms|.
  bool WaitForExit(DWORD timeout_ms);

  // One request to the agent, answered within |timeout_ms|; a null value
  // when the agent did not answer. Replies carry "ok" and, on failure,
  // "error".
  Json::Value Call(const Json::Value& request, int timeout_ms = 30000);

  // Whether a window of that class (and id) exists and is visible.
  bool HasWindow(const RemoteWindow& window);
  // Polls |done| every 20 ms; false when it still fails after |timeout_ms|.
  static bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 40000);

  // A left click in the middle of a control, through the window's mouse
  // messages.
  bool Click(const RemoteWindow& window, const std::wstring& control);
  // A right click in the middle of a control, followed by the context menu
  // message the system sends for it.
  bool RightClick(const RemoteWindow& window, const std::wstring& control);
  // Opens a pop-up menu with |open| (a click that shows it) and clicks
  // |item| in it. A menu closes when it loses the focus, and the focus can
  // move under it (a client of another test on the same display, a window
  // of this one that went a moment before): a menu gone before the click
  // is opened again, as a user would.
  bool ChooseFromMenu(const std::function<bool()>& open, const std::wstring& item);
  // The same for a combo's drop-down list, which closes on losing the focus
  // like a menu.
  bool ChooseFromDropDown(const std::function<bool()>& open, const std::wstring& item);
  // The pointer rests over the middle of a control: the window comes to the
  // top and the desktop's real pointer moves there, so the system does not
  // report it gone (what shows only while hovered stays shown).
  bool Hover(const RemoteWindow& window, const std::wstring& control);
  // Whether Type and Key bring the window in front first, as a user who
  // switches to it (the default). Clients that share one desktop only to be
  // measured can type where they are, as each would on a desktop of its own.
  void set_activates_for_typing(bool activates) { activates_for_typing_ = activates; }
  // Types |text| into an edit control as keystrokes (WM_CHAR).
  bool Type(const RemoteWindow& window, const std::wstring& control, const std::wstring& text);
  // A key press (WM_KEYDOWN/WM_KEYUP) sent to the window's focused control.
  bool Key(const RemoteWindow& window, const std::wstring& control, UINT virtual_key);
  // Rolls the mouse wheel over the middle of a control by |notches| (up,
  // away from the user, when positive).
  bool Wheel(const RemoteWindow& window, const std::wstring& control, int notches);
  // Press at the first point, moves through the others, release at the
  // last; points are fractions (0..1) of the control's width and height.
  bool Drag(const RemoteWindow& window, const std::wstring& control,
            const std::vector<std::pair<double, double>>& fractions);
  // From now on, the client notes each image |control| shows at its
  // window's paints; WatchedImages ends the watch and gives them in order,
  // without repeats, an empty name where the control was hidden.
  bool WatchImages(const RemoteWindow& window, const std::wstring& control);
  std::vector<std::wstring> WatchedImages(const RemoteWindow& window, const std::wstring& control);
  // The control's text, or an empty string.
  std::wstring Text(const RemoteWindow& window, const std::wstring& control);
  // Whether the control exists and is visible (with its parents).
  bool Visible(const RemoteWindow& window, const std::wstring& control);
  // The control's background image as its skin or its window set it.
  std::wstring Image(const RemoteWindow& window, const std::wstring& control);
  // The control's rectangle in the window's client coordinates.
  RECT Rect(const RemoteWindow& window, const std::wstring& control);
  // The names of the items of a list or box control, in order.
  std::vector<std::wstring> Children(const RemoteWindow& window, const std::wstring& control);
  // The control's pixels as the window last painted them (repainted first);
  // an empty picture when the window or control is not there. An empty
  // |control| gives the whole client area.
  Pixels Capture(const RemoteWindow& window, const std::wstring& control);
  // Closes the window as its close button would (WM_CLOSE).
  bool Close(const RemoteWindow& window);
  // The data folder of |account| in the client (its log is "log.txt"
  // there), ending in a separator; empty when the client did not answer.
  std::wstring UserDataFolder(const std::string& account);
  // A named action that the driven program registers (see client_agent.h),
  // with its arguments; its reply.
  Json::Value Action(const std::string& name, const Json::Value& arguments = Json::Value());

 private:
  Json::Value Request(const char* op, const RemoteWindow& window, const std::wstring& control);
  // A typing request, which says whether the window comes in front.
  Json::Value TypingRequest(const char* op, const RemoteWindow& window,
                            const std::wstring& control);
  // Starts |command| with the agent on its standard input and output.
  bool StartWithPipes(std::wstring command, const std::wstring& folder);
  // Starts |program| with the Linux environment set for it.
  bool StartThroughLinux(const std::wstring& program, const std::wstring& folder);
  // After a start through Wine's loader: the client's own process, which
  // the agent names, becomes the one this object holds.
  bool AdoptAgentProcess();
  // Holds |process| in a job that ends it with this program.
  void HoldInJob(HANDLE process, DWORD pid);
  // One request and its reply, without looking at the process.
  Json::Value Exchange(const Json::Value& request, int timeout_ms);
  // Opens the pop-up of class |popup| with |open| and clicks |item| in it,
  // opening it again when it went before the click.
  bool ChooseFromPopup(const RemoteWindow& popup, const std::function<bool()>& open,
                       const std::wstring& item);

  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HANDLE job_ = nullptr;
  HANDLE to_agent_ = nullptr;    // the agent's standard input
  HANDLE from_agent_ = nullptr;  // the agent's standard output
  std::string pending_;          // read but not yet a whole line
  std::unique_ptr<TempFolder> capture_folder_;
  std::vector<std::pair<std::string, std::string>> linux_environment_;
  bool activates_for_typing_ = true;
};

}  // namespace app_test

#endif  // APP_TEST_DRIVEN_REMOTE_CLIENT_H_
