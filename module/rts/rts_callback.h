// The functions that start-up hands to the bindings for whiteboard session
// notifications and for document transcoding. The bindings deliver them on
// the UI thread; each goes to the whiteboard session manager (or the
// window of the session) or to the document manager.
#ifndef MODULE_RTS_RTS_CALLBACK_H_
#define MODULE_RTS_RTS_CALLBACK_H_

#include <cstdint>
#include <list>
#include <string>

#include "sdk/doc_trans.h"

namespace vel_comp {

void OnRtsStartNotify(const std::string& session_id, int channel_type, const std::string& peer,
                      const std::string& custom_info);
void OnRtsAckNotify(const std::string& session_id, int channel_type, bool accept,
                    const std::string& peer);
void OnRtsSyncAckNotify(const std::string& session_id, int channel_type, bool accept);
void OnRtsConnectNotify(const std::string& session_id, int channel_type, int code,
                        const std::string& json);
void OnRtsMemberNotify(const std::string& session_id, int channel_type,
                       const std::string& account, int change_type);
void OnRtsHangupNotify(const std::string& session_id, const std::string& account);
void OnRtsControlNotify(const std::string& session_id, const std::string& info,
                        const std::string& account);
void OnRtsRecData(const std::string& session_id, int channel_type, const std::string& account,
                  const std::string& data);

// Hands the eight whiteboard session forwarders above to the binding.
void RegisterRtsCallbacks();

// Every transcoding state change goes to the document manager.
void OnDocTransNotify(int32_t code, const vel::DocTransInfo& info);
// A document list reaches the document manager only when it came with 200.
void OnDocInfoListResult(int32_t code, int32_t count, const std::list<vel::DocTransInfo>& infos);

}  // namespace vel_comp

#endif  // MODULE_RTS_RTS_CALLBACK_H_
