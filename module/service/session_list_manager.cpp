/*
 * Creates the one shared SessionListManager on the first GetInstance call.
 */
#include "module/service/session_list_manager.h"

namespace vel_ui {

SessionListManager* SessionListManager::GetInstance() {
  static SessionListManager instance;
  return &instance;
}

}  // namespace vel_ui
