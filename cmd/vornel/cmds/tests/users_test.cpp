#include <gtest/gtest.h>

#include "cmd/vornel/cmds/tests/lab.h"

namespace vornel::cmds {
namespace {

using testing::green;

class Users : public testing::Lab {};

const std::string kAddr01 = "0x" + std::string(62, '0') + "01";
const std::string kAddr02 = "0x" + std::string(62, '0') + "02";

TEST_F(Users, RegisterGetListAndWipe) {
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"users", "no users found"},
      {"register alice as 0x01", "user 'alice' created with address '" + kAddr01 + "'"},
      {"register alice as 0x02", "user alice already exists"},
      {"register bob as 0x02", "user 'bob' created with address '" + kAddr02 + "'"},
      {"get users.alice", "alice\t[" + green(kAddr01) + "]"},
      {"users all", "1] alice [" + green(kAddr01) + "]\n2] bob [" + green(kAddr02) + "]"},
      // Quotes only when the user is read, not when it is wiped.
      {"get users.carol", "user 'carol' does not exist"},
      {"wipe users.carol", "user carol does not exist"},
      {"wipe users.alice", "wiped user 'alice'"},
      {"get users.alice", "user 'alice' does not exist"},
      {"wipe users.alice", "user alice does not exist"},
      {"users", "1] bob [" + green(kAddr02) + "]"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.want) << c.line;
}

// A call's sender is known by its address alone: a second user there would
// pass the first one's checks.
TEST_F(Users, AnAddressHasOneUser) {
  const std::string addrA1 = "0x" + std::string(62, '0') + "a1";
  const std::string taken = "address " + addrA1 + " already belongs to user alice";
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"register alice as 0xa1", "user 'alice' created with address '" + addrA1 + "'"},
      {"register mallory as 0xa1", taken},
      {"register mallory as 0x" + std::string(62, '0') + "a1", taken},
      // The name is refused first, as before.
      {"register alice as 0x02", "user alice already exists"},
      {"users", "1] alice [" + green(addrA1) + "]"},
      {"get users.mallory", "user 'mallory' does not exist"},
      // A designated name is not checked against the users.
      {"set designated.sender mallory", "designated.sender: ref<mallory>"},
      // A wiped user's address is free again.
      {"wipe users.alice", "wiped user 'alice'"},
      {"register mallory as 0xa1", "user 'mallory' created with address '" + addrA1 + "'"},
      {"register alice as 0xa1", "address " + addrA1 + " already belongs to user mallory"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.want) << c.line;
  ASSERT_TRUE(env_->Close(""));
  EXPECT_FALSE(exists(dir_ + "/user-alice.json"));
  EXPECT_TRUE(exists(dir_ + "/user-mallory.json"));
}

// Earlier builds let two users share an address. Such a lab opens and
// saves as it is, both users work, and no third joins them.
TEST_F(Users, ALabWithTwoUsersAtOneAddressStillOpens) {
  run("register alice as 0x01");
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  const auto renamed = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  write(dir_ + "/user-mallory.json", renamed(read(dir_ + "/user-alice.json"), "\"alice\"", "\"mallory\""));
  const std::string index = read(dir_ + "/inventory.json");
  const std::string aliceEntry = "\"alice\": \"" + kAddr01 + "\"";
  ASSERT_NE(index.find(aliceEntry), std::string::npos) << index;
  write(dir_ + "/inventory.json", renamed(index, aliceEntry, aliceEntry + ",\n\t\t\"mallory\": \"" + kAddr01 + "\""));

  env_ = open();
  ASSERT_NE(env_, nullptr);
  EXPECT_EQ(run("users"), "1] alice [" + green(kAddr01) + "]\n2] mallory [" + green(kAddr01) + "]");
  EXPECT_EQ(run("get users.mallory"), "mallory\t[" + green(kAddr01) + "]");
  EXPECT_EQ(run("register carol as 0x01"), "address " + kAddr01 + " already belongs to user alice");
  EXPECT_EQ(run("register carol as 0x02"), "user 'carol' created with address '" + kAddr02 + "'");
  ASSERT_TRUE(env_->Close(""));
  env_.reset();
  env_ = open();
  EXPECT_EQ(run("users"), "1] alice [" + green(kAddr01) + "]\n2] carol [" + green(kAddr02) + "]\n3] mallory [" +
                              green(kAddr01) + "]");
}

TEST_F(Users, RegisterWithoutAddressGivesDistinctRandomOnes) {
  const std::string a = run("register alice");
  const std::string b = run("register bob");
  const std::string prefix = "user 'alice' created with address '0x";
  ASSERT_TRUE(a.starts_with(prefix)) << a;
  const std::string addrA = a.substr(prefix.size() - 2, 66);
  const std::string addrB = b.substr(std::string("user 'bob' created with address '").size(), 66);
  EXPECT_NE(addrA, "0x" + std::string(64, '0'));
  EXPECT_NE(addrA, addrB);
  EXPECT_EQ(run("get users.alice"), "alice\t[" + green(addrA) + "]");
}

TEST_F(Users, RegisteredUsersSurviveTheSessionAndAWipeIsSaved) {
  run("register alice as 0x01");
  run("register bob as 0x02");
  ASSERT_TRUE(env_->Close(""));
  env_.reset();  // the session holds the lab until it ends
  env_ = open();
  EXPECT_EQ(run("get users.alice"), "alice\t[" + green(kAddr01) + "]");
  EXPECT_TRUE(exists(dir_ + "/user-bob.json"));
  EXPECT_EQ(run("wipe users.bob"), "wiped user 'bob'");
  // Gone for the session at once, from the folder only when it saves.
  EXPECT_EQ(run("get users.bob"), "user 'bob' does not exist");
  EXPECT_TRUE(exists(dir_ + "/user-bob.json"));
  ASSERT_TRUE(env_->Close(""));
  EXPECT_FALSE(exists(dir_ + "/user-bob.json"));
}

}  // namespace
}  // namespace vornel::cmds
