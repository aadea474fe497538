/*
 * Checks how the settings file becomes the SDK configuration, the log settings and the keys. The
 * fixture points the configuration path at a file in a temporary folder; each test writes its
 * content there and reads it back through the product's functions. The values follow the file from
 * one Write to the next, so a single test can go through several contents. Only the attributes of
 * the first XML element count, and a missing or unreadable file gives the defaults.
 */
#include "app/server_conf.h"

#include <gtest/gtest.h>

#include "app/test/app_test_support.h"

namespace {

class ServerConfTest : public ::testing::Test {
 protected:
  void SetUp() override { SetServerConfPathForTesting(path_); }
  // The empty path ends the override, so later tests do not look into this test's folder.
  void TearDown() override { SetServerConfPathForTesting(L""); }

  void Write(const std::string& content) { ASSERT_TRUE(app_test::WriteTextFile(path_, content)); }

  vel::SDKConfig ConfigFromFile() {
    return BuildSdkConfig(LoadServerConfAttributes(GetServerConfPath()));
  }

  app_test::TempFolder folder_;
  // Built from folder_, which therefore has to be declared first: members are initialised in the
  // order of their declaration.
  std::wstring path_ = folder_.path() + L"server_conf.txt";
};

TEST_F(ServerConfTest, MissingOrBrokenFilesGiveTheDefaults) {
  // An empty file, a start tag that is never closed, and plain text: each has to end in the
  // defaults, not in a partly read configuration.
  for (const char* content : {"", "<config kVELLbsAddress=\"a\"", "not xml at all"}) {
    Write(content);
    vel::SDKConfig config = ConfigFromFile();
    EXPECT_FALSE(config.use_private_server) << content;
    EXPECT_EQ(5, config.sdk_log_level) << content;
    EXPECT_EQ(-1, config.preload_image_quality) << content;
  }
  SetServerConfPathForTesting(folder_.path() + L"missing.txt");
  EXPECT_TRUE(LoadServerConfAttributes(GetServerConfPath()).empty());
  EXPECT_EQ("", ReadServerConfValue("kAppKey"));
}

TEST_F(ServerConfTest, TheDownloadAddressAloneKeepsThePrivateServerOff) {
  Write("<config kVELDefaultVosDownloadAddress=\"http://dl\"/>");
  EXPECT_FALSE(ConfigFromFile().use_private_server);
}

// The version counts as a private server setting even though both addresses stay empty.
TEST_F(ServerConfTest, TheRsaVersionAloneTurnsThePrivateServerOn) {
  Write("<config kVELRsaVersion=\"7\"/>");
  vel::SDKConfig config = ConfigFromFile();
  EXPECT_TRUE(config.use_private_server);
  EXPECT_EQ(7, config.rsa_version);
  EXPECT_EQ("", config.lbs_address);
  EXPECT_TRUE(config.default_link_address.empty());
}

TEST_F(ServerConfTest, AddressesBecomeSingleEntryLists) {
  Write("<config kVELLbsAddress=\"lbs:1\" kVELDefaultLinkAddress=\"127.0.0.1:9000\" "
        "kVELPreloadImageQuality=\"80\" kVELPreloadImageResize=\"100x100\"/>");
  vel::SDKConfig config = ConfigFromFile();
  EXPECT_TRUE(config.use_private_server);
  EXPECT_EQ("lbs:1", config.lbs_address);
  ASSERT_EQ(1u, config.default_link_address.size());
  EXPECT_EQ("127.0.0.1:9000", config.default_link_address.front());
  EXPECT_EQ(80, config.preload_image_quality);
  EXPECT_EQ("100x100", config.preload_image_resize);
}

TEST_F(ServerConfTest, ALogLevelWithoutDigitsIsZeroForTheSdkAndTheLog) {
  Write("<config kVELSDKLogLevel=\"high\" LimitFileSize=\"20\"/>");
  // A level that is present but has no digits reads as 0; the default of 5 is for an absent or
  // unreadable setting.
  EXPECT_EQ(0, ConfigFromFile().sdk_log_level);
  int log_level = 2;
  int file_size_limit = 15;
  ReadServerConfLogSettings(&log_level, &file_size_limit);
  EXPECT_EQ(0, log_level);
  EXPECT_EQ(20, file_size_limit);
}

TEST_F(ServerConfTest, AbsentLogSettingsKeepTheDefaults) {
  Write("<config/>");
  int log_level = 2;
  int file_size_limit = 15;
  // Both variables are passed in with their defaults and have to come back unchanged when the
  // attributes are absent.
  ReadServerConfLogSettings(&log_level, &file_size_limit);
  EXPECT_EQ(2, log_level);
  EXPECT_EQ(15, file_size_limit);
}

// The first element counts whatever its name is. Its child elements are not read as settings, and
// neither are the attributes of a second element beside it.
TEST_F(ServerConfTest, OnlyTheFirstElementsAttributesCount) {
  Write("<?xml version=\"1.0\"?>\r\n<anything kAppKey=\"first\">\r\n"
        "  <kVELLbsAddress>child</kVELLbsAddress>\r\n</anything>\r\n"
        "<second kVELRsaVersion=\"3\"/>\r\n");
  EXPECT_EQ("first", ReadServerConfValue("kAppKey"));
  EXPECT_EQ("", ReadServerConfValue("kVELLbsAddress"));
  EXPECT_EQ("", ReadServerConfValue("kVELRsaVersion"));
}

TEST_F(ServerConfTest, AnEmptyKeySettingKeepsTheDefaultKey) {
  Write("<config/>");
  const std::string default_app_key = GetAppKey();
  const std::string default_sdk_db_key = GetSdkDatabaseKey();
  EXPECT_EQ(32u, default_app_key.size());
  EXPECT_EQ("Kolvane", default_sdk_db_key);
  EXPECT_EQ(32u, GetLoginDatabaseKey().size());
  EXPECT_EQ(32u, GetLoginPasswordKey().size());

  // An attribute that is present but empty has to act like an absent one, so both keys are
  // compared with the values read from the bare element.
  Write("<config kAppKey=\"\" kVELDbEncryptKey=\"\"/>");
  EXPECT_EQ(default_app_key, GetAppKey());
  EXPECT_EQ(default_sdk_db_key, GetSdkDatabaseKey());

  Write("<config kAppKey=\"00112233445566778899aabbccddeeff\" kVELDbEncryptKey=\"Other\" "
        "kLoginDbKey=\"k1\" kLoginPasswordKey=\"k2\"/>");
  EXPECT_EQ("00112233445566778899aabbccddeeff", GetAppKey());
  EXPECT_EQ("Other", GetSdkDatabaseKey());
  EXPECT_EQ("k1", GetLoginDatabaseKey());
  EXPECT_EQ("k2", GetLoginPasswordKey());
}

TEST(ServerConfIntTest, ReadsLeadingDigitsSaturated) {
  EXPECT_EQ(12, ParseServerConfInt(" 12abc"));
  EXPECT_EQ(-3, ParseServerConfInt("-3"));
  EXPECT_EQ(0, ParseServerConfInt(""));
  // The number does not fit into 32 bits and stops at the largest int instead of wrapping round.
  EXPECT_EQ(2147483647, ParseServerConfInt("99999999999"));
}

}  // namespace
