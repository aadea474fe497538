// A window that runs modally to its end on the calling thread (a common file
// dialog, for example). The modal runner gives each one a thread of its own
// so that the UI thread never blocks.
#ifndef APP_MODAL_WND_MODAL_WND_BASE_H_
#define APP_MODAL_WND_MODAL_WND_BASE_H_

class ModalWndBase {
 public:
  // Runs the window until it ends and returns.
  virtual void SyncShowModal() = 0;
  virtual ~ModalWndBase() = default;
};

#endif  // APP_MODAL_WND_MODAL_WND_BASE_H_
