// Runs blocking modal windows on threads of their own. A runner is a thread
// that runs one modal window to its end; the manager keeps the runners
// alive while they run, removes each one on the UI thread when its window
// has ended, and at exit ends every window still open (WM_QUIT to its
// thread) and joins the threads.
#ifndef APP_MODAL_WND_ASYNC_MODAL_RUNNER_H_
#define APP_MODAL_WND_ASYNC_MODAL_RUNNER_H_

#include <windows.h>

#include <list>
#include <memory>

#include "app/modal_wnd/modal_wnd_base.h"
#include "base/callback/weak_callback.h"
#include "base/framework/thread.h"
#include "base/synchronization/lock.h"

class AsyncModalRunner : public vbase::Thread {
 public:
  class Delegate {
   public:
    // On the runner's thread, after its window has ended.
    virtual void OnRunnerFinished(AsyncModalRunner* runner) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  explicit AsyncModalRunner(Delegate* delegate);
  // Ends a window still open, joins the thread and deletes the window.
  ~AsyncModalRunner() override;

  // Takes ownership of |modal_window| and runs it on a new thread; true once
  // the thread has started. A runner is used once.
  bool DoModal(ModalWndBase* modal_window);

  // Posts WM_QUIT to the runner's thread once; ends a modal loop there.
  void CancelModalThenExit();
  // Waits for the thread to end (terminating it should the wait fail).
  void Join() { JoinAndCloseHandle(); }

 protected:
  void Run() override;

 private:
  bool is_running_ = false;
  bool quit_sent_ = false;
  Delegate* delegate_;
  HANDLE started_event_;
  std::unique_ptr<ModalWndBase> modal_window_;
};

class AsyncModalRunnerManager : public AsyncModalRunner::Delegate,
                                public vbase::SupportWeakCallback {
 public:
  static AsyncModalRunnerManager* GetInstance();

  AsyncModalRunnerManager() = default;
  ~AsyncModalRunnerManager() override;
  AsyncModalRunnerManager(const AsyncModalRunnerManager&) = delete;
  AsyncModalRunnerManager& operator=(const AsyncModalRunnerManager&) = delete;

  // On the UI thread; takes ownership of |modal_window|. False for a null
  // window or a thread that could not start.
  bool DoModal(ModalWndBase* modal_window);
  // Ends every window still open and joins every runner thread.
  void CancelAll();

  // The number of runners alive.
  size_t RunnerCount();

  void OnRunnerFinished(AsyncModalRunner* runner) override;

 private:
  void RemoveRunner(AsyncModalRunner* runner);

  vbase::Lock lock_;
  std::list<std::shared_ptr<AsyncModalRunner>> runners_;
};

#endif  // APP_MODAL_WND_ASYNC_MODAL_RUNNER_H_
