// What the services' tests share: running steps on thread 0 (where the
// services live), a temporary folder that is removed with its files, and a
// small valid PNG image.
#ifndef MODULE_SERVICE_TEST_SERVICE_TEST_SUPPORT_H_
#define MODULE_SERVICE_TEST_SERVICE_TEST_SUPPORT_H_

#include <functional>
#include <string>

namespace service_test {

// Runs |work| on thread 0 (already started by the test program) and
// returns when it has run.
void RunOnUi(const std::function<void()>& work);

// A fresh folder under the system's temporary folder, ending in a
// separator; removed with everything below it by the destructor.
class ScopedTempFolder {
 public:
  ScopedTempFolder();
  ~ScopedTempFolder();
  const std::wstring& path() const { return path_; }
  std::string utf8_path() const;

 private:
  std::wstring path_;
};

// Removes |folder| with everything below it, however long the paths.
void RemoveTree(const std::wstring& folder);

// A 2x2 PNG picture.
std::string TinyPng();
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);

}  // namespace service_test

#endif  // MODULE_SERVICE_TEST_SERVICE_TEST_SUPPORT_H_
