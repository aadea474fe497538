// Voice to text: voices spoken by a speech synthesiser (espeak-ng) come back
// as their words, in the formats the recogniser takes; what it cannot hear
// (no audio, no samples, silence, a tone, too long) comes back as a code
// and never as a text. Through the hub: the request names a stored voice by
// URL, is answered once the voice is recognised, and what waits is bounded.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "localcloud/service/file_store.h"
#include "localcloud/service/speech_recognizer.h"
#include "localcloud/test/hub_fixture.h"

namespace localcloud::testing {
namespace {

using namespace protocol;
using Outcome = SpeechRecognizer::Outcome;

// Binary mode keeps the audio bytes as they are. A file that cannot be opened gives an empty
// string, which callers see as a missing voice.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Appends the lowest byte first, as WAV headers and samples need. For 16000 (0x3E80) in 4 bytes it
// writes 80 3E 00 00.
void PutLe(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV file of 16-bit mono PCM holding |samples|.
std::string MakeWav(int rate, const std::vector<int16_t>& samples) {
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36, plus two bytes per sample. Half a second at 16000 Hz is 8000 samples,
  // so 36 + 16000 = 16036.
  PutLe(&wav, static_cast<uint32_t>(36 + samples.size() * 2), 4);
  wav += "WAVEfmt ";
  // The length of the fmt chunk's body in bytes; the 16 written last in that chunk is the bits per
  // sample.
  PutLe(&wav, 16, 4);
  PutLe(&wav, 1, 2);  // PCM
  PutLe(&wav, 1, 2);
  PutLe(&wav, static_cast<uint32_t>(rate), 4);
  // Bytes per second, followed by bytes per sample frame: one channel of two bytes gives rate * 2
  // and 2. Both must change if the channels or the sample width do.
  PutLe(&wav, static_cast<uint32_t>(rate * 2), 4);
  PutLe(&wav, 2, 2);
  PutLe(&wav, 16, 2);
  wav += "data";
  PutLe(&wav, static_cast<uint32_t>(samples.size() * 2), 4);
  for (int16_t s : samples) PutLe(&wav, static_cast<uint16_t>(s), 2);
  return wav;
}

// A 440 Hz sine at about a quarter of full scale. The multiplication comes before the division, so
// 16000 Hz for 500 ms gives exactly 8000 samples.
std::vector<int16_t> Tone(int rate, int ms) {
  std::vector<int16_t> samples(static_cast<size_t>(rate) * ms / 1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
  return samples;
}

// Spoken phrases made once for the whole program: espeak-ng's own output
// (22050 Hz mono) and copies converted by sox.
class Voices {
 public:
  // One instance is shared by the tests in the process; its destructor removes the directory when
  // the program ends.
  static Voices& Get() {
    static Voices voices;
    return voices;
  }
  // "" when the synthesiser or sox is missing.
  std::string Spoken(const std::string& phrase, const std::string& sox_format = "") {
    // Failures are cached as "" too, so a missing tool is tried once per phrase and format.
    const std::string key = phrase + "|" + sox_format;
    auto it = made_.find(key);
    if (it != made_.end()) return it->second;
    // Each call that gets this far adds one entry to made_, so its size is an unused number for
    // the file names.
    const std::filesystem::path raw = dir_ / ("voice" + std::to_string(made_.size()) + ".wav");
    const std::filesystem::path converted = dir_ / ("voice" + std::to_string(made_.size()) + "-c.wav");
    // The phrase stands inside single quotes in a shell command, so it must not contain one.
    // sox_format is left unquoted on purpose of splitting: the shell has to break "-r 16000 -c 1"
    // into separate options.
    std::string command = "espeak-ng -v en-us -s 170 -w '" + raw.string() + "' '" + phrase + "'";
    if (!sox_format.empty()) command += " && sox '" + raw.string() + "' " + sox_format + " '" + converted.string() + "'";
    const bool ok = std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    return made_[key] = ok ? ReadFile(sox_format.empty() ? raw : converted) : "";
  }

 private:
  // The process id keeps test programs running at the same time out of each other's directory.
  Voices() : dir_(std::filesystem::temp_directory_path() / ("localcloud-voices-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Voices() { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::map<std::string, std::string> made_;
};

struct FormatCase {
  const char* name;
  const char* sox_format;  // "" for espeak-ng's own 22050 Hz mono
};

TEST(SpeechRecognizerTest, HearsTheSpokenWordsInEveryFormatTaken) {
  const FormatCase cases[] = {
      {"synthesiser's own", ""},
      {"voice message (16 kHz mono)", "-r 16000 -c 1 -b 16"},
      {"44.1 kHz 8-bit stereo", "-r 44100 -c 2 -b 8"},
  };
  // One recogniser hears all the cases in turn, so state left over from one voice would show in
  // the next.
  SpeechRecognizer recognizer({});
  for (const auto& c : cases) {
    const std::string wav = Voices::Get().Spoken("hello world", c.sox_format);
    ASSERT_FALSE(wav.empty()) << "espeak-ng and sox are needed (tools/setup.sh installs them)";
    const auto result = recognizer.Recognize(wav);
    EXPECT_EQ(result.outcome, Outcome::kText) << c.name;
    // Looks for the words within the text, so extra words from the decoder do not fail the test.
    EXPECT_NE(result.text.find("hello"), std::string::npos) << c.name << ": " << result.text;
    EXPECT_NE(result.text.find("world"), std::string::npos) << c.name << ": " << result.text;
  }
  // Another phrase on the same decoder.
  const auto again = recognizer.Recognize(Voices::Get().Spoken("see you tomorrow", "-r 16000 -c 1"));
  EXPECT_NE(again.text.find("tomorrow"), std::string::npos) << again.text;
}

TEST(SpeechRecognizerTest, WhatItCannotHearIsACodeWithoutText) {
  std::string no_samples = MakeWav(16000, {});
  std::string broken_format = MakeWav(16000, Tone(16000, 500));
  // Offset 22 is the low byte of the channel count: 4 for "RIFF", 4 for the size, 8 for "WAVEfmt
  // ", 4 for the chunk length and 2 for the format tag come before it.
  broken_format[22] = 7;  // seven channels
  // Cut to 30 bytes in the table below, this ends inside the fmt chunk, whose 16 bytes start at
  // offset 20.
  const std::string wav = MakeWav(16000, Tone(16000, 500));
  // The outcomes separate what cannot be parsed from what parses but holds no speech: a valid WAV
  // with no samples counts as kNoSpeech, an empty string as kUnreadable. The last case is 8000 *
  // 61 samples at 8000 Hz, which is 61 seconds.
  const struct {
    const char* name;
    std::string audio;
    Outcome outcome;
  } cases[] = {
      {"nothing", "", Outcome::kUnreadable},
      {"text", "hello world", Outcome::kUnreadable},
      {"AMR voice", "#!AMR\n" + std::string(200, '\x3c'), Outcome::kUnreadable},
      {"header cut short", wav.substr(0, 30), Outcome::kUnreadable},
      {"unsupported format", broken_format, Outcome::kUnreadable},
      {"no samples", no_samples, Outcome::kNoSpeech},
      {"silence", MakeWav(16000, std::vector<int16_t>(32000)), Outcome::kNoSpeech},
      {"a tone (the stand-in microphone)", MakeWav(16000, Tone(16000, 2000)), Outcome::kNoSpeech},
      {"longer than a minute", MakeWav(8000, std::vector<int16_t>(8000 * 61)), Outcome::kTooLong},
  };
  SpeechRecognizer recognizer({});
  for (const auto& c : cases) {
    const auto result = recognizer.Recognize(c.audio);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.text, "") << c.name;
  }
  // A missing model directory does not make construction fail; it is reported by Recognize, here
  // on a voice that is otherwise understood.
  SpeechRecognizer::Options no_model;
  no_model.model_dir = "/nonexistent/model";
  EXPECT_EQ(SpeechRecognizer(no_model).Recognize(Voices::Get().Spoken("hello world")).outcome, Outcome::kNoModel);
}

// Replaces the base fixture's hub with one that has a file store and a queue for posted work. The
// recogniser's results reach the hub only when the test runs that queue, which lets a test decide
// when answers go out.
class AudioTextOpsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    files_ = std::make_unique<FileStore>((dir_ / "files").string());
    // The WebApi was built on the hub about to be replaced, so it goes first and is built again on
    // the new one.
    api_.reset();
    HubConfig config;
    config.app_key = app_key_;
    config.link_address = "127.0.0.1:1";
    config.now_ms = [this] { return now_ms_; };
    // The hub gets a plain pointer, so the store has to exist before the hub and outlive it;
    // TearDown keeps that order.
    config.files = files_.get();
    config.http_address = "http://127.0.0.1:9";
    config.post_to_hub = posted_.Poster();
    hub_ = std::make_unique<Hub>(store_.get(), config);
    api_ = std::make_unique<WebApi>(hub_.get());
  }
  void TearDown() override {
    api_.reset();
    hub_.reset();  // ends the recogniser's thread
    files_.reset();
    HubTest::TearDown();
  }

  // Puts |data| into the file store; its URL.
  std::string StoreFile(const std::string& data) {
    // Room for 32 hex digits and the terminating zero. The first file gets 31 zeros and a 1, the
    // form of id that the /vos/ route accepts.
    char id[33];
    std::snprintf(id, sizeof(id), "%032x", ++stored_);
    const std::filesystem::path source = dir_ / "upload";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Import reads it.
    std::ofstream(source, std::ios::binary) << data;
    EXPECT_TRUE(files_->Import(id, source.string(), "voice.wav", "teacher01"));
    // The prefix has to match the http_address given to the hub in SetUp, or the URL would not
    // count as one of a stored file.
    return std::string("http://127.0.0.1:9/vos/") + id + "/voice.wav";
  }

  static Json::Value Request(const std::string& url, int64_t duration = 1500) {
    Json::Value req(Json::objectValue);
    req["op"] = audio_text::kOp;
    req["mime"] = "wav";
    req["samp"] = "16000";
    req["url"] = url;
    req["dur"] = Json::Int64(duration);
    return req;
  }

  // Sends the request; its sn.
  int64_t Send(FakePeer* peer, Json::Value req) {
    // Each request gets a new number, and its reply carries the same number in "re", which is how
    // ReplyTo finds it among everything received.
    req["sn"] = ++sn_;
    Frame frame;
    frame.json = req;
    hub_->OnFrame(peer, frame);
    return sn_;
  }

  static Json::Value ReplyTo(const FakePeer& peer, int64_t sn) {
    for (const auto& v : peer.received) {
      if (v.isMember("re") && v["re"].asInt64() == sn) return v;
    }
    return Json::Value();
  }

  // The reply, running what the recogniser posts to the hub until it comes.
  Json::Value Ask(FakePeer* peer, const Json::Value& req) {
    const int64_t sn = Send(peer, req);
    // A request refused at once already has its reply here, so the loop body is not entered. If
    // RunPosted returns false first, Ask returns null, whose code reads as 0 and matches no
    // expected code.
    while (ReplyTo(*peer, sn).isNull() && RunPosted()) {
    }
    return ReplyTo(*peer, sn);
  }

  bool RunPosted() { return posted_.RunNext(); }

  std::unique_ptr<FileStore> files_;
  int stored_ = 0;
  // The hub posts into this until it is destroyed, which TearDown does while this member still
  // exists.
  PostedWork posted_;
};

TEST_F(AudioTextOpsTest, AStoredVoiceComesBackAsItsWords) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  const std::string url = StoreFile(Voices::Get().Spoken("hello world", "-r 16000 -c 1 -b 16"));
  // Anybody signed in who has the message asks, not only its sender.
  const Json::Value reply = Ask(student.get(), Request(url));
  EXPECT_EQ(reply["code"].asInt(), 200);
  EXPECT_NE(reply["text"].asString().find("hello world"), std::string::npos) << reply["text"].asString();

  // Signed out: nothing is looked at.
  FakePeer stranger;
  EXPECT_EQ(Ask(&stranger, Request(url))["code"].asInt(), code::kNotLoggedIn);
}

TEST_F(AudioTextOpsTest, FailuresComeBackAsCodesWithoutText) {
  auto teacher = SignIn("teacher01");
  const std::string silence = StoreFile(MakeWav(16000, std::vector<int16_t>(16000)));
  const std::string document = StoreFile("%PDF-1.4 not a voice");
  // One byte over the limit, and not audio either. The expected kTooLong instead of kUnreadable
  // shows that the size is checked before the content.
  const std::string huge = StoreFile(std::string(AudioTextOps::kMaxAudioBytes + 1, 'x'));
  Json::Value no_duration = Request(silence);
  no_duration.removeMember("dur");
  Json::Value no_mime = Request(silence);
  no_mime["mime"] = "";
  // Most cases reuse the silent voice, which by itself gives kNoSpeech, so a different code comes
  // from the changed request. The unknown file's id is well formed, but StoreFile has only handed
  // out 1 to 3.
  const struct {
    const char* name;
    Json::Value req;
    int code;
  } cases[] = {
      {"no duration", no_duration, code::kBadRequest},
      {"no mime type", no_mime, code::kBadRequest},
      {"no stored file's URL", Request("http://example.com/voice.wav"), code::kBadRequest},
      {"unknown file", Request("http://127.0.0.1:9/vos/0123456789abcdef0123456789abcdef/v.wav"), code::kNotFound},
      {"said to be too long", Request(silence, audio_text::kMaxDurationMs + 1), audio_text::code::kTooLong},
      {"too large a file", Request(huge), audio_text::code::kTooLong},
      {"not audio", Request(document), audio_text::code::kUnreadable},
      {"silence", Request(silence), audio_text::code::kNoSpeech},
  };
  for (const auto& c : cases) {
    const Json::Value reply = Ask(teacher.get(), c.req);
    EXPECT_EQ(reply["code"].asInt(), c.code) << c.name;
    // The member has to be absent; an empty text would not do.
    EXPECT_FALSE(reply.isMember("text")) << c.name;
  }
}

TEST_F(AudioTextOpsTest, WhatWaitsIsBoundedPerAccount) {
  auto teacher = SignIn("teacher01");
  auto student = SignIn("student01");
  const std::string url = StoreFile(Voices::Get().Spoken("hello world", "-r 16000 -c 1 -b 16"));
  std::vector<int64_t> taken;
  // Nothing posted is run between these sends, so no answer goes out and all of them count as
  // waiting, however quickly the recogniser works.
  for (int i = 0; i < AudioTextOps::kMaxPerAccount; ++i) taken.push_back(Send(teacher.get(), Request(url)));
  // Until an answer has gone out, the account's next request is refused;
  // another account's is taken.
  EXPECT_EQ(ReplyTo(*teacher, Send(teacher.get(), Request(url)))["code"].asInt(), code::kTooFrequent);
  const int64_t other = Send(student.get(), Request(url));
  // No reply yet means the request was taken and is waiting, whereas a refusal would already be
  // here, as it was for the teacher.
  EXPECT_TRUE(ReplyTo(*student, other).isNull());
  // Runs one posted piece at a time and counts the replies afresh after each, until the teacher's
  // requests and the student's one are answered. The assertion ends the test if the work runs out
  // before that.
  for (size_t answered = 0; answered < taken.size() + 1;) {
    ASSERT_TRUE(RunPosted());
    answered = 0;
    for (int64_t sn : taken) answered += ReplyTo(*teacher, sn).isNull() ? 0 : 1;
    answered += ReplyTo(*student, other).isNull() ? 0 : 1;
  }
  for (int64_t sn : taken) EXPECT_EQ(ReplyTo(*teacher, sn)["code"].asInt(), 200);
  // With the earlier answers out, the account has room again and a further request is taken.
  EXPECT_EQ(Ask(teacher.get(), Request(url))["code"].asInt(), 200);
}

}  // namespace
}  // namespace localcloud::testing
