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
