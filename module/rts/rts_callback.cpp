/*
 * Forwards each notice of the bindings to a singleton and keeps no state of its own. Start,
 * connect, member, control and data notices go to RtsManager, which chooses their receiver.
 * Answers and hang-ups go straight to the board window that has the session id, and are dropped
 * when there is none. Document notices go to DocManager.
 */
#include "module/rts/rts_callback.h"

#include "module/doc/doc_manager.h"
#include "module/rts/rts_manager.h"
#include "sdk/rts.h"

namespace vel_comp {

namespace {

const int32_t kResOk = 200;

}  // namespace

void OnRtsStartNotify(const std::string& session_id, int channel_type, const std::string& peer,
                      const std::string& custom_info) {
  RtsManager::GetInstance()->OnStartNotifyCallback(session_id, channel_type, peer, custom_info);
}

// A session without a board window, such as a conference, has no receiver for an answer, so the
// notice ends here. The channel type and peer are not passed on.
void OnRtsAckNotify(const std::string& session_id, int, bool accept, const std::string&) {
  if (RtsWindow* window = RtsManager::GetInstance()->GetRtsFormBySessionId(session_id))
    window->OnAckNotify(session_id, accept);
}

void OnRtsSyncAckNotify(const std::string& session_id, int, bool accept) {
  if (RtsWindow* window = RtsManager::GetInstance()->GetRtsFormBySessionId(session_id))
    window->OnSyncAckNotify(session_id, accept);
}

void OnRtsConnectNotify(const std::string& session_id, int channel_type, int code,
                        const std::string& json) {
  RtsManager::GetInstance()->OnConnectNotifyCallback(session_id, channel_type, code, json);
}

void OnRtsMemberNotify(const std::string& session_id, int channel_type,
                       const std::string& account, int change_type) {
  RtsManager::GetInstance()->OnMemberNotifyCallback(session_id, channel_type, account, change_type);
}

void OnRtsHangupNotify(const std::string& session_id, const std::string&) {
  if (RtsWindow* window = RtsManager::GetInstance()->GetRtsFormBySessionId(session_id))
    window->OnHangupNotify(session_id);
}

void OnRtsControlNotify(const std::string& session_id, const std::string& info,
                        const std::string& account) {
  RtsManager::GetInstance()->OnControlNotifyCallback(session_id, info, account);
}

void OnRtsRecData(const std::string& session_id, int channel_type, const std::string& account,
                  const std::string& data) {
  RtsManager::GetInstance()->OnRecDataCallback(session_id, channel_type, account, data);
}

void OnDocTransNotify(int32_t code, const vel::DocTransInfo& info) {
  DocManager::GetInstance()->InvokeDocTransNotify(code, info);
}

void OnDocInfoListResult(int32_t code, int32_t count, const std::list<vel::DocTransInfo>& infos) {
  // With any other code the observers hear nothing, not even an empty list: 414 with two entries
  // stops here.
  if (code != kResOk) return;
  DocManager::GetInstance()->InvokeDocInfoList(count, infos);
}

// Covers the whiteboard notices only; the two document functions are not set here and have to be
// handed over separately.
void RegisterRtsCallbacks() {
  vel::Rts::SetStartNotifyCbFunc(&OnRtsStartNotify);
  vel::Rts::SetAckNotifyCbFunc(&OnRtsAckNotify);
  vel::Rts::SetSyncAckNotifyCbFunc(&OnRtsSyncAckNotify);
  vel::Rts::SetConnectNotifyCbFunc(&OnRtsConnectNotify);
  vel::Rts::SetMemberChangeCbFunc(&OnRtsMemberNotify);
  vel::Rts::SetHangupNotifyCbFunc(&OnRtsHangupNotify);
  vel::Rts::SetControlNotifyCbFunc(&OnRtsControlNotify);
  vel::Rts::SetRecDataCbFunc(&OnRtsRecData);
}

}  // namespace vel_comp
