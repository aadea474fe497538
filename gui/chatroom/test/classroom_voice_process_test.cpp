// A class heard across client programs: the teacher and two students of
// lesson "hvoice" are driven clients of their own, each with a virtual
// microphone and speaker of the sound rig as its machine's devices. What a
// microphone says is recorded from the others' speakers and recognised by
// PocketSphinx; the speaking member's volume bar is read from the students'
// member lists; and a student whom the teacher stops speaking is no longer
// heard.
#include "localcloud/libs/test/standin_harness.h"  // first: winsock2 before windows.h

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/test/app_test_support.h"
#include "app/test/driven/client_copy.h"
#include "app/test/driven/remote_client.h"
#include "app/test/driven/sound_rig.h"
#include "base/util/unicode_conversion.h"
#include "gui/chatroom/test/classroom_process_support.h"

namespace vel_chatroom {
namespace {

using app_test::HeardPhrase;
using app_test::RemoteClient;
using app_test::RemoteWindow;
using app_test::SoundRig;

const char kLesson[] = "hvoice";
const char kTeacher[] = "hvoice_t";
const char* const kStudents[] = {"hvoice_s1", "hvoice_s2"};
const RemoteWindow kClassroom{L"ChatroomForm", L"37401"};
const RemoteWindow kMsgBox{L"MsgBox", L""};
const RemoteWindow kSpeakMode{L"SpeekModeForm", L""};
const char kPhrase[] = "hello world";
// Louder than this is sound; the rig's speakers give exact zeros in silence.
const double kSilencePeak = 0.02;
const int kSampleMs = 100;
// Quiet that ends a recording after the words came: longer than the gaps
// inside the phrase.
const int kQuietAfterMs = 700;

// The level of a volume bar's image ("volume_%d.png"), 0 for none.
int LevelOf(const std::wstring& image) {
  const size_t at = image.find(L"volume_");
  return at == std::wstring::npos ? 0 : _wtoi(image.c_str() + at + 7);
}

class ClassroomVoiceProcessTest : public classroom_test::ClassroomSoundTest {
 protected:
  ClassroomVoiceProcessTest() : ClassroomSoundTest(kLesson, L"class_voice_failed\\") {}

  // |speakers| say the phrase into their microphones one after the other
  // while the speakers of |listeners| are recorded, until each listener
  // that is |hearing| has heard a burst of sound come and go (at least one
  // is, and hears the last speaker); the words each recording was heard to
  // say. |during| runs meanwhile, on this thread, until the words have come
  // and gone (on a busy machine they come well after the saying ended).
  std::vector<std::string> SayAndHear(const std::vector<std::string>& speakers,
                                      const std::vector<std::string>& listeners, const std::string& take,
                                      const std::vector<bool>& hearing, const std::function<void()>& during = nullptr) {
    std::vector<std::wstring> files;
    for (const std::string& listener : listeners) {
      files.push_back(rig_.File(take + "-" + listener + ".wav"));
      EXPECT_TRUE(rig_.StartRecording(listener, files.back())) << listener;
    }
    // The words are said, then take their way through the clients and the
    // service: done once they have come and gone at each hearing listener.
    std::atomic<bool> done{false};
    bool said = false;
    std::vector<bool> came(listeners.size(), true);
    std::thread saying([&] {
      said = true;
      for (const std::string& speaker : speakers) said = rig_.Say(speaker, voice_) && said;
      for (size_t i = 0; i < listeners.size(); ++i) {
        if (hearing[i]) came[i] = rig_.WaitForBursts(files[i], 1, kQuietAfterMs);
      }
      done = true;
    });
    if (during) {
      // Sampled a few times a second, as the bar changes with the room's
      // volume notices; reading faster only loads the clients.
      while (!done) {
        during();
        ::Sleep(kSampleMs);
      }
    }
    saying.join();
    EXPECT_TRUE(said) << "a microphone did not play";
    for (size_t i = 0; i < listeners.size(); ++i) EXPECT_TRUE(came[i]) << listeners[i] << " heard no end";
    std::vector<std::string> heard;
    bursts_.clear();
    spans_.clear();
    for (size_t i = 0; i < listeners.size(); ++i) {
      EXPECT_TRUE(rig_.StopRecording(listeners[i]));
      bursts_.push_back(rig_.Bursts(files[i]));
      spans_.push_back(rig_.BurstSpans(files[i]));
      heard.push_back(rig_.Recognise(files[i]));
      peaks_.push_back(rig_.Peak(files[i]));
      std::printf("%s: %s heard \"%s\" (peak %.3f)\n", take.c_str(), listeners[i].c_str(), heard.back().c_str(),
                  peaks_.back());
    }
    return heard;
  }

  std::wstring voice_;
  std::vector<double> peaks_;
  std::vector<int> bursts_;
  std::vector<std::vector<std::pair<int, int>>> spans_;  // each listener's bursts, from its recording's start
};

TEST_F(ClassroomVoiceProcessTest, StudentsHearTheTeacherAndAStoppedSpeakerIsNoLongerHeard) {
  ASSERT_TRUE(rig_.RaiseSoundThreads());
  // How long the teacher's phrase sounds at the second student, alone.
  int heard_alone_ms = 0;
  voice_ = rig_.Speak(kPhrase, "voice.wav");
  ASSERT_FALSE(voice_.empty()) << "Flite did not speak";

  // The teacher comes first and waits for the room the students make.
  RemoteClient* teacher = Launch(kTeacher, "t");
  ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->HasWindow(kClassroom); }));
  RemoteClient* students[] = {Launch(kStudents[0], "s1"), Launch(kStudents[1], "s2")};
  for (RemoteClient* student : students) {
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return student->HasWindow(kClassroom); }));
    ASSERT_TRUE(student->Click(kClassroom, L"option_online_members"));
  }
  // The class is under way once each student shows the teacher's camera:
  // what a client does while it enters is no longer in the way.
  for (RemoteClient* student : students) {
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return classroom_test::ShowsFrameOf(student, kClassroom, L"video_screen_0", kTeacher); }));
  }
  const std::wstring teacher_bar = L"hvoice_t/member_volume";
  for (RemoteClient* student : students) {
    ASSERT_TRUE(RemoteClient::WaitUntil([&] {
      const std::vector<std::wstring> rows = student->Children(kClassroom, L"online_members_list");
      return std::find(rows.begin(), rows.end(), L"hvoice_t") != rows.end();
    }));
    EXPECT_FALSE(student->Visible(kClassroom, teacher_bar)) << "the teacher's bar before it spoke";
  }

  {
    SCOPED_TRACE("the teacher speaks: both students hear it, and its volume bar moves");
    // The bar's loudest notices last a notice each: what each window painted
    // is watched, since sampling from here can miss them on a busy machine.
    for (RemoteClient* student : students) ASSERT_TRUE(student->WatchImages(kClassroom, teacher_bar));
    int highest[2] = {0, 0};
    heard_alone_ms = 0;
    const std::vector<std::string> heard = SayAndHear({"t"}, {"s1", "s2"}, "teacher", {true, true}, [&] {
      for (int i = 0; i < 2; ++i) {
        if (!students[i]->Visible(kClassroom, teacher_bar)) continue;
        const int level = LevelOf(students[i]->Image(kClassroom, teacher_bar));
        if (i == 0 && level > highest[0] && level >= 3)
          app_test::SavePng(students[0]->Capture(kClassroom, L""), app_test::ProgramFolder() + L"class_voice.png");
        highest[i] = std::max(highest[i], level);
      }
    });
    if (spans_[1].size() == 1u) heard_alone_ms = spans_[1][0].second - spans_[1][0].first;
    for (int i = 0; i < 2; ++i) {
      std::wstring shown;
      for (const std::wstring& image : students[i]->WatchedImages(kClassroom, teacher_bar)) {
        highest[i] = std::max(highest[i], LevelOf(image));
        shown += L" " + (image.empty() ? L"(none)" : image);
      }
      std::printf("%s's bar showed:%ls\n", kStudents[i], shown.c_str());
      EXPECT_TRUE(HeardPhrase(heard[i], kPhrase)) << kStudents[i] << " heard \"" << heard[i] << "\"";
      EXPECT_GE(highest[i], 3) << "the teacher's bar on " << kStudents[i];
      // Silence brings it down.
      EXPECT_TRUE(RemoteClient::WaitUntil([&] { return !students[i]->Visible(kClassroom, teacher_bar); }))
          << "the teacher's bar on " << kStudents[i] << " after it spoke";
    }
  }

  {
    SCOPED_TRACE("the first student asks to speak, is granted and heard by the teacher and the other student");
    ASSERT_TRUE(students[0]->Click(kClassroom, L"speek_request"));
    ASSERT_TRUE(teacher->Click(kClassroom, L"option_online_members"));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->Visible(kClassroom, L"hvoice_s1/btn_av_n"); }));
    ASSERT_TRUE(teacher->Click(kClassroom, L"hvoice_s1/btn_av_n"));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return students[0]->HasWindow(kSpeakMode); }));
    ASSERT_TRUE(students[0]->Click(kSpeakMode, L"btn_ok"));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return students[0]->Visible(kClassroom, L"speek_stopspeek"); }));
    // The other student takes the speaker off its blacklists with the list.
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return students[1]->Visible(kClassroom, L"hvoice_s1/speeker_type"); }));
    const std::vector<std::string> heard = SayAndHear({"s1"}, {"t", "s2"}, "speaker", {true, true});
    EXPECT_TRUE(HeardPhrase(heard[0], kPhrase)) << "the teacher heard \"" << heard[0] << "\"";
    EXPECT_TRUE(HeardPhrase(heard[1], kPhrase)) << "the other student heard \"" << heard[1] << "\"";
  }

  {
    SCOPED_TRACE("the teacher stops the student's speaking from its member list: its voice no longer comes");
    ASSERT_TRUE(teacher->Click(kClassroom, L"hvoice_s1/btn_av_y"));
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return teacher->HasWindow(kMsgBox); }));
    ASSERT_TRUE(teacher->Click(kMsgBox, L"btn_yes"));
    EXPECT_TRUE(RemoteClient::WaitUntil(
        [&] { return students[0]->Text(kMsgBox, L"content") == L"你已被老师取消发言"; }));
    students[0]->Close(kMsgBox);
    ASSERT_TRUE(RemoteClient::WaitUntil([&] { return students[0]->Visible(kClassroom, L"speek_request"); }));
    ASSERT_TRUE(
        RemoteClient::WaitUntil([&] { return !students[1]->Visible(kClassroom, L"hvoice_s1/speeker_type"); }));
    // The stopped student says the phrase, then the teacher: the other
    // student hears the teacher alone (its one burst of sound marks that
    // whatever the student said would have come by then), the teacher
    // nothing. A leak of the student's words close enough to the teacher's
    // to make one burst with them would lengthen it: the burst lasts as
    // long as the teacher's phrase alone did at this student.
    peaks_.clear();
    const std::vector<std::string> heard = SayAndHear({"s1", "t"}, {"s2", "t"}, "stopped", {true, false});
    EXPECT_EQ(bursts_[0], 1) << "the other student heard more than the teacher: \"" << heard[0] << "\"";
    ASSERT_GT(heard_alone_ms, 0) << "the teacher's phrase alone was not one burst at " << kStudents[1];
    if (spans_[0].size() == 1u) {
      const int heard_ms = spans_[0][0].second - spans_[0][0].first;
      // Beyond the jitter of one phrase's way through the service.
      const int kSameLengthMs = 300;
      EXPECT_LE(heard_ms, heard_alone_ms + kSameLengthMs)
          << "the teacher's phrase came with more sound than alone (" << heard_alone_ms << " ms)";
    }
    EXPECT_TRUE(HeardPhrase(heard[0], kPhrase)) << "the other student heard \"" << heard[0] << "\"";
    EXPECT_EQ(bursts_[1], 0) << "the teacher heard \"" << heard[1] << "\"";
    EXPECT_GE(peaks_[1], 0.0);
    EXPECT_LT(peaks_[1], kSilencePeak) << "sound at the teacher after the stop";
  }
}

}  // namespace
}  // namespace vel_chatroom
