// Shapes shared by the exports of vel.dll's test double: each records its
// arguments in order (texts as they are, numbers in decimal) and keeps the C
// callback and user data for the test to fire.
#ifndef SDK_TEST_DOUBLE_VEL_DOUBLE_EXPORTS_H_
#define SDK_TEST_DOUBLE_VEL_DOUBLE_EXPORTS_H_

#include <cstdint>
#include <string>

#include "sdk/test/double/recorder.h"

namespace sdk_double {

typedef const void* Cb;  // recorded, not called, here
typedef const void* UserData;

// A further callback or user data recorded among the arguments, as the
// decimal value of its address.
inline std::string Pointer(const void* pointer) {
  return Number(static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)));
}

}  // namespace sdk_double

// (extension, callback, user data): the registrations.
#define DOUBLE_REG_CB_EXPORT(name)                                                            \
  DOUBLE_EXPORT void name(const char* json_extension, sdk_double::Cb cb,                       \
                          sdk_double::UserData user_data) {                                    \
    sdk_double::Record(#name, {sdk_double::Text(json_extension)}, cb, user_data);              \
  }

// (callback, user data): the registrations without an extension.
#define DOUBLE_REG_CB_NO_EXT_EXPORT(name)                                          \
  DOUBLE_EXPORT void name(sdk_double::Cb cb, sdk_double::UserData user_data) {     \
    sdk_double::Record(#name, {}, cb, user_data);                                  \
  }

#endif  // SDK_TEST_DOUBLE_VEL_DOUBLE_EXPORTS_H_
