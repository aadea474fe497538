// Shared part of the test doubles of the vendor's libraries: every export
// records its name and arguments (texts as they are, numbers in decimal),
// returns what the test set up, and the test fires the recorded C callbacks
// on the double's own worker thread.
#ifndef SDK_TEST_DOUBLE_RECORDER_H_
#define SDK_TEST_DOUBLE_RECORDER_H_

#include <cstdint>
#include <string>
#include <vector>

#define DOUBLE_EXPORT extern "C" __declspec(dllexport)

namespace sdk_double {

// A text argument; a null pointer is recorded as "(null)".
std::string Text(const char* text);
std::string Number(int64_t number);
std::string Real(double number);

void Record(const char* name, std::vector<std::string> args, const void* callback = nullptr,
            const void* user_data = nullptr);

// What the test set up for |name|: a text (allocated for the caller, who
// gives it back through the free-buffer export) or a boolean.
char* ReturnText(const char* name);
bool ReturnBool(const char* name, bool fallback);

// Ends the worker thread; the cleanup exports call it before the library
// is unloaded.
void StopWorker();

}  // namespace sdk_double

#endif  // SDK_TEST_DOUBLE_RECORDER_H_
