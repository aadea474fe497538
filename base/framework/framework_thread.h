// A named thread that owns a message loop of a chosen kind and calls Init
// and Cleanup around the loop's run. Every long-lived thread of the program
// is one: derived classes register with ThreadManager in Init and unregister
// in Cleanup.
#ifndef BASE_FRAMEWORK_FRAMEWORK_THREAD_H_
#define BASE_FRAMEWORK_FRAMEWORK_THREAD_H_

#include <windows.h>

#include <memory>
#include <string>

#include "base/callback/weak_callback.h"
#include "base/framework/message_loop.h"
#include "base/framework/thread.h"

namespace vbase {

class FrameworkThread;

// Creates the loop of a framework thread started with kCustomMessageLoop.
class MessageLoopFactory {
 public:
  virtual ~MessageLoopFactory() = default;
  // The caller owns the returned loop.
  virtual MessageLoop* CreateMessageLoop() = 0;
};

// Per running framework thread, reachable from the thread itself.
struct FrameworkThreadTlsData {
  FrameworkThread* self;
  int managed;             // registration count with the thread registry
  int managed_thread_id;   // registered id, -1 when none
};

class FrameworkThread : public Thread, public virtual SupportWeakCallback {
 public:
  explicit FrameworkThread(const char* name);
  ~FrameworkThread() override;

  // Start the thread with a loop of |loop_type| (Start: the default loop) and
  // return once the loop exists and Init has run. False when the thread
  // already has a loop or could not be created.
  bool Start();
  bool StartWithLoop(int loop_type);
  // Runs the framework thread on the calling thread; returns when its loop
  // has ended.
  void RunOnCurrentThreadWithLoop(int loop_type);
  // Asks the loop to end once it is idle; returns at once.
  void StopSoon();
  // StopSoon, then waits until the thread has ended.
  void Stop();

  // Used with kCustomMessageLoop; set before starting.
  void set_message_loop_factory(std::shared_ptr<MessageLoopFactory> factory) {
    factory_ = std::move(factory);
  }

  MessageLoop* message_loop() const { return message_loop_; }
  int loop_type() const { return loop_type_; }
  bool IsRunning() const { return running_; }
  const std::string& thread_name() const { return name_; }

  // The calling thread's bookkeeping, or null when it runs no framework thread.
  static FrameworkThreadTlsData* GetTlsData();
  // The framework thread running on the calling thread, or null.
  static FrameworkThread* current();
  static DWORD GetTlsSlot();

 protected:
  void Run() override;
  // On the thread, just before its loop runs; Start returns after it.
  virtual void Init() {}
  // On the thread, just after its loop has ended.
  virtual void Cleanup() {}

 private:
  bool running_ = false;
  bool stopping_ = false;
  int loop_type_ = kDefaultMessageLoop;
  MessageLoop* message_loop_ = nullptr;
  std::shared_ptr<MessageLoopFactory> factory_;
  HANDLE start_event_;
  std::string name_;
};

}  // namespace vbase

#endif  // BASE_FRAMEWORK_FRAMEWORK_THREAD_H_
