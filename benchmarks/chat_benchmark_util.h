// What the chat benchmarks share: the texts their bubbles carry and the
// pictures they show.
#ifndef BENCHMARKS_CHAT_BENCHMARK_UTIL_H_
#define BENCHMARKS_CHAT_BENCHMARK_UTIL_H_

#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "app/test/driven/shared_clock.h"
#include "capture/zoom_image.h"

namespace benchmark_util {

// Messages as chats have them: short and long, Chinese and English, with
// faces and a link.
const char* const kChatTexts[] = {
    "好的，明天上午十点见[微笑]",
    "Did you see the slides for the third lesson? https://example.org/lesson/3",
    "我把作业发到群里了，大家记得看一下，有问题随时问我。[大笑][大笑]",
    "ok",
    "A longer message that wraps over several lines in the chat list, as people write "
    "when they explain something about the homework or ask a question about it.",
};
const int kChatTextCount = sizeof(kChatTexts) / sizeof(kChatTexts[0]);

// One account's messages are typed at most ten a second, as a user types
// them and well under what the service relays for one account.
const double kSendSpacingMs = 100;
const double kServiceRelayPerSecond = 50;

// Keeps one sender's messages kSendSpacingMs apart: Turn() returns when the
// next one may be typed.
class SendPacer {
 public:
  SendPacer() : next_(app_test::SharedClockMs()) {}
  void Turn() {
    const double wait = next_ - app_test::SharedClockMs();
    if (wait > 0) ::Sleep(static_cast<DWORD>(wait));
    next_ = app_test::SharedClockMs() + kSendSpacingMs;
  }

 private:
  double next_;
};

// Writes a gradient picture of |width| x |height| as |mime|.
inline bool WritePicture(const std::wstring& path, int width, int height, const wchar_t* mime) {
  Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics graphics(&bitmap);
    Gdiplus::LinearGradientBrush brush(Gdiplus::Point(0, 0), Gdiplus::Point(width, height),
                                       Gdiplus::Color(255, 60, 120, 220), Gdiplus::Color(255, 240, 180, 60));
    graphics.FillRectangle(&brush, 0, 0, width, height);
  }
  CLSID clsid;
  return vel_comp::GetImageEncoderClsid(mime, &clsid) && bitmap.Save(path.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

}  // namespace benchmark_util

#endif  // BENCHMARKS_CHAT_BENCHMARK_UTIL_H_
