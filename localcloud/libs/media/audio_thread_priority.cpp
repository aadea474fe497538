#include "localcloud/libs/media/audio_thread_priority.h"

#include "localcloud/libs/media/library_function.h"

namespace localcloud::media {

AudioThreadPriority::AudioThreadPriority() : old_priority_(GetThreadPriority(GetCurrentThread())) {
  // avrt is loaded by hand: systems without the scheduler have no such library.
  avrt_ = LoadLibraryExW(L"avrt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HANDLE(WINAPI * set_task)(LPCWSTR, LPDWORD) = nullptr;
  FindLibraryFunction(avrt_, "AvSetMmThreadCharacteristicsW", &set_task);
  DWORD task_index = 0;
  if (set_task) task_ = set_task(L"Pro Audio", &task_index);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  // Named so that debuggers and the system's tools tell the sound threads
  // apart (systems before Windows 10 have no thread names).
  HRESULT(WINAPI * describe)(HANDLE, PCWSTR) = nullptr;
  FindLibraryFunction(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription", &describe);
  if (describe) describe(GetCurrentThread(), kThreadName);
}

AudioThreadPriority::~AudioThreadPriority() {
  SetThreadPriority(GetCurrentThread(), old_priority_);
  BOOL(WINAPI * revert)(HANDLE) = nullptr;
  FindLibraryFunction(avrt_, "AvRevertMmThreadCharacteristics", &revert);
  if (task_ && revert) revert(task_);
  if (avrt_) FreeLibrary(avrt_);
}

}  // namespace localcloud::media
