/* The user and friend C functions of "vel.dll": name cards, black and mute
 * lists, friends. Callbacks arrive on the library's own threads. */
#ifndef LOCALCLOUD_VEL_USER_API_H_
#define LOCALCLOUD_VEL_USER_API_H_

#include "localcloud/libs/include/localcloud/vel_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// type says which kind of change happened, and with it how content is to be read.
typedef void(VEL_CALL* vel_user_relation_changed_cb_func)(int type, const char* content, const char* json_extension,
                                                            const void* user_data);
// Serves both the black and the mute call but doesn't say which one it answers: setting either for
// alice gives accid alice and opt true. Use separate handlers or a different user_data for each.
typedef void(VEL_CALL* vel_user_set_relation_cb_func)(int code, const char* accid, bool opt,
                                                        const char* json_extension, const void* user_data);
// Has the same parameter types as the relation and friend change callbacks, so the compiler won't
// notice a handler registered in the wrong place.
typedef void(VEL_CALL* vel_user_lists_cb_func)(int code, const char* lists, const char* json_extension,
                                                 const void* user_data);
// Carries no result code, so a handler can't read a failure from an argument of its own.
typedef void(VEL_CALL* vel_user_cards_cb_func)(const char* cards, const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_user_code_cb_func)(int code, const char* json_extension, const void* user_data);
typedef void(VEL_CALL* vel_friend_change_cb_func)(int type, const char* result_json, const char* json_extension,
                                                    const void* user_data);
// Names no account. When several friend requests, deletions or updates are running, only user_data
// can tie an answer to its friend.
typedef void(VEL_CALL* vel_friend_opt_cb_func)(int res_code, const char* json_extension, const void* user_data);
// accid comes back with the profile, so lookups that overlap can be matched without user_data.
typedef void(VEL_CALL* vel_friend_profile_cb_func)(const char* accid, const char* result_json,
                                                     const char* json_extension, const void* user_data);

// Register before changing relations if the handler must not miss a change, as it can only be
// called once it is known.
VEL_CLIENT_API void VEL_CALL vel_user_reg_special_relationship_changed_cb(const char* json_extension,
                                                                          vel_user_relation_changed_cb_func cb,
                                                                          const void* user_data);
// The same call adds and removes: set_black true puts the account on the list, false takes it off.
VEL_CLIENT_API void VEL_CALL vel_user_set_black(const char* accid, bool set_black, const char* json_extension,
                                                vel_user_set_relation_cb_func cb, const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_user_set_mute(const char* accid, bool set_mute, const char* json_extension,
                                               vel_user_set_relation_cb_func cb, const void* user_data);
// Both lists arrive together in one JSON string, so a caller wanting only one still parses the
// combined answer.
VEL_CLIENT_API void VEL_CALL vel_user_get_mute_blacklist(const char* json_extension, vel_user_lists_cb_func cb,
                                                         const void* user_data);
// Shares its callback type with the two card lookups below, so one function can handle pushed
// changes and requested cards alike.
VEL_CLIENT_API void VEL_CALL vel_user_reg_user_name_card_changed_cb(const char* json_extension,
                                                                    vel_user_cards_cb_func cb, const void* user_data);
// accids is a list even for a single account, and the callback's cards argument is likewise
// plural.
VEL_CLIENT_API void VEL_CALL vel_user_get_user_name_card(const char* accids, const char* json_extension,
                                                         vel_user_cards_cb_func cb, const void* user_data);
// Has the same parameters and callback as the lookup above, so a caller can switch between them by
// changing the name alone.
VEL_CLIENT_API void VEL_CALL vel_user_get_user_name_card_online(const char* accids, const char* json_extension,
                                                                vel_user_cards_cb_func cb, const void* user_data);
// Takes no account id, since it applies to the user who is logged in.
VEL_CLIENT_API void VEL_CALL vel_user_update_my_user_name_card(const char* card, const char* json_extension,
                                                               vel_user_code_cb_func cb, const void* user_data);

VEL_CLIENT_API void VEL_CALL vel_friend_reg_changed_cb(const char* json_extension, vel_friend_change_cb_func cb,
                                                       const void* user_data);
// verify_type selects the kind of request, so this one function covers more than one step of
// making friends; msg is the text that goes with it.
VEL_CLIENT_API void VEL_CALL vel_friend_request(const char* accid, int verify_type, const char* msg,
                                                const char* json_extension, vel_friend_opt_cb_func cb,
                                                const void* user_data);
VEL_CLIENT_API void VEL_CALL vel_friend_delete(const char* accid, const char* json_extension,
                                               vel_friend_opt_cb_func cb, const void* user_data);
// Has no accid parameter, unlike its neighbours: the friend must be identified inside friend_json.
VEL_CLIENT_API void VEL_CALL vel_friend_update(const char* friend_json, const char* json_extension,
                                               vel_friend_opt_cb_func cb, const void* user_data);
// Answers through a callback without a result code, so a handler written for the deletion or
// update calls doesn't fit.
VEL_CLIENT_API void VEL_CALL vel_friend_get_profile(const char* accid, const char* json_extension,
                                                    vel_friend_profile_cb_func cb, const void* user_data);

#ifdef __cplusplus
}
#endif

#endif  // LOCALCLOUD_VEL_USER_API_H_
