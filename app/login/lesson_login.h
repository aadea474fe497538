// The lesson web service's login: the login window posts the typed account,
// password and lesson number, and the reply carries what the SDK login
// needs (account id, token, room id) and the user's role in the lesson.
// These helpers build the request and read the reply; the login window
// sends it through the HTTP tool.
#ifndef APP_LOGIN_LESSON_LOGIN_H_
#define APP_LOGIN_LESSON_LOGIN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern const char kLessonLoginPath[];

// The service's base address: "kLessonServerAddress" of the settings file,
// else the local service; never ends in a slash.
std::string GetLessonServerAddress();

// Base address, path and query; |language| is the QIRA_LANG switch, whose
// value "enus" asks for English error texts.
std::string BuildLessonLoginUrl(const std::string& base_address, const std::wstring& language);
// The compact JSON body: class_lesson_id, creator, password, username (in
// key order, no line feed).
std::string BuildLessonLoginBody(const std::string& account, const std::string& password,
                                 const std::string& lesson_id, const std::string& creator);
// The request headers, in the order they are added.
std::vector<std::pair<std::string, std::string>> BuildLessonLoginHeaders(
    const std::string& app_key);

// What a reply means for the login window.
struct LessonLoginReply {
  enum Kind {
    kUnreadable,  // transport failure, status not 200 or not a JSON object:
                  // nothing is shown
    kRefused,     // "RST" not true: |error| is the service's text
    kAccepted,    // "RST" true: the fields below (room id 0 when not a number)
    // A member of an unexpected type reads as absent (false, empty text).
  };
  Kind kind = kUnreadable;
  std::string error;
  int64_t room_id = 0;
  std::string room_id_text;
  std::string account_id;
  std::string token;
  std::string role;
};
LessonLoginReply ParseLessonLoginReply(bool success, int http_status, const std::string& body);

// Starts the SDK login straight from the four start-up switches (a web
// page that signed the user in already); no web request.
void LoginWithSwitches(const std::wstring& account_id, const std::wstring& token,
                       const std::wstring& role, const std::wstring& room_id);

#endif  // APP_LOGIN_LESSON_LOGIN_H_
