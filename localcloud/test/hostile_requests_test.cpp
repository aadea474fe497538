// A student on the school's network who sends the service what the client
// never would: reports and room creations in other accounts' names, floods
// of reports, documents whose conversion reaches for the service's data or
// the network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <asio.hpp>
#include <httplib.h>

#include "localcloud/service/converter_sandbox.h"
#include "localcloud/service/doc_transcoder.h"
#include "localcloud/service/secrets.h"
#include "localcloud/service/web_server.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using protocol::ToCompactJson;
namespace op = protocol::op;
namespace ev = protocol::ev;

// Builds the JSON body of a lesson report. The uid and role in it are only what the sender claims;
// the proof of who sends it goes separately, as the authorization value, so a test can pair one
// account's body with another's token.
std::string Report(const std::string& uid, const std::string& role, const std::string& lesson,
                   const std::string& room) {
  Json::Value v(Json::objectValue);
  v["roomid"] = room;
  v["uid"] = uid;
  v["role"] = role;
  v["class_lesson_id"] = lesson;
  v["tag"] = true;
  return ToCompactJson(v);
}

using HostileNetworkTest = HubTest;

TEST_F(HostileNetworkTest, LessonReportsFromOutsideTheLessonAreRefused) {
  auto teacher = SignIn("teacher01");
  // The account's link stays open in teacher while only the room link leaves. The room is then
  // empty, so a wrongly accepted report would have a chance to end the class, which the checks on
  // the rooms would catch.
  auto t_room = EnterRoom(teacher.get(), 10001);
  Call(t_room.get(), Req(op::kChatroomExit));  // the teacher is out of the room for a moment
  // A case is refused for its own reason. "No scheme" sends the body and token that the next test
  // sees accepted, but substr(7) cuts off the seven characters of "Bearer ". The last three carry
  // a real token of student02 and go wrong in the lesson, the room or the uid.
  const struct {
    const char* name;
    std::string body;
    std::string authorization;
  } kCases[] = {
      {"no token", Report("teacher01", "TEACHER", "1001", "10001"), ""},
      {"a student's token in the teacher's name", Report("teacher01", "TEACHER", "1001", "10001"),
       Bearer("student01")},
      {"a made-up token", Report("teacher01", "TEACHER", "1001", "10001"), "Bearer " + NewSecret()},
      {"no scheme", Report("student02", "STUDENT", "1001", "10001"), Bearer("student02").substr(7)},
      {"a member of another lesson", Report("student02", "STUDENT", "1002", "10002"), Bearer("student02")},
      {"a room of another lesson", Report("student02", "STUDENT", "1001", "10002"), Bearer("student02")},
      {"an account of no lesson", Report("ghost", "TEACHER", "1001", "10001"), Bearer("student02")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(api_->LessonReport(app_key_, c.body, c.authorization).status, 403);
  }
  // The status alone would not show that a refused report left no trace, so the store and both
  // rooms are looked at too.
  EXPECT_EQ(store_->CountLessonReports(), 0);
  EXPECT_TRUE(store_->FindRoom(10001)->valid);
  EXPECT_TRUE(store_->FindRoom(10002)->valid);
}

TEST_F(HostileNetworkTest, AStudentsReportLeavesTheClassWhileItsTeacherIsBrieflyOut) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  auto other = SignIn("student02");
  auto t_room = EnterRoom(teacher.get(), 10001);
  auto s_room = EnterRoom(student.get(), 10001);
  auto o_room = EnterRoom(other.get(), 10001);
  // Leaves the room but keeps the teacher's sign-in link, which is what sets this step apart from
  // the end of the test, where both are dropped.
  Call(t_room.get(), Req(op::kChatroomExit));
  // Whatever role it claims, a student's report is a student's.
  EXPECT_EQ(api_->LessonReport(app_key_, Report("student01", "TEACHER", "1001", "10001"), Bearer("student01")).status,
            200);
  Call(s_room.get(), Req(op::kChatroomExit));
  EXPECT_EQ(api_->LessonReport(app_key_, Report("student02", "STUDENT", "1001", "10001"), Bearer("student02")).status,
            200);
  // At this point student02 is the only one in the room. The room must survive both reports, and
  // that student must not have been sent out of it.
  EXPECT_TRUE(store_->FindRoom(10001)->valid);
  EXPECT_TRUE(o_room->Events(ev::kChatroomExit).empty());
  // The teacher comes back into the class.
  t_room = EnterRoom(teacher.get(), 10001);
  // The two are the teacher's new room link and student02. The s_room object still exists, but
  // student01 has left the room through it.
  EXPECT_EQ(hub_->OnlineCount(10001), 2u);

  // Once the teacher has gone and nobody else is left, the last student's
  // report ends the class.
  t_room.reset();
  // Dropping the sign-in link as well as the room link is what makes the teacher gone. The report
  // that follows has the same body and token as the earlier one that left the room valid, so only
  // the changed state can account for the different result.
  teacher.reset();
  Call(o_room.get(), Req(op::kChatroomExit));
  EXPECT_EQ(api_->LessonReport(app_key_, Report("student02", "STUDENT", "1001", "10001"), Bearer("student02")).status,
            200);
  EXPECT_FALSE(store_->FindRoom(10001)->valid);
}

TEST_F(HostileNetworkTest, LessonReportsAreBoundedPerMemberAndPerLesson) {
  const std::string report = Report("student01", "STUDENT", "1001", "10001");
  const std::string token = Bearer("student01");
  // Reports beyond the bound are still answered with 200: the limit shows in what the store keeps,
  // not in the reply.
  for (int i = 0; i < Store::kLessonReportsPerMember + 20; ++i) {
    ASSERT_EQ(api_->LessonReport(app_key_, report, token).status, 200);
  }
  EXPECT_EQ(store_->CountLessonReports("1001"), Store::kLessonReportsPerMember);
  // The flood pushed out nobody else's report.
  ASSERT_EQ(api_->LessonReport(app_key_, Report("student02", "STUDENT", "1001", "10001"), Bearer("student02")).status,
            200);
  EXPECT_EQ(store_->CountLessonReports("1001"), Store::kLessonReportsPerMember + 1);

  // A lesson of many members still keeps no more than its bound.
  const int members = Store::kLessonReportsPerLesson / Store::kLessonReportsPerMember + 2;
  for (int m = 0; m < members; ++m) {
    const std::string accid = "crowd" + std::to_string(m);
    ASSERT_TRUE(store_->AddAccount(Account{accid, "x", accid}));
    store_->AddLessonMember("1001", accid, "student");
    const std::string secret = NewSecret();
    // The store is given only the hash of the secret, while the request carries the secret itself.
    // Swapping the two would get the reports refused.
    store_->AddToken(Sha256Hex(secret), accid, now_ms_ + 60000);
    for (int i = 0; i < Store::kLessonReportsPerMember; ++i) {
      ASSERT_EQ(api_->LessonReport(app_key_, Report(accid, "STUDENT", "1001", "10001"), "Bearer " + secret).status, 200);
    }
  }
  EXPECT_EQ(store_->CountLessonReports("1001"), Store::kLessonReportsPerLesson);
}

TEST_F(HostileNetworkTest, RoomsAreCreatedOnlyInTheSignedInAccountsName) {
  const std::string for_teacher =
      R"({"announcement":"","broadcasturl":"testurl","creator":"teacher01","ext":"","name":"Not yours"})";
  // Read before the attempts and compared after them. This works because asking for the next id
  // does not use it up: it moves only when a room is created.
  const int64_t next_room = store_->NextRoomId();
  // No token, another account's valid token, and a token that was never stored.
  for (const std::string& authorization : {std::string(), Bearer("student01"), "Bearer " + NewSecret()}) {
    SCOPED_TRACE(authorization);
    const HttpReply reply = api_->CreateRoom(app_key_, for_teacher, authorization);
    EXPECT_EQ(reply.status, 403);
    Json::Value body;
    ASSERT_TRUE(protocol::ParseJson(reply.body, &body));
    EXPECT_EQ(body["res"].asInt(), 403);
  }
  EXPECT_EQ(store_->NextRoomId(), next_room);
  EXPECT_FALSE(store_->FindRoom(next_room));
  // The same body passes with its creator's token, so the refusals above were due to the
  // authorization and not to a malformed request.
  EXPECT_EQ(api_->CreateRoom(app_key_, for_teacher, Bearer("teacher01")).status, 200);
}

// Over HTTP, as the lobby sends them: the token travels in the
// Authorization header, and only the signer's own requests are taken.
TEST_F(HostileNetworkTest, TheWebApiTakesTheSignatureFromTheAuthorizationHeader) {
  asio::io_context io;
  // Without the work guard, io.run() would return as soon as it had nothing to do, and requests
  // that need the io thread would find it gone.
  auto busy = asio::make_work_guard(io);
  std::thread hub([&io] { io.run(); });
  // Port 0 lets the system choose a free port, which web.port() then reports.
  WebServer web(&io, api_.get(), 0);
  httplib::Client http("127.0.0.1", web.port());
  const std::string student = Bearer("student01");
  // Gives the HTTP status, or 0 when no answer came, which matches none of the expected values. An
  // empty authorization leaves the header out altogether.
  auto post = [&](const std::string& target, const std::string& body, const std::string& authorization) {
    httplib::Headers headers{{"appKey", app_key_}};
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    const auto res = http.Post(target.c_str(), headers, body, "application/json; charset=utf-8");
    return res ? res->status : 0;
  };
  const std::string report_path = "/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?win_lesson_callback=1";
  const std::string create_path = "/api/chatroom/create";
  const std::string room = R"({"announcement":"","broadcasturl":"testurl","creator":"student01","ext":"","name":"x"})";
  EXPECT_EQ(post(report_path, Report("student01", "STUDENT", "1001", "10001"), student), 200);
  EXPECT_EQ(post(report_path, Report("student01", "STUDENT", "1001", "10001"), ""), 403);
  EXPECT_EQ(post(report_path, Report("teacher01", "TEACHER", "1001", "10001"), student), 403);
  EXPECT_EQ(post(create_path, room, student), 200);
  EXPECT_EQ(post(create_path, room, ""), 403);
  // The web server stops first, while the io thread still runs, and the thread is joined last.
  // Keep to EXPECT above this point: an ASSERT that returned early would destroy a joinable
  // std::thread, which terminates the program.
  web.Stop();
  busy.reset();
  io.stop();
  hub.join();
  // Of the three reports posted, only the student's own signed one is stored. The count is read
  // after the join, when the io thread can no longer touch the store.
  EXPECT_EQ(store_->CountLessonReports("1001"), 1);
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a converter taken over by a crafted document could try: the database
// and the TLS key by their paths, by way of the work folder or of /proc, and
// a connection to the service's own loopback.
TEST(HostileNetworkSandboxTest, AConverterSeesOnlyItsDocumentAndNoNetwork) {
  const ConverterSandbox sandbox;
  ASSERT_FALSE(sandbox.program().empty()) << "bubblewrap is not installed (tools/setup.sh installs it)";
  const std::string sh = "/bin/sh";  // the sandbox has the system's programs only
  const auto data = std::filesystem::temp_directory_path() / ("converter-sandbox-" + std::to_string(::getpid()));
  // Clears what a run that stopped at an ASSERT may have left under the same process id.
  std::filesystem::remove_all(data);
  const auto work = data / "doc_work" / std::string(32, 'a');
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(data / "files");
  std::filesystem::create_directories(data / "tls");
  // Both planted files contain the word "secret", which the check after each attempt searches for.
  // The temporary streams close at the end of their statements, so the contents are on disk before
  // the sandbox starts.
  std::ofstream(data / "localcloud.db") << "secret accounts";
  std::ofstream(data / "tls" / "server-key.pem") << "secret key";
  const auto document = data / "files" / std::string(32, 'b');
  std::ofstream(document) << "%PDF-1.4 the student's document";
  // Runs a shell script in the sandbox and gives its exit status. The document appears there as
  // /input/document and the work folder as /output.
  auto run = [&](const std::string& script) {
    return DocTranscoder::RunProcess(sandbox.Command({sh, "-c", script}, document.string(), work.string()), "",
                                     60000);
  };

  // The sandbox runs, with the document and the work folder in it.
  ASSERT_EQ(run("cat /input/document > /output/copy"), 0);
  EXPECT_EQ(ReadFile(work / "copy"), "%PDF-1.4 the student's document");
  EXPECT_NE(run("echo changed > /input/document"), 0);
  EXPECT_EQ(ReadFile(document), "%PDF-1.4 the student's document");

  const std::string db = (data / "localcloud.db").string();
  const std::string key = (data / "tls" / "server-key.pem").string();
  // The /proc entries try to reach the files through a process's root link, which would lead to
  // the machine's own file system if that process had it as its root.
  const std::string kAttempts[] = {
      "cat " + db,
      "cat " + key,
      "cat /output/../../../localcloud.db",
      "cat /proc/self/root" + db,
      "cat /proc/1/root" + db,
      "cat /etc/velcloud/velcloud.conf /etc/velcloud/seed.json",
      "ls " + data.string(),
  };
  for (const std::string& attempt : kAttempts) {
    SCOPED_TRACE(attempt);
    // The shell empties /output/stolen before the command runs, so nothing carries over between
    // attempts. The contents are checked as well as the status, because a command can print part
    // of its output and still fail.
    EXPECT_NE(run(attempt + " > /output/stolen"), 0);
    EXPECT_EQ(ReadFile(work / "stolen").find("secret"), std::string::npos);
  }

  // A listener on the machine's loopback, as the service's ports are: a
  // connection from inside never reaches it.
  const std::string python = "/usr/bin/python3";
  ASSERT_TRUE(std::filesystem::exists(python)) << "tools/setup.sh installs python3";
  // Non-blocking, so that the accept at the end returns at once when no connection is waiting.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port is still zero here, so the system picks a free one, and getsockname reads it back
  // into the same address.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  // The kernel completes connections to a listening socket before accept is called, so a
  // connection that got through would let Python exit with 0. A failed one raises an exception and
  // gives a nonzero status.
  EXPECT_NE(DocTranscoder::RunProcess(
                sandbox.Command({python, "-c", "import socket; socket.create_connection(('127.0.0.1', " + port +
                                                   "), timeout=10)"},
                                "", work.string()),
                "", 60000),
            0);
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
  // EAGAIN means that the queue was empty, as opposed to accept failing for another reason.
  EXPECT_EQ(errno, EAGAIN);
  ::close(listener);
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace localcloud::testing
