// Slows down password and token guessing, wherever an account signs in (the
// lesson login over HTTP, the sign-in on the link), without letting anybody
// turn it against the account's owner. Failures are counted three ways:
// - per account and address: five, then one a minute from that address;
// - per address: thirty over all accounts, then one every two seconds;
// - per account over all addresses: twenty, then one every ten seconds, but
//   this slowdown only holds back addresses that have failed for the
//   account themselves.
// So guessing from one address is slow, guessing from many addresses is
// slow once each has failed, and a right password from an address that has
// not failed for the account is always checked, however many others fail.
// One throttle serves both doors, so a guess through one counts against the
// other. Runs on the hub's thread.
#pragma once

#include <cstdint>
#include <string>

#include "localcloud/service/rate_limit.h"

namespace localcloud {

class SignInThrottle {
 public:
  // Whether an attempt may be checked at all.
  bool Allows(const std::string& accid, const std::string& address, int64_t now_ms) {
    const std::string pair = PairKey(accid, address);
    if (!by_pair_.HasRoom(pair, now_ms) || !by_address_.HasRoom(address, now_ms)) return false;
    return by_account_.HasRoom(accid, now_ms) || by_pair_.IsFull(pair, now_ms);
  }
  void Failed(const std::string& accid, const std::string& address, int64_t now_ms) {
    by_pair_.Charge(PairKey(accid, address), now_ms);
    by_address_.Charge(address, now_ms);
    by_account_.Charge(accid, now_ms);
  }
  // A right password or token clears that address's failures for the
  // account (not the address's own: one good account must not launder
  // guesses at others; nor the account's: others may still be guessing).
  void Succeeded(const std::string& accid, const std::string& address) { by_pair_.Reset(PairKey(accid, address)); }

 private:
  static std::string PairKey(const std::string& accid, const std::string& address) {
    return accid + '\n' + address;
  }

  RateLimit by_pair_{5.0 / 60, 5};         // five failures, then one a minute
  RateLimit by_address_{30.0 / 60, 30};    // thirty, then one every two seconds
  RateLimit by_account_{1.0 / 10, 20};     // twenty, then one every ten seconds
};

}  // namespace localcloud
