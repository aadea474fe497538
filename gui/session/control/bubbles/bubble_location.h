// The bubble of a location message: the place's name; a click opens a map
// page of it in the browser.
#ifndef GUI_SESSION_CONTROL_BUBBLES_BUBBLE_LOCATION_H_
#define GUI_SESSION_CONTROL_BUBBLES_BUBBLE_LOCATION_H_

#include <functional>
#include <string>

#include "gui/session/control/bubbles/bubble_item.h"
#include "ui/control/button.h"

namespace vel_comp {

class MsgBubbleLocation : public MsgBubbleItem {
 public:
  MsgBubbleLocation() = default;

  void InitControl(bool on_right) override;
  void InitInfo(const vel::IMMessage& msg) override;

  // "latitude,longitude,15" as the map page reads it.
  static std::string FormatCoordinates(double latitude, double longitude);

  std::string title() const { return title_; }

  // Tests watch the map page being asked for here instead of a browser
  // opening; an empty function restores the map page. On the misc thread.
  typedef std::function<void(const std::string& title, const std::string& coordinates)> MapOpener;
  static void SetMapOpenerForTesting(const MapOpener& opener);

 private:
  void OnLocationClicked();

  double latitude_ = 0;
  double longitude_ = 0;
  std::string title_;
  ui::ButtonBox* location_box_ = nullptr;
};

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_BUBBLE_LOCATION_H_
