/*
 * Shows a place's name and, on a click, has the misc thread open a map of it. InitInfo keeps the
 * parsed title and range-checked coordinates, which OnLocationClicked later formats and posts. The
 * test opener can be reached from more than one thread, so a mutex guards it.
 */
#include "gui/session/control/bubbles/bubble_location.h"

#include <cmath>
#include <mutex>

#include "app/thread_ids.h"
#include "base/framework/thread_manager.h"
#include "base/util/string_printf.h"
#include "base/util/unicode_conversion.h"
#include "gui/session/control/bubbles/bubble_util.h"
#include "module/service/location_map.h"
#include "sdk/talk.h"
#include "ui/control/label.h"

namespace vel_comp {
namespace {

std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

MsgBubbleLocation::MapOpener& TestOpener() {
  static MsgBubbleLocation::MapOpener opener;
  return opener;
}

// On the misc thread.
void OpenMap(const std::string& title, const std::string& coordinates) {
  {
    // Held while the test opener runs, so the opener must not call SetMapOpenerForTesting itself.
    // It is released before the real map is opened.
    std::lock_guard<std::mutex> guard(OpenerMutex());
    if (TestOpener()) {
      TestOpener()(title, coordinates);
      return;
    }
  }
  OpenLocationMap(title, "", coordinates);
}

}  // namespace

void MsgBubbleLocation::SetMapOpenerForTesting(const MapOpener& opener) {
  std::lock_guard<std::mutex> guard(OpenerMutex());
  TestOpener() = opener;
}

std::string MsgBubbleLocation::FormatCoordinates(double latitude, double longitude) {
  // %lf writes six decimals: 30.5 and 120.25 give "30.500000,120.250000,15".
  return vbase::StringPrintf("%lf,%lf,15", latitude, longitude);
}

void MsgBubbleLocation::InitControl(bool on_right) {
  MsgBubbleItem::InitControl(on_right);
  latitude_ = 0;
  longitude_ = 0;
  location_box_ = AddClickableContent(
      L"session/location_right.xml", L"session/location_left.xml", [this] { OnLocationClicked(); },
      [this] { ShowContextMenu(false, true, true); });
}

void MsgBubbleLocation::InitInfo(const vel::IMMessage& msg) {
  InitCommon(msg);
  vel::LocationAttach attach;
  vel::Talk::ParseLocationMessageAttach(msg_, attach);
  title_ = attach.title;
  // Out-of-range or non-numbers put no marker anywhere.
  latitude_ = std::isfinite(attach.latitude) && std::fabs(attach.latitude) <= 90 ? attach.latitude : 0;
  // Each axis is checked by itself: latitude 95 with longitude 120 is kept as 0 and 120.
  longitude_ = std::isfinite(attach.longitude) && std::fabs(attach.longitude) <= 180 ? attach.longitude : 0;
  auto* label = dynamic_cast<ui::Label*>(FindSubControlByName(location_box_, L"location_title"));
  if (label) {
    label->SetText(vbase::UTF8ToUTF16(title_));
  } else if (location_box_) {
    location_box_->SetText(vbase::UTF8ToUTF16(title_));
  }
}

void MsgBubbleLocation::OnLocationClicked() {
  if (title_.empty()) return;
  // The task gets copies because the bubble may be gone by the time it runs.
  const std::string title = title_;
  const std::string coordinates = FormatCoordinates(latitude_, longitude_);
  vbase::ThreadManager::PostTask(kThreadGlobalMisc, [title, coordinates] { OpenMap(title, coordinates); });
}

}  // namespace vel_comp
