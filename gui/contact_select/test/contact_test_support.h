// What the contact and profile tests share: fresh demo accounts at the local
// service of the stand-ins' fixture, signing one in through the program's
// own start-up and login flow, and friends and teams made through the SDK
// as the signed-in user.
#ifndef GUI_CONTACT_SELECT_TEST_CONTACT_TEST_SUPPORT_H_
#define GUI_CONTACT_SELECT_TEST_CONTACT_TEST_SUPPORT_H_

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/test/login_test_support.h"
#include "localcloud/libs/test/standin_harness.h"

namespace contact_test {

struct DemoAccount {
  std::string accid;
  std::string token;  // the registered password text signs the account in
  std::string nick;
};

// A fresh account named after this process, so parallel programs never meet.
DemoAccount CreateDemoAccount(const std::string& nick);

// A client of a demo account on its own copy of the stand-in library: the
// program's user on another machine, or one of the user's contacts.
class AccountPeer {
 public:
  explicit AccountPeer(const DemoAccount& account);
  ~AccountPeer();
  bool signed_in() const { return signed_in_; }
  // Adds the account as a friend directly (it hears of it); the result code.
  int AddFriend(const std::string& accid);
  // A normal team with |members|; its id, or "" on failure.
  std::string CreateTeam(const std::string& name, const std::vector<std::string>& members);
  // Leaves the team; the result code.
  int LeaveTeam(const std::string& tid);
  // Sends a text to |accid|; the code of the send result.
  int SendText(const std::string& accid, const std::string& body);

 private:
  localcloud::testing::Standin standin_;
  bool signed_in_ = false;
};

class SignedInUser {
 public:
  ~SignedInUser();
  // Starts the SDK against the fixture's service and signs |account| in.
  bool SignIn(const DemoAccount& account);
  // Waits until the user service knows the friends with their names, and
  // the team service the teams.
  bool WaitForContacts(const std::vector<DemoAccount>& friends, const std::vector<std::string>& teams);
  const DemoAccount& me() const { return me_; }

 private:
  app_test::KeepAliveBackend backend_;
  DemoAccount me_;
};

}  // namespace contact_test

#endif  // GUI_CONTACT_SELECT_TEST_CONTACT_TEST_SUPPORT_H_
