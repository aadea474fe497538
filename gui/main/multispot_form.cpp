/*
 * Shows one other signed-in device and signs it out on request. OnMultispotChange stores the
 * device id as the kick button's data id and OnClicked reads it back from there, so the form keeps
 * no device list of its own.
 */
#include "gui/main/multispot_form.h"

#include "base/util/unicode_conversion.h"
#include "module/service/lang_text.h"
#include "sdk/client.h"
#include "ui/control/label.h"
#include "ui/core/event_args.h"

namespace vel_comp {

const wchar_t MultispotForm::kClassName[] = L"MultispotForm";

std::wstring ClientTypeName(int client_type) {
  switch (client_type) {
    case 1:
    case 2:
      return LangText(L"STRID_MULTISPOT_PHONE");
    case 4:
    case 64:
      return LangText(L"STRID_MULTISPOT_PC");
    case 16:
      return LangText(L"STRID_MULTISPOT_WEB");
    default:
      return LangText(L"STRID_MULTISPOT_OTHER");
  }
}

void MultispotForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventClick,
                                vbase::BindWeakMember(&MultispotForm::OnClicked, this, std::placeholders::_1));
}

// A map is ordered by key, so with keys 4 and 16 the entry under 4 is shown. Each non-empty call
// enables the button again after a kick disabled it.
void MultispotForm::OnMultispotChange(const std::map<int, vel::OtherClientPres>& clients) {
  if (clients.empty()) return;
  const vel::OtherClientPres& first = clients.begin()->second;
  if (ui::Control* kick = FindControl(L"kick")) {
    kick->SetDataID(vbase::UTF8ToUTF16(first.device_id));
    kick->SetEnabled(true);
  }
  if (auto* device = dynamic_cast<ui::Label*>(FindControl(L"device_name")))
    device->SetText(LangFill(L"STRID_MULTISPOT_SIGNED_IN_ON", {ClientTypeName(first.client_type)}));
}

// An empty data id means no device was handed over yet, so "kick" does nothing. Disabling the
// button before the request keeps a second click from sending it again.
bool MultispotForm::OnClicked(ui::EventArgs* event) {
  if (!event->sender) return true;
  const std::wstring name = event->sender->GetName();
  if (name == L"close") {
    Close();
  } else if (name == L"kick" && !event->sender->GetDataID().empty()) {
    // The session list hears of the result and closes this window when no
    // other device is left.
    event->sender->SetEnabled(false);
    vel::Client::KickOtherClient({event->sender->GetUTF8DataID()});
  }
  return true;
}

}  // namespace vel_comp
