/*
 * Gives the tests a UI thread registered as thread 0 and a wrapper around a double library's
 * exported control functions. A test starts the thread, lets the binding call the double, reads
 * the recorded calls back as copies, and fires their callbacks on the double's worker.
 * FlushUiThread then waits for whatever those callbacks posted to thread 0.
 */
#include "sdk/test/sdk_test_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/framework/framework_thread.h"
#include "base/framework/thread_manager.h"
#include "base/util/unicode_conversion.h"

namespace sdk_test {

namespace {

class TestUiThread : public vbase::FrameworkThread {
 public:
  TestUiThread() : vbase::FrameworkThread("TestUiThread") {}

  DWORD id() const { return id_; }

 protected:
  // Registering as 0 is what lets PostTask(0, ...) in FlushUiThread reach this thread.
  void Init() override {
    id_ = ::GetCurrentThreadId();
    vbase::ThreadManager::RegisterThread(0);
  }
  void Cleanup() override { vbase::ThreadManager::UnregisterThread(); }

 private:
  DWORD id_ = 0;
};

TestUiThread* g_ui_thread = nullptr;

// Keeps the trailing separator: C:\out\t.exe gives C:\out\. With no separator, npos + 1 wraps to 0
// and the result is empty.
std::wstring ExeFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

typedef void(__cdecl* WorkFn)(void* arg);

// Takes ownership of the heap copy made in FireOnLibraryThread and deletes it after the run.
void __cdecl RunWork(void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
}

}  // namespace

void EnsureUiThread() {
  if (g_ui_thread)
    return;
  g_ui_thread = new TestUiThread;  // lives as long as the test program
  g_ui_thread->Start();
}

DWORD UiThreadId() {
  EnsureUiThread();
  return g_ui_thread->id();
}

// Must not be called on the UI thread, which would then wait for a task only it can run.
void FlushUiThread() {
  EnsureUiThread();
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(vbase::ThreadManager::PostTask(0, [done] { ::SetEvent(done); }));
  // A safety bound only: the flush normally returns at once.
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(done, 30000));
  ::CloseHandle(done);
}

std::string DoubleFolder() {
  return vbase::UTF16ToUTF8(ExeFolder() + L"sdk_double\\");
}

SdkDouble::SdkDouble(const wchar_t* file_name) {
  module_ = ::LoadLibraryW((ExeFolder() + L"sdk_double\\" + file_name).c_str());
}

SdkDouble::~SdkDouble() {
  if (module_)
    ::FreeLibrary(module_);
}

// Defined here, so it can be instantiated only in this source file. T must match the export's real
// signature and calling convention.
template <typename T>
T SdkDouble::Export(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
}

void SdkDouble::Reset() {
  Export<void(__cdecl*)()>("double_reset")();
}

std::vector<RecordedCall> SdkDouble::Calls() {
  auto count = Export<int(__cdecl*)()>("double_call_count");
  auto name = Export<const char*(__cdecl*)(int)>("double_call_name");
  auto arg_count = Export<int(__cdecl*)(int)>("double_call_arg_count");
  auto arg = Export<const char*(__cdecl*)(int, int)>("double_call_arg");
  auto callback = Export<const void*(__cdecl*)(int)>("double_call_callback");
  auto user_data = Export<const void*(__cdecl*)(int)>("double_call_user_data");
  // Strings are copied out, so the result does not depend on the double's later records.
  std::vector<RecordedCall> calls;
  for (int i = 0; i < count(); ++i) {
    RecordedCall call;
    call.name = name(i);
    for (int j = 0; j < arg_count(i); ++j)
      call.args.push_back(arg(i, j));
    call.callback = callback(i);
    call.user_data = user_data(i);
    calls.push_back(call);
  }
  return calls;
}

std::vector<RecordedCall> SdkDouble::CallsOf(const std::string& name) {
  std::vector<RecordedCall> calls;
  for (const RecordedCall& call : Calls()) {
    if (call.name == name)
      calls.push_back(call);
  }
  return calls;
}

RecordedCall SdkDouble::LastCall(const std::string& name) {
  std::vector<RecordedCall> calls = CallsOf(name);
  // This check does not stop the test, so a blank record with null pointers is returned when there
  // was no call.
  EXPECT_FALSE(calls.empty()) << name << " was not called";
  return calls.empty() ? RecordedCall() : calls.back();
}

void SdkDouble::SetReturn(const std::string& name, const std::string& value) {
  Export<void(__cdecl*)(const char*, const char*)>("double_set_return")(name.c_str(),
                                                                       value.c_str());
}

void SdkDouble::FireOnLibraryThread(const std::function<void()>& work) {
  Export<void(__cdecl*)(WorkFn, void*)>("double_run_on_worker")(
      &RunWork, new std::function<void()>(work));
  // Waiting here keeps anything the work captured by reference alive until it has run.
  Export<void(__cdecl*)()>("double_wait_worker_idle")();
}

DWORD SdkDouble::LibraryThreadId() {
  return Export<unsigned long(__cdecl*)()>("double_worker_thread_id")();
}

}  // namespace sdk_test
