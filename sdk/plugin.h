// The chat-room plugin of vel.dll: the entry data of a chat room, which the
// chat-room library's enter operation takes. Unlike the rest of vel.dll's
// binding, the result runs the caller's function directly on the SDK's
// thread; the caller moves its work to the UI thread itself.
#ifndef SDK_PLUGIN_H_
#define SDK_PLUGIN_H_

#include <cstdint>
#include <functional>
#include <string>

namespace vel {

class Plugin {
 public:
  typedef std::function<void(int error_code, const std::string& result)>
      ChatRoomRequestEnterCallback;

  static void ChatroomRequestEnterAsync(int64_t room_id,
                                        const ChatRoomRequestEnterCallback& callback,
                                        const std::string& json_extension = "");
};

}  // namespace vel

#endif  // SDK_PLUGIN_H_
