// The data-sync module of vel.dll: the announcement that a kind of data has
// finished synchronising after login. Delivered on the UI thread (thread 0).
#ifndef SDK_DATA_SYNC_H_
#define SDK_DATA_SYNC_H_

#include <cstdint>
#include <functional>
#include <string>

namespace vel {

// Kinds of synchronised data; the SDK defines the values, passed through.
enum VELDataSyncType : int32_t {
  kVELDataSyncTypeTeamInfo = 3,  // the team information
};

// Status of a synchronisation, as the SDK reports it.
enum VELDataSyncStatus : int32_t {};

class DataSync {
 public:
  typedef std::function<void(VELDataSyncType sync_type, VELDataSyncStatus status,
                             const std::string& info)>
      DataSyncCallback;

  // A new registration replaces the earlier one.
  static void RegCompleteCb(const DataSyncCallback& callback);
};

}  // namespace vel

#endif  // SDK_DATA_SYNC_H_
