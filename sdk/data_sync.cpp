/*
 * Passes the library's sync announcements on to one registered callback. Registration stores the
 * callback in a slot and gives the library its pointer; the handler peeks at it, so it can serve
 * repeated announcements.
 */
#include "sdk/data_sync.h"

#include "sdk/callback_holder.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

typedef void(__cdecl* SyncCompleteCb)(int sync_type, int status, const char* info,
                                      const void* user_data);
typedef void(__cdecl* RegCompleteCbFn)(SyncCompleteCb cb, const void* user_data);

KeptCallbackSlot<DataSync::DataSyncCallback> g_complete_slot;

void __cdecl OnSyncComplete(int sync_type, int status, const char* info, const void* user_data) {
  const DataSync::DataSyncCallback* callback = PeekCopy<DataSync::DataSyncCallback>(user_data);
  // Both enums are based on int32_t, so values without a named enumerator survive the cast.
  if (callback)
    PostCall(*callback, VELDataSyncType(sync_type), VELDataSyncStatus(status),
             CStringToString(info));
}

}  // namespace

void DataSync::RegCompleteCb(const DataSyncCallback& callback) {
  CallVelFunction<RegCompleteCbFn>("vel_data_sync_reg_complete_cb", &OnSyncComplete,
                                   g_complete_slot.Replace(callback));
}

}  // namespace vel
