/*
 * Runs ffprobe and ffmpeg through a Linux shell, lets each write to a temporary file and reads
 * that file back. A probe turns ffprobe's JSON into the fields of a RecordedVideo. Reading a frame
 * probes the video first, because raw RGB output carries no dimensions, and then checks the byte
 * count against the probed size. When a tool does not run, the caller gets a video with |ok| false
 * or a picture without pixels.
 */
#include "gui/video/test/recorded_video.h"

#include <windows.h>

#include <sstream>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "app/test/app_test_support.h"
#include "app/test/driven/sound_rig.h"
#include "base/util/unicode_conversion.h"

namespace call_test {
namespace {

// The Linux path Wine gives a Windows path, or "" (outside Wine).
std::string UnixPath(const std::wstring& path) { return app_test::SoundRig::LinuxPath(path); }

// Runs a Linux shell command line; its standard output lands in |out|
// (Wine hands a Linux program no pipe of ours, and its process handle may
// signal before it ends, so the output is moved into place when complete).
// False when it did not run or nothing came within a minute.
bool RunLinux(const std::string& command, const std::wstring& out) {
  ::DeleteFileW(out.c_str());
  const std::string out_unix = UnixPath(out);
  // A single quote in the path would end the quoted shell word early, so such a path is refused.
  if (out_unix.empty() || out_unix.find('\'') != std::string::npos) return false;
  const std::string partial = "'" + out_unix + ".part'";
  // The ";" before mv moves the output even when the command fails, so true means the command
  // ended, not that it succeeded. Callers must check the content.
  std::wstring line = L"Z:\\bin\\sh -c \"" + vbase::UTF8ToUTF16(command) + L" > " + vbase::UTF8ToUTF16(partial) +
                      L" 2>/dev/null; mv " + vbase::UTF8ToUTF16(partial) + L" '" + vbase::UTF8ToUTF16(out_unix) +
                      L"'\"";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // 600 rounds of 100 ms make the minute.
  for (int round = 0; round < 600; ++round) {
    if (::GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(100);
  }
  return false;
}

std::wstring TempFile(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  // The process id keeps test programs running side by side apart; within one process the same
  // name is reused by each call.
  return std::wstring(temp) + std::to_wstring(::GetCurrentProcessId()) + name;
}

// The file's Linux path in single quotes, or "" when it cannot be quoted.
std::string Quoted(const std::wstring& path) {
  const std::string unix_path = UnixPath(path);
  if (unix_path.empty() || unix_path.find('\'') != std::string::npos) return std::string();
  return "'" + unix_path + "'";
}

}  // namespace

RecordedVideo ProbeRecordedVideo(const std::wstring& path) {
  RecordedVideo video;
  const std::string file = Quoted(path);
  const std::wstring out = TempFile(L"-probe.json");
  if (file.empty() || !RunLinux("ffprobe -v error -count_packets -show_format -show_streams -of json " + file, out))
    return video;
  Json::Value probe;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream text(app_test::ReadTextFile(out));
  ::DeleteFileW(out.c_str());
  if (!Json::parseFromStream(builder, text, &probe, &errors)) return video;
  for (const Json::Value& stream : probe["streams"]) {
    const std::string type = stream["codec_type"].asString();
    if (type == "audio") ++video.audio_streams;
    // Audio streams are all counted, but only the first video stream fills the fields.
    if (type != "video" || video.ok) continue;
    video.ok = true;
    video.codec = stream["codec_name"].asString();
    video.width = stream["width"].asInt();
    video.height = stream["height"].asInt();
    // ffprobe writes this count as a JSON string, and only because of -count_packets.
    video.packets = std::stoll(stream.get("nb_read_packets", "0").asString());
  }
  video.format = probe["format"]["format_name"].asString();
  video.duration_s = std::atof(probe["format"].get("duration", "0").asString().c_str());
  video.size = std::stoll(probe["format"].get("size", "0").asString());
  return video;
}

app_test::Pixels RecordedFrameAt(const std::wstring& path, double seconds) {
  app_test::Pixels pixels;
  const RecordedVideo video = ProbeRecordedVideo(path);
  const std::string file = Quoted(path);
  const std::wstring out = TempFile(L"-frame.rgb");
  if (!video.ok || file.empty() ||
      !RunLinux("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " + file +
                    " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                out)) {
    return pixels;
  }
  const std::string rgb = app_test::ReadTextFile(out);
  ::DeleteFileW(out.c_str());
  // A 640x480 frame must be exactly 921600 bytes; a time past the end gives fewer.
  if (rgb.size() != static_cast<size_t>(video.width) * video.height * 3) return pixels;
  pixels.width = video.width;
  pixels.height = video.height;
  pixels.rgb.resize(static_cast<size_t>(video.width) * video.height);
  for (size_t i = 0; i < pixels.rgb.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + i * 3;
    // Packs the bytes as 0x00RRGGBB: 0x12, 0x34, 0x56 become 0x123456.
    pixels.rgb[i] = (DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2];
  }
  return pixels;
}

}  // namespace call_test
