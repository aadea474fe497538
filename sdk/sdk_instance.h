// Loading the vendor's libraries and calling their C functions by name.
//
// Every wrapper of the binding follows one shape: check its required texts,
// copy the caller's function object to the heap as the C call's user data,
// look the C function up by its literal name and call it. The C callbacks
// copy what the SDK hands them, read it into records and post the caller's
// function with those records to the UI thread (thread 0).
#ifndef SDK_SDK_INSTANCE_H_
#define SDK_SDK_INSTANCE_H_

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "base/synchronization/lock.h"

namespace vel {

// One loaded library and the addresses of the functions looked up in it.
class SDKInstance {
 public:
  SDKInstance();
  // Clears the cache; does not unload the library (clean-up does).
  virtual ~SDKInstance();
  SDKInstance(const SDKInstance&) = delete;
  SDKInstance& operator=(const SDKInstance&) = delete;

  // Loads |folder| + |file_name| (joined as they are: the folder ends in a
  // separator or is empty, and an empty folder lets the system search).
  bool LoadSdkDll(const std::string& folder, const std::string& file_name);
  // FreeLibrary when loaded; the cache goes with the old module.
  void UnloadSdkDll();
  bool IsLoaded() const { return module_ != nullptr; }

  // The function's address, null when the library does not export it.
  // GetProcAddress is asked once per name; callers may be on any thread.
  void* GetFunction(const std::string& name);

 private:
  HMODULE module_;
  vbase::Lock cache_lock_;
  std::map<std::string, void*> function_cache_;
};

// Stands in for a function the library does not export: does nothing and
// yields a value-initialised result.
template <typename R, typename... Args>
R MissingFunctionStub(Args&&...) {
  return R();
}

// Reports a function the library does not export.
void ReportMissingFunction(const char* name);

// Looks |name| up in |instance| (which may be null: before initialisation or
// after clean-up nothing is exported) and calls it with |args|; a missing
// function is reported and MissingFunctionStub runs in its place.
template <typename R, typename... Params, typename... Args>
R CallSdkFunction(SDKInstance* instance, const char* name, R(__cdecl* /*type*/)(Params...),
                  Args&&... args) {
  typedef R(__cdecl * FunctionPtr)(Params...);
  void* address = instance ? instance->GetFunction(name) : nullptr;
  if (!address) {
    ReportMissingFunction(name);
    return MissingFunctionStub<R>(std::forward<Args>(args)...);
  }
  return reinterpret_cast<FunctionPtr>(address)(std::forward<Args>(args)...);
}

// The vel.dll instance: created by vel::Client::Init, deleted by
// vel::Client::Cleanup.
SDKInstance* VelSdkInstance();
void SetVelSdkInstance(SDKInstance* instance);

// Calls a function of vel.dll; |FunctionPtr| is its C type.
template <typename FunctionPtr, typename... Args>
auto CallVelFunction(const char* name, Args&&... args) {
  return CallSdkFunction(VelSdkInstance(), name, static_cast<FunctionPtr>(nullptr),
                         std::forward<Args>(args)...);
}

// Copy of a C text; null gives the empty string.
std::string CStringToString(const char* text);

// UTF-8 bytes to UTF-16; the empty string when the bytes are not well formed.
std::wstring Utf8ToWide(const char* utf8, size_t length);
inline std::wstring Utf8ToWide(const std::string& utf8) {
  return Utf8ToWide(utf8.data(), utf8.size());
}

// Copies a text returned by a synchronous vel.dll function and gives the
// SDK's buffer back.
std::string TakeSdkText(const char* text);

}  // namespace vel

#endif  // SDK_SDK_INSTANCE_H_
