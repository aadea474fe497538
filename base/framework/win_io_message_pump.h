// A pump that waits on an I/O completion port: completion packets of
// registered handles and the pump's own wake packets both end a wait.
#ifndef BASE_FRAMEWORK_WIN_IO_MESSAGE_PUMP_H_
#define BASE_FRAMEWORK_WIN_IO_MESSAGE_PUMP_H_

#include <windows.h>

#include "base/framework/observer_list.h"
#include "base/framework/win_message_pump.h"

namespace vbase {

class WinIOMessagePump : public WinMessagePump {
 public:
  class IOHandler;

  // The overlapped record of one operation, followed by its handler.
  struct IOContext {
    OVERLAPPED overlapped;
    IOHandler* handler;
  };

  class IOHandler {
   public:
    virtual ~IOHandler() = default;
    virtual void OnIOCompleted(IOContext* context, DWORD bytes_transfered, DWORD error) = 0;
  };

  class IOObserver {
   public:
    virtual ~IOObserver() = default;
    virtual void WillProcessIOEvent() = 0;
    virtual void DidProcessIOEvent() = 0;
  };

  WinIOMessagePump();
  ~WinIOMessagePump() override;

  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

  // Associates a handle opened for overlapped I/O with the port; its
  // completions go to |handler| on the pump's thread.
  bool RegisterIOHandler(HANDLE file, IOHandler* handler);

  void AddObserver(IOObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(IOObserver* observer) { observers_.RemoveObserver(observer); }

 protected:
  void DoRunLoop() override;

 private:
  struct IOItem {
    IOHandler* handler;
    IOContext* context;
    DWORD bytes_transfered;
    DWORD error;
  };

  bool WaitForIOCompletion(DWORD timeout);
  bool GetIOItem(DWORD timeout, IOItem* item);
  bool ProcessInternalIOItem(const IOItem& item);

  HANDLE port_ = INVALID_HANDLE_VALUE;
  ObserverList<IOObserver> observers_;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_WIN_IO_MESSAGE_PUMP_H_
