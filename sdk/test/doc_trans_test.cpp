/*
 * Checks how DocTrans records are read from JSON and how the DocTrans operations pass through the
 * double of the vendor's library. The record tests call the parsers directly and use no fixture.
 * The fixture tests run an operation, look up the call the double recorded and compare its
 * arguments. For asynchronous operations they then fire the recorded C callback and check what
 * arrives on the UI thread; nothing is delivered until the test fires it.
 */
#include "sdk/doc_trans.h"

#include <gtest/gtest.h>

#include <memory>

#include "sdk/test/vel_dll_test_base.h"

namespace sdk_test {
namespace {

using vel::DocTrans;
using vel::DocTransInfo;

// The double stores callbacks as untyped addresses, so the test casts them back to this type;
// signature and calling convention must match the function the binding passed.
typedef void(__cdecl* DocResultCb)(int32_t code, const char* json_result, const void* user_data);

class DocTransTest : public VelDllTest {};

TEST(DocTransRecordTest, ReadsADocument) {
  DocTransInfo info;
  // The size is above 4294967295, which checks that it is not cut to 32 bits. The third picture
  // has a quality alone, so absent dimensions must not drop the entry.
  ASSERT_TRUE(vel::ParseDocTransInfo(
      R"({"id":"d1","name":"a.pdf","source_type":3,"size":6000000000,"pic_type":11,"state":4,)"
      R"("url_prefix":"http://p","page_num":3,"ext":"x","file_path":"C:\\a.pdf","upload_status":2,)"
      R"("pic_info":[{"quality":1,"width":800,"height":600,"size":1000},)"
      R"({"quality":2,"width":400,"height":300,"size":500},{"quality":3}]})",
      info));
  EXPECT_EQ("d1", info.id);
  EXPECT_EQ("a.pdf", info.name);
  EXPECT_EQ(3, info.source_type);
  EXPECT_EQ(6000000000LL, info.size);
  EXPECT_EQ(11, info.pic_type);
  EXPECT_EQ(4, info.state);
  EXPECT_EQ("http://p", info.url_prefix);
  EXPECT_EQ(3, info.page_num);
  EXPECT_EQ("x", info.ext);
  EXPECT_EQ("C:\\a.pdf", info.file_path);
  EXPECT_EQ(2, info.upload_status);
  ASSERT_EQ(3u, info.pic_info.size());
  EXPECT_EQ(800, info.pic_info.front().width);
  EXPECT_EQ(600, info.pic_info.front().height);
  EXPECT_EQ(1000, info.pic_info.front().size);
  EXPECT_EQ(2, (++info.pic_info.begin())->quality);
  EXPECT_EQ(3, info.pic_info.back().quality);
}

TEST(DocTransRecordTest, OptionalKeysKeepTheConstructedValues) {
  DocTransInfo info;
  // Neither value is in the JSON below, so both must survive the parse, whereas source_type falls
  // from its constructed 1 to 0.
  info.file_path = "kept";
  info.upload_status = 7;
  ASSERT_TRUE(vel::ParseDocTransInfo(R"({"id":"d2"})", info));
  EXPECT_EQ("kept", info.file_path);
  EXPECT_EQ(7, info.upload_status);
  EXPECT_TRUE(info.pic_info.empty());
  EXPECT_EQ(0, info.source_type);  // a missing key of the always-read ones reads as 0

  DocTransInfo fresh;
  // A failed parse leaves the record as constructed: 1, 10 and 1 are the defaults, not the zeros
  // that missing keys give.
  EXPECT_FALSE(vel::ParseDocTransInfo("not json", fresh));
  EXPECT_EQ(1, fresh.source_type);
  EXPECT_EQ(10, fresh.pic_type);
  EXPECT_EQ(1, fresh.state);
}

TEST(DocTransRecordTest, ReadsAList) {
  // An infos value that is an object instead of an array yields no records but keeps the count of
  // 5; a root that is an array gives count 0.
  const struct {
    const char* text;
    int32_t count;
    std::vector<std::string> ids;
  } cases[] = {
      {R"({"count":42,"infos":[{"id":"a"},{"id":"b"}]})", 42, {"a", "b"}},
      {R"({"count":5,"infos":[]})", 5, {}},
      {R"({"count":5,"infos":{"id":"a"}})", 5, {}},
      {"[]", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects -1, so the last case proves that the parser writes the 0 itself.
    int32_t count = -1;
    std::list<DocTransInfo> infos;
    vel::ParseDocTransInfoList(c.text, count, infos);
    EXPECT_EQ(c.count, count);
    std::vector<std::string> ids;
    for (const DocTransInfo& info : infos)
      ids.push_back(info.id);
    EXPECT_EQ(c.ids, ids);
  }
}

TEST_F(DocTransTest, OperationsPassTheirArgumentsAndDeliverOnTheUiThread) {
  std::vector<std::string> events;
  std::vector<DWORD> threads;
  auto token = std::make_shared<int>(0);
  auto note = [&events, &threads](const std::string& event) {
    events.push_back(event);
    threads.push_back(::GetCurrentThreadId());
  };
  // Captures no token, because this callback stays registered after it fires and would keep the
  // use count up.
  DocTrans::RegNotifyCb([note](int32_t code, const DocTransInfo& info) {
    note("notify " + std::to_string(code) + " " + info.id + " " + std::to_string(info.state));
  });
  DocTrans::GetInfo("d1", "", [note, token](int32_t code, const DocTransInfo& info) {
    note("info " + std::to_string(code) + " " + info.id);
  });
  DocTrans::GetInfoList("last", "e", [note, token](int32_t code, int32_t count,
                                                   const std::list<DocTransInfo>& infos) {
    note("list " + std::to_string(code) + " " + std::to_string(count) + " " +
         std::to_string(infos.size()));
  });
  DocTrans::DelInfo("d2", "", [note, token](int32_t code, const DocTransInfo& info) {
    note("del " + std::to_string(code) + " " + info.id);
  });
  const RecordedCall notify = Double().LastCall("vel_doctrans_reg_notify_cb");
  EXPECT_EQ(std::vector<std::string>{""}, notify.args);
  const RecordedCall info = Double().LastCall("vel_doctrans_get_info");
  EXPECT_EQ((std::vector<std::string>{"d1", ""}), info.args);
  const RecordedCall list = Double().LastCall("vel_doctrans_get_info_list");
  // The test does not pass 30; GetInfoList puts it between the two texts.
  EXPECT_EQ((std::vector<std::string>{"last", "30", "e"}), list.args);
  const RecordedCall del = Double().LastCall("vel_doctrans_del_info");
  EXPECT_EQ((std::vector<std::string>{"d2", ""}), del.args);
  // One reference here plus one in each of the three pending callbacks makes 4.
  EXPECT_EQ(4, token.use_count());
  FireAndDeliver([=] {
    auto notice = reinterpret_cast<DocResultCb>(notify.callback);
    // Two notices in a row show that a registered callback is not used up by its first call.
    notice(200, R"({"id":"d9","state":2})", notify.user_data);
    notice(200, R"({"id":"d9","state":4})", notify.user_data);
    reinterpret_cast<DocResultCb>(info.callback)(200, R"({"id":"d1"})", info.user_data);
    reinterpret_cast<DocResultCb>(list.callback)(200, R"({"count":31,"infos":[{"id":"a"}]})",
                                                 list.user_data);
    // A null result must still be delivered, with an empty record: hence "del 404 " with nothing
    // after the space.
    reinterpret_cast<DocResultCb>(del.callback)(404, nullptr, del.user_data);
    reinterpret_cast<DocResultCb>(del.callback)(200, "{}", del.user_data);  // released
  });
  EXPECT_EQ((std::vector<std::string>{"notify 200 d9 2", "notify 200 d9 4", "info 200 d1",
                                      "list 200 31 1", "del 404 "}),
            events);
  for (DWORD thread : threads)
    EXPECT_EQ(UiThreadId(), thread);
  // Back to 1: each one-shot callback was destroyed after its delivery, together with its
  // captures.
  EXPECT_EQ(1, token.use_count());
}

TEST_F(DocTransTest, PageUrlIsCopiedAndReleased) {
  Double().SetReturn("vel_doctrans_get_page_url", "http://p/3.png");
  EXPECT_EQ("http://p/3.png", DocTrans::GetPageUrl("http://p", 11, 3));
  // The 1 between 11 and 3 is added by GetPageUrl, which takes three arguments but passes four on.
  EXPECT_EQ((std::vector<std::string>{"http://p", "11", "1", "3"}),
            Double().LastCall("vel_doctrans_get_page_url").args);
  EXPECT_EQ(std::vector<std::string>{"http://p/3.png"},
            Double().LastCall("vel_global_free_buf").args);
  // Drops the text set up above along with the recorded calls, so the next call gets null.
  Double().Reset();
  EXPECT_EQ("", DocTrans::GetPageUrl("http://p", 10, 1));  // null: nothing released
  EXPECT_TRUE(Double().CallsOf("vel_global_free_buf").empty());
}

}  // namespace
}  // namespace sdk_test
