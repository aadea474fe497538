// The exported user and friend C functions of "vel.dll".
#include "localcloud/libs/common/registration_record.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/include/localcloud/vel_user_api.h"
#include "localcloud/libs/vel/user_module.h"

using localcloud::Str;
using localcloud::UserModule;

extern "C" {

// The callback and its user_data travel as one slot, and a later registration replaces the earlier
// one. As in the other functions here, json_extension is accepted but not read. The registered
// callback is called from SetRelation once the service has accepted a change.
void VEL_CALL vel_user_reg_special_relationship_changed_cb(const char* json_extension,
                                                           vel_user_relation_changed_cb_func cb,
                                                           const void* user_data) {
  localcloud::RecordRegistration("vel_user_reg_special_relationship_changed_cb");
  UserModule::Get().RegRelationChangedCb({cb, user_data});
}

// The true passed to SetRelation picks the blacklist; set_black says whether the account goes on
// it or comes off. On success both cb and the registered relation callback are called, in that
// order.
void VEL_CALL vel_user_set_black(const char* accid, bool set_black, const char* json_extension,
                                 vel_user_set_relation_cb_func cb, const void* user_data) {
  UserModule::Get().SetRelation(Str(accid), true, set_black, {cb, user_data});
}

// Same path as vel_user_set_black, with false picking the mute list.
void VEL_CALL vel_user_set_mute(const char* accid, bool set_mute, const char* json_extension,
                                vel_user_set_relation_cb_func cb, const void* user_data) {
  UserModule::Get().SetRelation(Str(accid), false, set_mute, {cb, user_data});
}

// Both lists come in one JSON array, and the code tells a failed query from empty lists.
void VEL_CALL vel_user_get_mute_blacklist(const char* json_extension, vel_user_lists_cb_func cb,
                                          const void* user_data) {
  UserModule::Get().GetLists({cb, user_data});
}

// Called from UserModule::OnEvent with a JSON array of cards, "[]" when the event carries none.
void VEL_CALL vel_user_reg_user_name_card_changed_cb(const char* json_extension, vel_user_cards_cb_func cb,
                                                     const void* user_data) {
  localcloud::RecordRegistration("vel_user_reg_user_name_card_changed_cb");
  UserModule::Get().RegCardsChangedCb({cb, user_data});
}

// Cards are kept by the service, so the cached and the online query agree.
void VEL_CALL vel_user_get_user_name_card(const char* accids, const char* json_extension, vel_user_cards_cb_func cb,
                                          const void* user_data) {
  // accids is JSON text; GetCards parses it, and text that does not parse is sent as null.
  UserModule::Get().GetCards(Str(accids), {cb, user_data});
}

void VEL_CALL vel_user_get_user_name_card_online(const char* accids, const char* json_extension,
                                                 vel_user_cards_cb_func cb, const void* user_data) {
  UserModule::Get().GetCards(Str(accids), {cb, user_data});
}

// card is JSON text too, and the callback gets only the reply's code.
void VEL_CALL vel_user_update_my_user_name_card(const char* card, const char* json_extension,
                                                vel_user_code_cb_func cb, const void* user_data) {
  UserModule::Get().UpdateCard(Str(card), {cb, user_data});
}

// This slot is separate from the card and relation ones, so registering here leaves those as they
// are.
void VEL_CALL vel_friend_reg_changed_cb(const char* json_extension, vel_friend_change_cb_func cb,
                                        const void* user_data) {
  localcloud::RecordRegistration("vel_friend_reg_changed_cb");
  UserModule::Get().RegFriendChangedCb({cb, user_data});
}

// verify_type and msg go to the service unchanged; cb reports the answer to this request.
void VEL_CALL vel_friend_request(const char* accid, int verify_type, const char* msg, const char* json_extension,
                                 vel_friend_opt_cb_func cb, const void* user_data) {
  UserModule::Get().FriendRequest(Str(accid), verify_type, Str(msg), {cb, user_data});
}

void VEL_CALL vel_friend_delete(const char* accid, const char* json_extension, vel_friend_opt_cb_func cb,
                                const void* user_data) {
  UserModule::Get().FriendDelete(Str(accid), {cb, user_data});
}

// friend_json is parsed before sending, so it must be JSON text, not a bare account id.
void VEL_CALL vel_friend_update(const char* friend_json, const char* json_extension, vel_friend_opt_cb_func cb,
                                const void* user_data) {
  UserModule::Get().FriendUpdate(Str(friend_json), {cb, user_data});
}

// The callback gets accid back as given here, with "{}" when the reply has no profile object.
void VEL_CALL vel_friend_get_profile(const char* accid, const char* json_extension, vel_friend_profile_cb_func cb,
                                     const void* user_data) {
  UserModule::Get().FriendProfile(Str(accid), {cb, user_data});
}

}  // extern "C"
