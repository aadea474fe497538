// Test double of vel.dll's user functions.
#include "sdk/test/double/vel_double_exports.h"

using sdk_double::Cb;
using sdk_double::Number;
using sdk_double::Record;
using sdk_double::Text;
using sdk_double::UserData;

// User calls are recorded by name with their arguments and callback pair, and no black list, mute
// list or name card is stored. Setting a flag therefore has no effect on a later query, whose
// answer is whatever the test passes to the recorded callback. The mute and black list query
// shares the registration macro because its parameters have the same shape.
DOUBLE_REG_CB_EXPORT(vel_user_reg_special_relationship_changed_cb)
DOUBLE_REG_CB_EXPORT(vel_user_get_mute_blacklist)
DOUBLE_REG_CB_EXPORT(vel_user_reg_user_name_card_changed_cb)
DOUBLE_EXPORT void vel_user_set_black(const char* accid, bool set, const char* json_extension,
                                      Cb cb, UserData user_data) {
  // Adding and removing share this export; the number at index 1 tells them apart, "1" for set and
  // "0" for cleared.
  Record("vel_user_set_black", {Text(accid), Number(set), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_user_set_mute(const char* accid, bool set, const char* json_extension,
                                     Cb cb, UserData user_data) {
  Record("vel_user_set_mute", {Text(accid), Number(set), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_user_get_user_name_card(const char* accids, const char* json_extension,
                                               Cb cb, UserData user_data) {
  // The accounts arrive as one text and are recorded as one argument, not split.
  Record("vel_user_get_user_name_card", {Text(accids), Text(json_extension)}, cb, user_data);
}
DOUBLE_EXPORT void vel_user_get_user_name_card_online(const char* accids,
                                                      const char* json_extension, Cb cb,
                                                      UserData user_data) {
  // The separate name lets a test tell this query from the one above, whose arguments are
  // identical.
  Record("vel_user_get_user_name_card_online", {Text(accids), Text(json_extension)}, cb,
         user_data);
}
DOUBLE_EXPORT void vel_user_update_my_user_name_card(const char* card, const char* json_extension,
                                                     Cb cb, UserData user_data) {
  Record("vel_user_update_my_user_name_card", {Text(card), Text(json_extension)}, cb, user_data);
}
