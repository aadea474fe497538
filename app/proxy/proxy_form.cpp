/*
 * Shows the remembered proxy setting in a form, keeps the fields in step with the chosen type and
 * applies the result on confirmation. InitWindow finds the controls, selects the remembered type
 * and then fills in the texts. After that, type selections go to OnProxyTypeSelected, while
 * clicks, edits and Tab go to Notify. IsSettingValid decides both whether the confirm button is
 * enabled and whether ApplyProxy may go ahead, so the two cannot disagree. A control absent from
 * the skin leaves a null pointer, which the code checks before use.
 */
#include "app/proxy/proxy_form.h"

#include "base/util/string_util.h"
#include "base/util/unicode_conversion.h"
#include "ui/control/combo.h"
#include "ui/core/box.h"
#include "ui/core/control.h"
#include "ui/core/event_args.h"
#include "ui/richedit/rich_edit.h"

const wchar_t ProxyForm::kClassName[] = L"ProxyForm";

namespace {

// Entries of "proxytypecomb".
enum ProxyEntry {
  // These values are list positions, not SDK type numbers: SOCKS5 is entry 4 here but type 6 for
  // the SDK. ProxyTypeOfEntry and EntryOfProxyType convert between them, so the order must match
  // the table there.
  kEntryNone = 0,
  kEntryHttp11 = 1,
  kEntrySocks4 = 2,
  kEntrySocks4a = 3,
  kEntrySocks5 = 4,
};

const wchar_t kSocksDefaultPort[] = L"1080";
const wchar_t kHttpDefaultPort[] = L"8080";

}  // namespace

void ProxyForm::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventAll,
                                vbase::BindWeakMember(&ProxyForm::Notify, this,
                                                      std::placeholders::_1));
  // dynamic_cast gives null when the control is absent or of another class, and the checks below
  // cover both cases.
  type_combo_ = dynamic_cast<ui::Combo*>(FindControl(L"proxytypecomb"));
  if (type_combo_) {
    type_combo_->GetListBox()->AttachEvent(
        ui::kEventSelect,
        vbase::BindWeakMember(&ProxyForm::OnProxyTypeSelected, this, std::placeholders::_1));
  }
  host_ = dynamic_cast<ui::RichEdit*>(FindControl(L"proxyaddr"));
  port_ = dynamic_cast<ui::RichEdit*>(FindControl(L"proxyport"));
  user_ = dynamic_cast<ui::RichEdit*>(FindControl(L"account"));
  password_ = dynamic_cast<ui::RichEdit*>(FindControl(L"password"));
  // Five digits are enough for the largest port, 65535.
  if (port_)
    port_->SetLimitText(5);
  for (ui::RichEdit* field : {host_, port_, user_, password_}) {
    if (field)
      field->SetNoSelOnKillFocus(true);
  }
  test_connect_ = FindControl(L"testconnect");
  confirm_ = FindControl(L"confirm");
  apply_ = FindControl(L"apply");
  gif_anim_ = FindControl(L"gifanim");
  if (gif_anim_)
    gif_anim_->SetVisible(false);

  // The fields are filled after the type handling, so that a remembered
  // port wins over the type's default port.
  const proxy::ProxySetting& remembered = proxy::RememberedProxySetting();
  // A remembered type 5 (SOCKS4a) selects entry 3, provided the list in the skin has that many
  // entries.
  int entry = proxy::EntryOfProxyType(remembered.type);
  if (type_combo_ && entry < type_combo_->GetCount())
    type_combo_->SetSelectedIndex(entry);
  // Called directly so that the fields are enabled or disabled for the initial entry without
  // relying on a select event. The handler reads the combo, not the event, so null will do.
  OnProxyTypeSelected(nullptr);
  SetFieldText(host_, vbase::UTF8ToUTF16(remembered.host));
  // Port 0 means that none is set and shows as an empty field, not as "0".
  SetFieldText(port_, remembered.port == 0 ? std::wstring() : std::to_wstring(remembered.port));
  SetFieldText(user_, vbase::UTF8ToUTF16(remembered.user));
  SetFieldText(password_, vbase::UTF8ToUTF16(remembered.password));
  EnableConfirmWhenValid();
}

bool ProxyForm::Notify(ui::EventArgs* event) {
  ui::Control* sender = event->sender;
  const std::wstring name = sender ? sender->GetName() : std::wstring();
  switch (event->type) {
    case ui::kEventClick:
      if (name == L"confirm") {
        // When the fields are not valid, the window stays open with its texts intact.
        if (ApplyProxy())
          Close(1);
      } else if (name == L"close") {
        Close(1);
      }
      break;
    case ui::kEventTextChange:
      // Only the address and the port count for validity, so edits to the account or password need
      // no new check.
      if (name == L"proxyaddr" || name == L"proxyport")
        EnableConfirmWhenValid();
      break;
    case ui::kEventTab:
      FocusNextField(sender);
      break;
    default:
      break;
  }
  return true;
}

bool ProxyForm::OnProxyTypeSelected(ui::EventArgs* event) {
  if (!type_combo_)
    return true;
  const int entry = type_combo_->GetCurSel();
  switch (entry) {
    case kEntryNone:
      // Without a proxy there is nothing to enter: the texts are erased, not just disabled, and
      // confirming is possible at once.
      for (ui::RichEdit* field : {host_, port_, user_, password_}) {
        SetFieldText(field, std::wstring());
        if (field)
          field->SetEnabled(false);
      }
      if (confirm_)
        confirm_->SetEnabled(true);
      return true;
    case kEntryHttp11:
    case kEntrySocks4:
    case kEntrySocks4a:
    case kEntrySocks5: {
      // An HTTP proxy may ask for basic credentials, as SOCKS5 may; SOCKS4
      // has no password.
      const bool with_credentials = entry == kEntryHttp11 || entry == kEntrySocks5;
      if (host_)
        host_->SetEnabled(true);
      // Each selection of a type overwrites the port, even one typed by hand: 8080 for HTTP, 1080
      // for the SOCKS types.
      SetFieldText(port_, entry == kEntryHttp11 ? kHttpDefaultPort : kSocksDefaultPort);
      if (port_)
        port_->SetEnabled(true);
      if (user_)
        user_->SetEnabled(with_credentials);
      if (password_)
        password_->SetEnabled(with_credentials);
      EnableConfirmWhenValid();
      return true;
    }
    default:
      return true;
  }
}

bool ProxyForm::IsSettingValid() const {
  // No proxy is a complete setting by itself, and a missing combo counts as that choice, as it
  // does in ApplyProxy.
  if (!type_combo_ || type_combo_->GetCurSel() == kEntryNone)
    return true;
  std::wstring host = FieldText(host_);
  vbase::StringTrim(host);
  uint16_t port = 0;
  // The parsed port is dropped here; only the success of the parsing matters.
  return !host.empty() && proxy::ParseProxyPort(FieldText(port_), &port);
}

bool ProxyForm::ApplyProxy() {
  proxy::ProxySetting setting;
  // With entry 0 the setting keeps its defaults, so applying it also clears the remembered host,
  // port and credentials.
  setting.type = proxy::ProxyTypeOfEntry(type_combo_ ? type_combo_->GetCurSel() : kEntryNone);
  if (setting.type != proxy::kProxyNone) {
    if (!IsSettingValid())
      return false;
    std::wstring host = FieldText(host_);
    vbase::StringTrim(host);
    setting.host = vbase::UTF16ToUTF8(host);
    // The result needs no check, because IsSettingValid has just parsed the same text.
    proxy::ParseProxyPort(FieldText(port_), &setting.port);
    // Credentials are taken as typed.
    setting.user = vbase::UTF16ToUTF8(FieldText(user_));
    setting.password = vbase::UTF16ToUTF8(FieldText(password_));
  }
  proxy::ApplyProxySetting(setting);
  return true;
}

std::wstring ProxyForm::FieldText(ui::RichEdit* field) const {
  return field ? field->GetText() : std::wstring();
}

void ProxyForm::SetFieldText(ui::RichEdit* field, const std::wstring& text) {
  if (field)
    field->SetText(text);
}

void ProxyForm::EnableConfirmWhenValid() {
  if (confirm_)
    confirm_->SetEnabled(IsSettingValid());
}

// Tab goes round in a ring: address, port, account, password and back to the address. From another
// control the focus stays where it is.
void ProxyForm::FocusNextField(ui::Control* from) {
  ui::RichEdit* next = nullptr;
  if (from == host_)
    next = port_;
  else if (from == port_)
    next = user_;
  else if (from == user_)
    next = password_;
  else if (from == password_)
    next = host_;
  if (next)
    next->SetFocus();
}
