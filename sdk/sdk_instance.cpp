/*
 * Loads a library, finds its C functions by name and keeps the answers, missing names included, in
 * a map guarded by a lock. One process-wide pointer leads CallVelFunction to the vel.dll instance;
 * while it is null, a stub runs in place of each call. Loading and unloading both empty the map,
 * since an address is valid for one loaded module only. The remaining functions bring C texts into
 * C++ strings.
 */
#include "sdk/sdk_instance.h"

#include "base/util/unicode_conversion.h"
#include "sdk/client.h"

namespace vel {

namespace {

SDKInstance* g_vel_sdk_instance = nullptr;

}  // namespace

SDKInstance::SDKInstance() : module_(nullptr) {}

SDKInstance::~SDKInstance() {
  vbase::ScopedLock guard(cache_lock_);
  function_cache_.clear();
}

bool SDKInstance::LoadSdkDll(const std::string& folder, const std::string& file_name) {
  const std::string path = folder + file_name;
  const std::wstring wide_path = Utf8ToWide(path);
  HMODULE module = ::LoadLibraryW(wide_path.c_str());
  module_ = module;
  {
    // Addresses of an earlier load belong to that module.
    vbase::ScopedLock guard(cache_lock_);
    function_cache_.clear();
  }
  return module_ != nullptr;
}

void SDKInstance::UnloadSdkDll() {
  if (module_) {
    ::FreeLibrary(module_);
    module_ = nullptr;
  }
  vbase::ScopedLock guard(cache_lock_);
  function_cache_.clear();
}

void* SDKInstance::GetFunction(const std::string& name) {
  vbase::ScopedLock guard(cache_lock_);
  auto found = function_cache_.find(name);
  if (found != function_cache_.end())
    return found->second;
  void* address = nullptr;
  // With no module loaded the answer is null, and that null is cached: the name stays missing
  // until LoadSdkDll empties the map.
  if (module_)
    address = reinterpret_cast<void*>(::GetProcAddress(module_, name.c_str()));
  function_cache_[name] = address;  // a missing name is remembered too
  return address;
}

void ReportMissingFunction(const char* name) {
  printf("function [ %s ] not found \n", name);
  fflush(stdout);
}

SDKInstance* VelSdkInstance() {
  return g_vel_sdk_instance;
}

void SetVelSdkInstance(SDKInstance* instance) {
  g_vel_sdk_instance = instance;
}

std::string CStringToString(const char* text) {
  return text ? std::string(text) : std::string();
}

std::wstring Utf8ToWide(const char* utf8, size_t length) {
  // Converted piece by piece; any truncated or illegal sequence empties it.
  return vbase::UTF8ToUTF16(utf8, length);
}

std::string TakeSdkText(const char* text) {
  // The copy comes first, because the buffer must not be read once FreeBuf has taken it back.
  std::string copy = CStringToString(text);
  if (text)
    Global::FreeBuf(const_cast<char*>(text));
  return copy;
}

}  // namespace vel

