// Slows down password and token guessing, wherever an account signs in (the
// lesson login over HTTP, the sign-in on the link): after a few failures in
// a short time the next attempts for that account, or from that address,
// are refused unchecked for a while. One throttle serves both doors, so a
// guess through one counts against the other. Runs on the hub's thread.
#pragma once

#include <cstdint>
#include <string>

#include "localcloud/service/rate_limit.h"

namespace localcloud {

class SignInThrottle {
 public:
  // Whether an attempt may be checked at all.
  bool Allows(const std::string& accid, const std::string& address, int64_t now_ms) {
    return by_account_.HasRoom(accid, now_ms) && by_address_.HasRoom(address, now_ms);
  }
  void Failed(const std::string& accid, const std::string& address, int64_t now_ms) {
    by_account_.Charge(accid, now_ms);
    by_address_.Charge(address, now_ms);
  }
  // A right password or token clears the account's failures (not the
  // address's: one good account must not launder guesses at others).
  void Succeeded(const std::string& accid) { by_account_.Reset(accid); }

 private:
  RateLimit by_account_{5.0 / 60, 5};    // five failures, then one a minute
  RateLimit by_address_{30.0 / 60, 30};  // thirty, then one every two seconds
};

}  // namespace localcloud
