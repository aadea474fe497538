// Test support: the UI thread (a framework thread registered as thread 0),
// access to the test doubles of the vendor's libraries, and firing their
// recorded C callbacks from the double's own thread.
#ifndef SDK_TEST_SDK_TEST_SUPPORT_H_
#define SDK_TEST_SDK_TEST_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace sdk_test {

// Starts the UI thread once for the whole test program.
void EnsureUiThread();
DWORD UiThreadId();
// Returns once every task posted to thread 0 before the call has run.
void FlushUiThread();

// The folder of the test doubles, UTF-8, ending in a separator.
std::string DoubleFolder();

struct RecordedCall {
  std::string name;
  std::vector<std::string> args;
  const void* callback = nullptr;
  const void* user_data = nullptr;
};

// One test double library, loaded by the test (next to the binding's own
// load of the same file, so its records survive the binding's clean-up).
class SdkDouble {
 public:
  explicit SdkDouble(const wchar_t* file_name);
  ~SdkDouble();

  void Reset();
  std::vector<RecordedCall> Calls();
  // The calls of one function, in order.
  std::vector<RecordedCall> CallsOf(const std::string& name);
  // The last call of |name|; fails the test when there is none.
  RecordedCall LastCall(const std::string& name);
  void SetReturn(const std::string& name, const std::string& value);

  // Runs |work| on the double's worker thread (in order with earlier work)
  // and waits until it has run.
  void FireOnLibraryThread(const std::function<void()>& work);
  DWORD LibraryThreadId();

  HMODULE module() const { return module_; }

 private:
  template <typename T>
  T Export(const char* name);

  HMODULE module_;
};

}  // namespace sdk_test

#endif  // SDK_TEST_SDK_TEST_SUPPORT_H_
