/*
 * Checks the path, file, version-file and web address helpers by comparing their return values and
 * output arguments with expected ones, often from literal tables. The string helpers need no disk,
 * while the disk tests work in a temporary folder and use raw read and write helpers as an
 * independent second opinion. Output variables often start with a marker such as "untouched" or
 * "kept", which tells a value that was written from one left alone. Tests that loop over the name
 * table repeat their steps for plain and Chinese names and are skipped where the disk cannot hold
 * them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <list>
#include <string>

#include "base/file/app_version.h"
#include "base/file/file_path.h"
#include "base/file/file_util.h"
#include "base/file/url_open.h"
#include "base/test/temp_dir_test_util.h"
#include "base/util/unicode_conversion.h"

namespace {

using vbase_test::ReadRawFile;
using vbase_test::ScopedTempDir;
using vbase_test::WriteRawFile;

// Folder and file names, plain and Chinese (中文 "Chinese", 文件 "file").
struct Names {
  std::wstring folder;
  std::wstring file;
};
// A hex escape takes in as many hex digits as follow it; the text after \x4EF6 can go on directly
// because a dot is not one.
const Names kNames[] = {{L"folder", L"file.txt"}, {L"\x4E2D\x6587", L"\x6587\x4EF6.txt"}};

// Wine stores file names in the Unix locale's character set; under a
// locale without UTF-8 (LANG naming a locale that is not installed) it
// cannot hold Chinese names at all, whatever the program does.
bool CanStoreName(const ScopedTempDir& dir, const std::wstring& name) {
  // The suffix keeps the probe apart from the name under test, which the test itself creates
  // later.
  const std::wstring probe = dir.Path(name + L".probe");
  if (!CreateDirectoryW(probe.c_str(), nullptr)) return false;
  RemoveDirectoryW(probe.c_str());
  return true;
}

TEST(FilePath, DirectoryAndFileName) {
  struct Case {
    std::wstring path;
    bool has_directory;
    std::wstring directory;
    bool has_name;
    std::wstring name;
  } const cases[] = {
      {L"C:\\a\\b.txt", true, L"C:\\a\\", true, L"b.txt"},
      {L"C:/a/b.txt", true, L"C:/a/", true, L"b.txt"},
      {L"C:\\dir\\", true, L"C:\\dir\\", false, L""},
      {L"\\file", false, L"", false, L""},
      {L"file", false, L"", false, L""},
      {L"a\\", true, L"a\\", false, L""},
      {L"a\\b", true, L"a\\", true, L"b"},
      {L"\\", false, L"", false, L""},
      {L"x", false, L"", false, L""},
  };
  for (const Case& c : cases) {
    // A failed call must leave its output argument as it was, so this marker is the expected value
    // in the failing rows.
    std::wstring directory = L"untouched";
    std::wstring name = L"untouched";
    EXPECT_EQ(c.has_directory, vbase::GetDirectoryFromPath(c.path, directory)) << c.path;
    EXPECT_EQ(c.has_directory ? c.directory : L"untouched", directory) << c.path;
    EXPECT_EQ(c.has_name, vbase::GetFileNameFromPath(c.path, name)) << c.path;
    EXPECT_EQ(c.has_name ? c.name : L"untouched", name) << c.path;
  }
  // The narrow overload follows the same rule and keeps forward slashes as given.
  std::string narrow;
  EXPECT_TRUE(vbase::GetDirectoryFromPath(std::string("d:/x/y.db"), narrow));
  EXPECT_EQ("d:/x/", narrow);
}

// The last dot counts when it comes after the last separator: b.tar.gz gives .gz, but the dot in
// dir.old is ignored, so readme below it has no extension. A leading or trailing dot still counts,
// and "photo." yields a lone dot.
TEST(FilePath, ExtensionComesFromTheLastComponentOnly) {
  struct Case {
    std::wstring path;
    bool ok;
    std::wstring extension;
  } const cases[] = {
      {L"C:\\a\\b.tar.gz", true, L".gz"},
      {L"C:\\dir.old\\readme", false, L""},
      {L"C:/dir.old/readme", false, L""},
      {L"readme", false, L""},
      {L"", false, L""},
      {L".profile", true, L".profile"},
      {L"photo.", true, L"."},
  };
  for (const Case& c : cases) {
    std::wstring extension = L"untouched";
    EXPECT_EQ(c.ok, vbase::GetFileExtension(c.path, extension)) << c.path;
    // What a failed call leaves in the output is not pinned down here, unlike in the directory and
    // name test.
    if (c.ok) {
      EXPECT_EQ(c.extension, extension) << c.path;
    }
  }
}

TEST(FilePath, ComponentsEndInABackslashWhenASeparatorFollowed) {
  struct Case {
    const wchar_t* path;
    std::list<std::wstring> components;
  } const cases[] = {
      {L"C:\\a\\b", {L"C:\\", L"a\\", L"b"}},
      {L"C:/a//b/", {L"C:\\", L"a\\", L"b\\"}},
      {L"a\\\\\\\\b", {L"a\\", L"b"}},
      {L"\\server\\share", {L"\\", L"server\\", L"share"}},
      {L"", {}},
  };
  for (const Case& c : cases) {
    // The old entry must be gone afterwards, even for the empty path, which succeeds with an empty
    // list.
    std::list<std::wstring> components = {L"stale"};
    EXPECT_TRUE(vbase::ParsePathComponents(c.path, components));
    EXPECT_EQ(c.components, components) << c.path;
  }
  std::list<std::wstring> components;
  EXPECT_FALSE(vbase::ParsePathComponents(nullptr, components));
}

TEST(FileUtil, DirectoriesWithChineseNames) {
  for (const Names& names : kNames) {
    ScopedTempDir dir;
    if (!CanStoreName(dir, names.folder)) {
      // GTEST_SKIP returns from the whole test, not just this round; the plain names come first in
      // the table so that they are checked before a skip over the Chinese ones.
      GTEST_SKIP() << "this Wine cannot store non-ASCII file names: run it under a UTF-8 locale";
    }
    const std::wstring deep = dir.path() + names.folder + L"\\b\\" + names.folder;
    EXPECT_TRUE(vbase::CreateDirectoryRecursively(deep.c_str()));
    EXPECT_TRUE(vbase::CreateDirectoryRecursively(deep.c_str())) << "an existing tree is fine";
    // FileExists takes UTF-8, so the name is converted on the way, and it answers true for a
    // directory too.
    EXPECT_TRUE(vbase::FileExists(vbase::UTF16ToUTF8(deep)));
    EXPECT_FALSE(vbase::CreateDirectoryRecursively(nullptr));

    // A plain file in the middle of the path stops the walk.
    WriteRawFile(dir.Path(L"blocker"), "x");
    EXPECT_FALSE(vbase::CreateDirectoryRecursively((dir.Path(L"blocker") + L"\\inner\\deeper").c_str()));
    EXPECT_FALSE(vbase::FileExists(vbase::UTF16ToUTF8(dir.Path(L"blocker\\inner"))));
  }
}

TEST(FileUtil, WriteReadCopyRemoveWithChineseNames) {
  for (const Names& names : kNames) {
    ScopedTempDir dir;
    if (!CanStoreName(dir, names.file)) {
      GTEST_SKIP() << "this Wine cannot store non-ASCII file names: run it under a UTF-8 locale";
    }
    const std::wstring path = dir.Path(names.file);
    // The length 21 covers the 20 bytes written out (6 + 1 + 10 + 3) and the literal's closing
    // nul. Without an explicit length the string would end at the first nul, after "bytes ".
    const std::string data("bytes \0 with nul \xE4\xB8\xAD", 21);
    EXPECT_EQ(static_cast<int>(data.size()), vbase::WriteFileData(path, data));
    std::string read;
    EXPECT_TRUE(vbase::ReadFileData(path, read));
    EXPECT_EQ(data, read);
    EXPECT_EQ(static_cast<int64_t>(data.size()), vbase::QueryFileSize(path));
    EXPECT_TRUE(vbase::FileExists(vbase::UTF16ToUTF8(path)));

    const std::wstring copy = dir.Path(names.folder + L".bak");
    EXPECT_TRUE(vbase::CopyFileTo(path, copy));
    // Read back with the raw helper, so an error shared by WriteFileData and ReadFileData cannot
    // hide itself here.
    EXPECT_EQ(data, ReadRawFile(copy));
    EXPECT_TRUE(vbase::RemoveFile(copy));
    // The second removal fails because the file is gone; size and read report the missing file as
    // -1 and false.
    EXPECT_FALSE(vbase::RemoveFile(copy));
    EXPECT_EQ(-1, vbase::QueryFileSize(copy));
    EXPECT_FALSE(vbase::ReadFileData(copy, read));

    // Over-long paths are refused without touching the disk.
    EXPECT_FALSE(vbase::CopyFileTo(path, dir.path() + std::wstring(260, L'n')));

    // Zero is a byte count here, distinct from the -1 of a failed write. The file stays but loses
    // its 21 bytes, and reading it succeeds with an empty string.
    EXPECT_EQ(0, vbase::WriteFileData(path, ""));
    EXPECT_TRUE(vbase::ReadFileData(path, read));
    EXPECT_TRUE(read.empty());
  }
}

TEST(FileUtil, FailedWriteKeepsTheExistingFile) {
  ScopedTempDir dir;
  const std::wstring path = dir.Path(L"keep.txt");
  // ASSERT rather than EXPECT, since the later checks mean nothing without the three old bytes on
  // disk.
  ASSERT_EQ(3, vbase::WriteFileData(path, "old"));
  // Held open without delete sharing: the file cannot be replaced now.
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  EXPECT_EQ(-1, vbase::WriteFileData(path, "new content"));
  CloseHandle(holder);
  EXPECT_EQ("old", ReadRawFile(path));
  // No temporary file is left behind.
  WIN32_FIND_DATAW found;
  // FindFirstFileW already fills in the first entry, hence the do-while. The . and .. entries are
  // directories and are not counted, which leaves keep.txt as the one file.
  HANDLE find = FindFirstFileW((dir.path() + L"*").c_str(), &found);
  int files = 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(1, files);
}

TEST(FileUtil, ModuleDirectoryAndAnsi) {
  const std::wstring directory = vbase::GetCurrentModuleDirectory();
  // Stops here on an empty result, because back() on an empty string is undefined.
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(L'\\', directory.back());
  // Relies on the trailing backslash checked above and on the test executable keeping this name.
  EXPECT_TRUE(vbase::FileExists(vbase::UTF16ToUTF8(directory + L"base_tests.exe")));
  std::string ansi = "stale";
  EXPECT_TRUE(vbase::WideToAnsi(L"plain name.txt", ansi));
  EXPECT_EQ("plain name.txt", ansi);
}

// Works on a version file of its own: the one beside the executable is the
// build's, which other tests read.
class AppVersionTest : public testing::Test {
 protected:
  void Write(const std::string& xml) { WriteRawFile(path_, xml); }
  // Must stay above path_: members are initialised in declaration order, and path_ is built from
  // dir_.
  ScopedTempDir dir_;
  const std::wstring path_ = dir_.Path(L"app_ver.dll");
};

// The version comes from the first child element, whatever it or the root is called: in the first
// row ver gives 42 and the later 9 is ignored. The space before 42 is accepted. A version on the
// root itself does not count.
TEST_F(AppVersionTest, ReadsTheFirstChildOfTheRoot) {
  struct Case {
    const char* xml;
    bool ok;
    int version;
    std::wstring flag;
  } const cases[] = {
      {"<app><ver version=\" 42\" version_flag=\"\xE6\xB5\x8B\xE8\xAF\x95\"/><x version=\"9\"/></app>", true, 42,
       L"\x6D4B\x8BD5"},
      {"<?xml version=\"1.0\"?><any><v version=\"7\"/></any>", true, 7, L""},
      {"<app version=\"1\"></app>", false, -1, L"kept"},
      {"not xml at all <", false, -1, L"kept"},
  };
  for (const Case& c : cases) {
    Write(c.xml);
    int version = -1;
    // Success without a version_flag attribute empties the flag, while a failed read leaves both
    // outputs as they were.
    std::wstring flag = L"kept";
    EXPECT_EQ(c.ok, ReadAppVersionFile(path_, version, flag)) << c.xml;
    EXPECT_EQ(c.version, version) << c.xml;
    EXPECT_EQ(c.flag, flag) << c.xml;
  }
  DeleteFileW(path_.c_str());
  int version = -1;
  std::wstring flag;
  EXPECT_FALSE(ReadAppVersionFile(path_, version, flag));
}

// An address passes with http or https in either letter case and something after the slashes. A
// space or a double quote rejects it even behind a valid scheme, as the last two rows show.
TEST(UrlOpen, OnlyWebAddressesAreOpened) {
  struct Case {
    std::wstring url;
    bool web;
  } const cases[] = {
      {L"https://example.com/path?q=1", true},
      {L"HTTP://example.com", true},
      {L"http://", false},
      {L"file:///C:/Windows/system32/calc.exe", false},
      {L"C:\\Windows\\system32\\cmd.exe", false},
      {L"javascript:alert(1)", false},
      {L"mailto:someone@example.com", false},
      {L"http://example.com/a b", false},
      {L"http://example.com/\" -nohome", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.web, vbase::IsWebAddress(c.url)) << c.url;
  // Refused before anything reaches the shell.
  EXPECT_FALSE(vbase::OpenUrl(L"  cmd.exe\r\n", SW_SHOW));
  EXPECT_FALSE(vbase::ShellOpen("file:///C:/x.html", SW_SHOW));
}

}  // namespace
