#include "localcloud/libs/media/camera.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <algorithm>
#include <mutex>

#include <libyuv/convert.h>
#include <libyuv/scale.h>
#include <libyuv/video_common.h>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/common/text.h"
#include "localcloud/libs/media/library_function.h"

namespace localcloud::media {

namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

// Media Foundation's entry points, looked up once; |ok| false when a library
// or a function is missing.
struct MediaFoundation {
  decltype(&MFStartup) startup = nullptr;
  decltype(&MFShutdown) shutdown = nullptr;
  decltype(&MFCreateAttributes) create_attributes = nullptr;
  decltype(&MFEnumDeviceSources) enum_device_sources = nullptr;
  decltype(&MFCreateSourceReaderFromMediaSource) create_source_reader = nullptr;
  bool ok = false;
};

const MediaFoundation& Mf() {
  static const MediaFoundation api = [] {
    MediaFoundation mf;
    // Kept loaded for the process: the libraries are the system's.
    const HMODULE plat = LoadLibraryW(L"mfplat.dll");
    const HMODULE core = LoadLibraryW(L"mf.dll");
    const HMODULE readwrite = LoadLibraryW(L"mfreadwrite.dll");
    FindLibraryFunction(plat, "MFStartup", &mf.startup);
    FindLibraryFunction(plat, "MFShutdown", &mf.shutdown);
    FindLibraryFunction(plat, "MFCreateAttributes", &mf.create_attributes);
    FindLibraryFunction(core, "MFEnumDeviceSources", &mf.enum_device_sources);
    FindLibraryFunction(readwrite, "MFCreateSourceReaderFromMediaSource", &mf.create_source_reader);
    mf.ok = mf.startup && mf.shutdown && mf.create_attributes && mf.enum_device_sources && mf.create_source_reader;
    return mf;
  }();
  return api;
}

// COM and Media Foundation for the calling thread while in scope. A thread
// whose COM is already set up (a UI thread's apartment) keeps it.
class MfScope {
 public:
  MfScope() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    uninitialize_com_ = SUCCEEDED(com);
    started_ = Mf().ok && SUCCEEDED(Mf().startup(MF_VERSION, MFSTARTUP_LITE));
  }
  ~MfScope() {
    if (started_) Mf().shutdown();
    if (uninitialize_com_) CoUninitialize();
  }
  bool started() const { return started_; }

 private:
  bool uninitialize_com_ = false;
  bool started_ = false;
};

ComPtr<IMFAttributes> VideoCaptureAttributes() {
  ComPtr<IMFAttributes> attributes;
  if (FAILED(Mf().create_attributes(&attributes, 2)) ||
      FAILED(attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID))) {
    return nullptr;
  }
  return attributes;
}

std::string AllocatedString(IMFAttributes* attributes, const GUID& key) {
  wchar_t* text = nullptr;
  UINT32 length = 0;
  if (FAILED(attributes->GetAllocatedString(key, &text, &length)) || !text) return std::string();
  std::string utf8 = WideToUtf8(std::wstring(text, length));
  CoTaskMemFree(text);
  return utf8;
}

// libyuv's name of a picture format the camera may give; 0 for others.
uint32_t FourccOf(const GUID& subtype) {
  if (subtype == MFVideoFormat_I420 || subtype == MFVideoFormat_IYUV) return libyuv::FOURCC_I420;
  if (subtype == MFVideoFormat_NV12) return libyuv::FOURCC_NV12;
  if (subtype == MFVideoFormat_YUY2) return libyuv::FOURCC_YUY2;
  if (subtype == MFVideoFormat_RGB32) return libyuv::FOURCC_ARGB;
  return 0;
}

// Calls |visit| with each video capture device and its link until it
// returns false; Media Foundation must be started on the calling thread.
template <typename Visit>
void ForEachCamera(Visit visit) {
  ComPtr<IMFAttributes> attributes = VideoCaptureAttributes();
  IMFActivate** devices = nullptr;
  UINT32 count = 0;
  if (!attributes || FAILED(Mf().enum_device_sources(attributes.Get(), &devices, &count)) || !devices) return;
  bool more = true;
  for (UINT32 i = 0; i < count; ++i) {
    if (more) {
      more = visit(devices[i], AllocatedString(devices[i], MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK));
    }
    devices[i]->Release();
  }
  CoTaskMemFree(devices);
}

}  // namespace

std::vector<CameraInfo> CameraList::List() {
  std::vector<CameraInfo> cameras;
  MfScope mf;
  if (!mf.started()) return cameras;
  ForEachCamera([&](IMFActivate* device, const std::string& link) {
    if (!link.empty()) cameras.push_back({AllocatedString(device, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME), link});
    return true;
  });
  return cameras;
}

bool CameraList::Has(const std::string& link) {
  if (link.empty()) return false;
  const std::vector<CameraInfo> cameras = List();
  return std::any_of(cameras.begin(), cameras.end(), [&](const CameraInfo& c) { return c.link == link; });
}

// The camera's source and reader; made, read and released on the camera's
// thread. The source is also shut down from the owner to end a read that
// waits, under |mutex|.
struct Camera::Reader {
  std::string link;
  std::mutex mutex;
  ComPtr<IMFMediaSource> source;
  ComPtr<IMFSourceReader> reader;
  uint32_t fourcc = 0;
  int width = 0;
  int height = 0;
  bool bottom_up = false;
  HANDLE opened = nullptr;  // set once the opening is decided
  bool open_ok = false;

  // Opens the source (the listed device of that link, activated) and picks
  // the native format nearest the asked size that converts: the smallest
  // at least as large, else the largest.
  bool Open(int want_width, int want_height) {
    ComPtr<IMFMediaSource> made;
    ForEachCamera([&](IMFActivate* device, const std::string& device_link) {
      if (device_link != link) return true;
      if (FAILED(device->ActivateObject(IID_PPV_ARGS(&made)))) made.Reset();
      return false;
    });
    if (!made) return false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      source = made;
    }
    if (FAILED(Mf().create_source_reader(made.Get(), nullptr, &reader))) return false;
    ComPtr<IMFMediaType> best;
    int64_t best_score = INT64_MAX;
    for (DWORD i = 0;; ++i) {
      ComPtr<IMFMediaType> type;
      if (FAILED(reader->GetNativeMediaType(kVideoStream, i, &type))) break;
      GUID subtype{};
      UINT32 w = 0, h = 0;
      if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || !FourccOf(subtype) ||
          FAILED(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &w, &h)) || w < 2 || h < 2 || w > 4096 || h > 4096) {
        continue;
      }
      const int64_t area = static_cast<int64_t>(w) * h;
      const bool covers = static_cast<int>(w) >= want_width && static_cast<int>(h) >= want_height;
      const int64_t score = covers ? area : (int64_t{1} << 40) - area;
      if (score < best_score) {
        best_score = score;
        best = type;
      }
    }
    if (!best) return false;
    GUID subtype{};
    UINT32 w = 0, h = 0;
    best->GetGUID(MF_MT_SUBTYPE, &subtype);
    MFGetAttributeSize(best.Get(), MF_MT_FRAME_SIZE, &w, &h);
    const INT32 stride = static_cast<INT32>(MFGetAttributeUINT32(best.Get(), MF_MT_DEFAULT_STRIDE, 1));
    if (FAILED(reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE)) ||
        FAILED(reader->SetStreamSelection(kVideoStream, TRUE)) ||
        FAILED(reader->SetCurrentMediaType(kVideoStream, nullptr, best.Get()))) {
      return false;
    }
    fourcc = FourccOf(subtype);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    bottom_up = fourcc == libyuv::FOURCC_ARGB && stride < 0;
    return true;
  }

  void Release() {
    reader.Reset();
    std::lock_guard<std::mutex> lock(mutex);
    if (source) source->Shutdown();
    source.Reset();
  }
};

std::unique_ptr<Camera> Camera::Open(const std::string& link, int width, int height, int fps, FrameHook on_frame,
                                     LostHook on_lost) {
  if (!Mf().ok || link.empty() || width < 2 || height < 2 || fps <= 0) return nullptr;
  std::unique_ptr<Camera> camera(new Camera());
  camera->reader_ = std::make_unique<Reader>();
  camera->reader_->link = link;
  camera->on_frame_ = std::move(on_frame);
  camera->on_lost_ = std::move(on_lost);
  camera->width_ = width & ~1;
  camera->height_ = height & ~1;
  camera->interval_ms_ = 1000 / fps;
  camera->reader_->opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!camera->reader_->opened) return nullptr;
  Camera* raw = camera.get();
  if (!StartLibraryThread([raw] { raw->Run(); }, &camera->thread_)) {
    camera->thread_ = nullptr;
    return nullptr;
  }
  // The thread decides once the source and its format are set up.
  WaitForSingleObject(camera->reader_->opened, INFINITE);
  if (!camera->reader_->open_ok) return nullptr;  // the destructor waits for the thread
  return camera;
}

Camera::~Camera() {
  stopping_ = true;
  if (reader_) {
    std::lock_guard<std::mutex> lock(reader_->mutex);
    if (reader_->source) reader_->source->Shutdown();  // a waiting read returns
  }
  if (thread_) {
    // Its last frame may still be on its way through the hook: the thread
    // uses the reader and the hooks until it has ended.
    JoinThreads({thread_});
    CloseHandle(thread_);
  }
  if (reader_ && reader_->opened) CloseHandle(reader_->opened);
}

void Camera::Run() {
  MfScope mf;
  Reader& r = *reader_;
  r.open_ok = mf.started() && !stopping_ && r.Open(width_, height_);
  const bool opened = r.open_ok;
  SetEvent(r.opened);
  if (!opened) {
    r.Release();
    return;
  }
  // The middle of the camera's picture in the asked proportions, so that
  // scaling never stretches it.
  int crop_w = r.width, crop_h = r.height;
  if (static_cast<int64_t>(r.width) * height_ > static_cast<int64_t>(width_) * r.height) {
    crop_w = std::max(2, static_cast<int>(static_cast<int64_t>(r.height) * width_ / height_) & ~1);
  } else {
    crop_h = std::max(2, static_cast<int>(static_cast<int64_t>(r.width) * height_ / width_) & ~1);
  }
  const int crop_x = ((r.width - crop_w) / 2) & ~1, crop_y = ((r.height - crop_h) / 2) & ~1;
  const int chroma_stride = (crop_w + 1) / 2;
  const size_t native_chroma = static_cast<size_t>(chroma_stride) * ((crop_h + 1) / 2);
  std::vector<uint8_t> native(static_cast<size_t>(crop_w) * crop_h + 2 * native_chroma);
  std::vector<uint8_t> frame(static_cast<size_t>(width_) * height_ * 3 / 2);
  ULONGLONG last_ms = 0;
  bool lost = false;
  while (!stopping_) {
    DWORD stream = 0, flags = 0;
    LONGLONG time = 0;
    ComPtr<IMFSample> sample;
    if (FAILED(r.reader->ReadSample(kVideoStream, 0, &stream, &flags, &time, &sample)) ||
        (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM))) {
      lost = true;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    // At most the asked rate; a quarter of a frame's time early still counts.
    if (!sample || (last_ms && now - last_ms < static_cast<ULONGLONG>(interval_ms_ - interval_ms_ / 4))) continue;
    ComPtr<IMFMediaBuffer> buffer;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) || FAILED(buffer->Lock(&bytes, nullptr, &length))) continue;
    uint8_t* y = native.data();
    uint8_t* u = y + static_cast<size_t>(crop_w) * crop_h;
    uint8_t* v = u + native_chroma;
    const bool converted =
        libyuv::ConvertToI420(bytes, length, y, crop_w, u, chroma_stride, v, chroma_stride, crop_x, crop_y, r.width,
                              r.bottom_up ? -r.height : r.height, crop_w, crop_h, libyuv::kRotate0, r.fourcc) == 0;
    buffer->Unlock();
    if (!converted) continue;
    last_ms = now;
    uint8_t* out = frame.data();
    uint8_t* out_u = out + static_cast<size_t>(width_) * height_;
    uint8_t* out_v = out_u + static_cast<size_t>(width_ / 2) * (height_ / 2);
    libyuv::I420Scale(y, crop_w, u, chroma_stride, v, chroma_stride, crop_w, crop_h, out, width_, out_u,
                      width_ / 2, out_v, width_ / 2, width_, height_, libyuv::kFilterBox);
    on_frame_(frame.data(), frame.size(), width_, height_);
  }
  r.Release();
  if (lost && !stopping_ && on_lost_) on_lost_();
}

}  // namespace localcloud::media
