// Building blocks of the demo-account registration that the user service
// sends to the application server, apart so that their exact form can be
// checked.
#ifndef MODULE_SERVICE_DEMO_USER_REGISTRATION_H_
#define MODULE_SERVICE_DEMO_USER_REGISTRATION_H_

#include <string>
#include <utility>
#include <vector>

namespace vel_comp {

// "kAppServerAddress" of the settings file (trailing slashes dropped), or
// the built-in address when the setting is empty, + "/api/createDemoUser".
std::string GetCreateDemoUserUrl();
// The form body; every value is percent-encoded, so no value can add or
// replace a field.
std::string BuildCreateDemoUserBody(const std::string& account, const std::string& password,
                                    const std::string& nickname);
// The request's headers, in the order they are sent.
std::vector<std::pair<std::string, std::string>> BuildCreateDemoUserHeaders(const std::string& app_key);
// Reads the HTTP tool's outcome into the reply code and text handed to the
// caller: (0, network text) for a transport failure or a status other than
// 200, (0, unknown-error text) for a body that is not a JSON object.
std::pair<int, std::string> ParseCreateDemoUserReply(bool success, int http_status, const std::string& body);

}  // namespace vel_comp

#endif  // MODULE_SERVICE_DEMO_USER_REGISTRATION_H_
