// The ids under which the program's long-lived threads register, for posting
// tasks with vbase::ThreadManager. Ids 3 and 4 are not used.
#ifndef APP_THREAD_IDS_H_
#define APP_THREAD_IDS_H_

enum ThreadId {
  kThreadUI = 0,             // "MainThread", the process's own thread
  kThreadDatabase = 1,       // "Database Thread"
  kThreadGlobalMisc = 2,     // "Global Misc Thread"
  kThreadScreenCapture = 5,  // "screen capture"
};

#endif  // APP_THREAD_IDS_H_
