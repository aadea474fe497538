/*
 * Checks how the main thread starts its workers and how the language switch picks skins, text
 * tables and its own default. A subclass of MainThread records which worker ids already answer
 * before it lets the base class make the next one, which turns the start order into plain data.
 * The language tests are tables of rows: some call the pure folder functions, one starts the UI
 * toolkit and reads a text back, and one works on the command line values shared by the process,
 * which it clears first.
 */
#include "app/main_thread.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "ui/core/global_resources.h"
#include "ui/utils/multi_lang_support.h"

namespace {

// Probes with an empty task: posting succeeds only while a thread is registered under that id.
bool Registered(int thread_id) { return vbase::ThreadManager::PostTask(thread_id, [] {}); }

// Notes the order in which the workers are made, and which ids were
// already up at each point.
class RecordingMainThread : public MainThread {
 public:
  using MainThread::StartWorkerThreads;

  MiscThread* CreateWorkerThread(int thread_id, const char* name) override {
    std::vector<int> up;
    for (int id : {kThreadDatabase, kThreadGlobalMisc, kThreadScreenCapture}) {
      if (Registered(id))
        up.push_back(id);
    }
    // Noted before the base class makes the thread, so a worker is never in its own list. The ids
    // stand in the order of the probe loop, not in the order of starting.
    created.push_back({thread_id, up});
    return MainThread::CreateWorkerThread(thread_id, name);
  }

  struct Creation {
    int id;
    std::vector<int> already_up;
  };
  std::vector<Creation> created;
};

// The lists must grow as {}, {misc}, {misc, capture}. A worker started without waiting for the one
// before it could be missing from the next list.
TEST(MainThreadTest, WorkersStartInTheOrder2Then5Then1EachUpBeforeTheNext) {
  RecordingMainThread main_thread;
  main_thread.StartWorkerThreads();
  ASSERT_EQ(3u, main_thread.created.size());
  EXPECT_EQ(kThreadGlobalMisc, main_thread.created[0].id);
  EXPECT_EQ(std::vector<int>{}, main_thread.created[0].already_up);
  EXPECT_EQ(kThreadScreenCapture, main_thread.created[1].id);
  EXPECT_EQ(std::vector<int>{kThreadGlobalMisc}, main_thread.created[1].already_up);
  EXPECT_EQ(kThreadDatabase, main_thread.created[2].id);
  EXPECT_EQ((std::vector<int>{kThreadGlobalMisc, kThreadScreenCapture}),
            main_thread.created[2].already_up);
  EXPECT_TRUE(Registered(kThreadDatabase));
  // The ids 3 and 4 lie between those of the workers but have no thread of their own.
  EXPECT_FALSE(Registered(3));
  EXPECT_FALSE(Registered(4));

  // Stopping must also take the ids back, so that a later post fails instead of going to a thread
  // that has ended.
  main_thread.StopWorkerThreads();
  for (int id : {kThreadDatabase, kThreadGlobalMisc, kThreadScreenCapture})
    EXPECT_FALSE(Registered(id)) << id;
}

struct SkinCase {
  const wchar_t* language;
  const wchar_t* folder;
};

class SkinFolderTest : public ::testing::TestWithParam<SkinCase> {};

// The comparison is exact and case-sensitive: "ENUS" gets the default skins, just like an empty or
// unknown value.
TEST_P(SkinFolderTest, OnlyExactlyEnusSelectsTheEnglishSkins) {
  EXPECT_EQ(GetParam().folder, GetSkinFolderForLanguage(GetParam().language));
}

INSTANTIATE_TEST_SUITE_P(Languages, SkinFolderTest,
                         ::testing::Values(SkinCase{L"enus", L"themes\\enus"},
                                           SkinCase{L"ENUS", L"themes\\default"},
                                           SkinCase{L"", L"themes\\default"},
                                           SkinCase{L"zhcn", L"themes\\default"}),
                         [](const ::testing::TestParamInfo<SkinCase>& info) {
                           return std::to_string(info.index);
                         });

struct LanguageTableCase {
  const wchar_t* language;
  const wchar_t* folder;
  const wchar_t* cancel_text;  // STRID_UI_CANCEL as the table gives it
};

class LanguageTableTest : public ::testing::TestWithParam<LanguageTableCase> {};

// The English switch reads the English language table beside the program,
// every other value the Chinese one, together with the matching skins.
TEST_P(LanguageTableTest, TheSwitchPicksTheTableAndItsTexts) {
  const LanguageTableCase& c = GetParam();
  EXPECT_EQ(c.folder, GetLanguageFolderForLanguage(c.language));
  // The toolkit has to be started with the row's language before the text and the two paths are
  // read, as all three come from its global state. Both paths end with a backslash, which the
  // folder functions leave out.
  StartUiToolkit(c.language);
  EXPECT_EQ(c.cancel_text, ui::MutiLanSupport::GetInstance()->GetStringById(L"STRID_UI_CANCEL"));
  EXPECT_EQ(GetAppDirectory() + c.folder + L"\\", ui::GlobalResources::GetLanguagePath());
  EXPECT_EQ(GetAppDirectory() + GetSkinFolderForLanguage(c.language) + L"\\",
            ui::GlobalResources::GetResourcePath());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageTableTest,
    ::testing::Values(LanguageTableCase{L"enus", L"lang\\en_US", L"Cancel"},
                      LanguageTableCase{L"", L"lang\\zh_CN", L"\u53D6\u6D88"},
                      LanguageTableCase{L"ENUS", L"lang\\zh_CN", L"\u53D6\u6D88"}),
    [](const ::testing::TestParamInfo<LanguageTableCase>& info) {
      return std::to_string(info.index);
    });

struct LanguageDefaultCase {
  const wchar_t* given;
  unsigned short user_lang_id;
  const wchar_t* result;
};

class LanguageDefaultTest : public ::testing::TestWithParam<LanguageDefaultCase> {};

TEST_P(LanguageDefaultTest, EnglishUnlessChineseOrGiven) {
  ClearCommandLineValues();
  // An empty value means that the switch was not given, so it is left unset instead of being
  // stored as an empty string.
  if (*GetParam().given)
    SetCommandLineValue(kSwitchLanguage, GetParam().given);
  ApplyLanguageDefault(GetParam().user_lang_id);
  EXPECT_EQ(GetParam().result, GetCommandLineValue(kSwitchLanguage));
}

// With no switch given, user language 2052 leaves it empty and 1033 sets "enus". The last row
// shows that a given "zh" wins over 1033.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageDefaultTest,
                         ::testing::Values(LanguageDefaultCase{L"", 2052, L""},
                                           LanguageDefaultCase{L"", 1033, L"enus"},
                                           LanguageDefaultCase{L"zh", 1033, L"zh"}),
                         [](const ::testing::TestParamInfo<LanguageDefaultCase>& info) {
                           return std::to_string(info.index);
                         });

}  // namespace
