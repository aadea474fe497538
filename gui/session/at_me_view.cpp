/*
 * Turns JSON mention records into a bounded queue and shows its back, the newest, in the bar.
 * Adding and removing both end in UpdateView, which alone decides between showing the newest
 * record and hiding the bar. InitControl binds the two labels; records are kept even without them.
 */
#include "gui/session/at_me_view.h"

#include <json/json.h>

#include "base/util/unicode_conversion.h"
#include "gui/contact_select/contact_select_items.h"
#include "sdk/json_util.h"
#include "ui/core/global_resources.h"

namespace vel_comp {

namespace {

// A missing key reads as a JSON null, so it gives an empty string just like a value of another
// type. The element must be an object.
std::wstring StringMember(const Json::Value& element, const char* key) {
  const Json::Value& value = element[key];
  return value.isString() ? vbase::UTF8ToUTF16(value.asString()) : std::wstring();
}

}  // namespace

void AtMeView::InitControl() {
  ui::GlobalResources::FillBoxFromCachedXml(this, L"session/at_me_view.xml");
  msg_body_ = dynamic_cast<ui::Label*>(FindChildByName(this, L"msg_body"));
  sender_name_ = dynamic_cast<ui::Label*>(FindChildByName(this, L"sender_name"));
}

void AtMeView::AddAtMeMsgs(const std::string& text) {
  Json::Value records;
  if (!vel::ParseJsonText(text, records) || !records.isArray() || records.empty()) return;
  for (const Json::Value& element : records) {
    if (!element.isObject()) continue;
    AtMeInfo info;
    info.msg_body = StringMember(element, "msgbody");
    info.sender_name = StringMember(element, "sender");
    info.uuid = StringMember(element, "uuid");
    if (info.msg_body.empty() || info.sender_name.empty() || info.uuid.empty()) continue;
    if (info.msg_body.size() > kMaxBodyLength) info.msg_body.resize(kMaxBodyLength);
    records_.push_back(info);
    // The last array element counts as the newest: an array of 60 valid records leaves its last
    // 50.
    if (records_.size() > kMaxRecords) records_.pop_front();
  }
  UpdateView();
}

void AtMeView::UpdateView() {
  if (records_.empty()) {
    SetFadeVisible(false);
    return;
  }
  const AtMeInfo& newest = records_.back();
  if (sender_name_) sender_name_->SetText(newest.sender_name + L" : ");
  if (msg_body_) msg_body_->SetText(newest.msg_body);
  SetFadeVisible(true);
}

void AtMeView::RemoveNewest() {
  // The record before it, if any, is now at the back and is shown next.
  if (!records_.empty()) records_.pop_back();
  UpdateView();
}

std::wstring AtMeView::GetNewestUuid() const { return records_.empty() ? std::wstring() : records_.back().uuid; }

void AtMeView::ShowSenderName() {
  if (sender_name_) sender_name_->SetFadeVisible(true);
}

}  // namespace vel_comp
