// The program's worker threads: each registers its id with the thread
// manager when it starts, so that any code can post tasks to it by id, and
// unregisters when its loop has ended.
#ifndef APP_WORKER_THREADS_H_
#define APP_WORKER_THREADS_H_

#include "base/framework/framework_thread.h"

// A worker with an id and name given at construction: "Global Misc Thread"
// (2) and "screen capture" (5).
class MiscThread : public vbase::FrameworkThread {
 public:
  MiscThread(int thread_id, const char* name);
  ~MiscThread() override;

  int thread_id() const { return thread_id_; }

 protected:
  void Init() override;
  void Cleanup() override;

 private:
  int thread_id_;
};

// The database thread, "Database Thread" (1).
class DBThread : public MiscThread {
 public:
  DBThread();
  ~DBThread() override;

 protected:
  void Cleanup() override;
};

#endif  // APP_WORKER_THREADS_H_
