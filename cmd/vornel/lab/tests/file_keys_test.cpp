// Every key of the lab's files, to three levels, deleted, renamed and set to
// null, in a lab the lab itself made: each edit is read exactly as before it
// or the lab says which file is damaged, and no later session rewrites a
// damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cmd/vornel/core/tests/edited_file.h"
#include "cmd/vornel/lab/tests/program.h"
#include "engineio/json.h"

namespace vornel::lab::testing {
namespace {

using engineio::Json;

using core::testing::Edit;
constexpr Edit kEdits[] = {Edit::Delete, Edit::Rename, Edit::Null};
const char* editName(Edit e) { return e == Edit::Delete ? "deleted" : e == Edit::Rename ? "renamed" : "null"; }

// What a session that only reads makes of an edit.
enum class Outcome {
  Same,     // the very output of the lab before the edit
  Damaged,  // the file is called damaged, by its path
  Unnamed,  // an account file the index no longer names, named at opening
  Other,
};
const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::Same: return "read as before";
    case Outcome::Damaged: return "called damaged";
    case Outcome::Unnamed: return "named as unnamed";
    case Outcome::Other: return "read otherwise";
  }
  return "";
}

// The edits that are not damage, by file and key ("*" for any one name).
// Everything else is.
struct Expected {
  std::string file, key;
  Edit edit;
  Outcome outcome;
};
const Expected kNotDamage[] = {
    // An entry of the index gone or renamed leaves its account file unnamed;
    // the lab leaves that file and names it whenever it opens.
    {"inventory.json", "Users.*", Edit::Delete, Outcome::Unnamed},
    {"inventory.json", "Users.*", Edit::Rename, Outcome::Unnamed},
    {"inventory.json", "Logics.*", Edit::Delete, Outcome::Unnamed},
    {"inventory.json", "Logics.*", Edit::Rename, Outcome::Unnamed},
    // The lab writes absent flags as null.
    {"logic-C.json", "Manifest.engine.flags", Edit::Null, Outcome::Same},
    // A logic's whole storage gone reads as a logic that never stored: a
    // deployer may store nothing, so nothing in the file tells them apart.
    {"logic-C.json", "State.Storage.*", Edit::Delete, Outcome::Other},
};

Outcome expected(const std::string& file, const std::vector<std::string>& path, Edit edit) {
  for (const Expected& e : kNotDamage) {
    if (e.file != file || e.edit != edit) continue;
    std::string key;
    for (std::size_t i = 0; i < path.size(); ++i) {
      const bool any = i + 1 == path.size() && e.key.ends_with(".*");
      key += (i ? "." : "") + (any ? std::string("*") : path[i]);
    }
    if (key == e.key) return e.outcome;
  }
  return Outcome::Damaged;
}

// What a session that read the lab after an edit of file shows, against
// the session before the edit.
Outcome outcomeOf(const std::string& file, const Ran& ran, const Ran& before) {
  if (ran.status == before.status && ran.out == before.out && ran.err == before.err) return Outcome::Same;
  const std::string said = ran.out + ran.err;
  // A damaged index is a lab that does not open.
  const bool index = file == "inventory.json";
  const std::string damaged =
      index ? "could not start Vornel at directory 'D': failed to read inventory file: failed to decode file: "
            : (file.starts_with("user-") ? "user file D/" : "logic file D/") + file + " is damaged: ";
  if (said.find(damaged) != std::string::npos && (!index || ran.status == 1)) return Outcome::Damaged;
  if (ran.err.find("is not named in the index") != std::string::npos) return Outcome::Unnamed;
  return Outcome::Other;
}

// The keys of doc's objects to depth levels, each as its path.
void walk(const Json& doc, std::vector<std::string>& path, std::size_t depth,
          std::vector<std::vector<std::string>>& out) {
  if (!doc.is_object() || path.size() == depth) return;
  for (const auto& [key, value] : doc.items()) {
    path.push_back(key);
    out.push_back(path);
    walk(value, path, depth, out);
    path.pop_back();
  }
}

class FileKeys : public Program {
 protected:
  // P: users alice (the sender) and bob (the receiver) and a logic C,
  // deployed, its count 7.
  void SetUp() override {
    Program::SetUp();
    init();
    copyData("setcount.yaml", "c.yaml");
    ASSERT_EQ(formula("register alice\nregister bob\nset designated.sender alice\nset designated.receiver bob\n"
                      "compile C from manifest(\"c.yaml\")\ndeploy C.Init!()\nexit\n")
                  .status,
              0);
    std::filesystem::rename(path("D"), path("P"));
  }

  // D, a fresh copy of P.
  void fresh() {
    std::filesystem::remove_all(path("D"));
    std::filesystem::copy(path("P"), path("D"), std::filesystem::copy_options::recursive);
  }

  // Everything a session shows of the lab, from its opening.
  Ran readAll() {
    return formula(
        "users\nlogics\nget users.alice\nget users.bob\nget logics.C\ninvoke C.Get()\nget designated.sender\n"
        "get designated.receiver\nget config.BaseFuel\nget config.HexBigInt\nget config.HexBytes\n");
  }
};

TEST_F(FileKeys, EveryKeyIsReadAsWrittenOrCalledDamaged) {
  fresh();
  const Ran before = readAll();
  ASSERT_EQ(before.status, 0);
  ASSERT_NE(before.out.find("count: 7"), std::string::npos);

  std::map<Outcome, int> outcomes;
  int edits = 0, damagedRewritten = 0;
  for (const std::string file : {"inventory.json", "user-alice.json", "logic-C.json"}) {
    const std::string good = read(path("P/" + file));
    std::vector<std::vector<std::string>> keys;
    std::vector<std::string> at;
    walk(Json::parse(good), at, 3, keys);
    for (const auto& key : keys) {
      for (const Edit edit : kEdits) {
        std::string name;
        for (const std::string& k : key) name += (name.empty() ? "" : ".") + k;
        SCOPED_TRACE(file + " " + name + " " + editName(edit));
        fresh();
        const std::string text = core::testing::Edited(good, key, edit);
        write("D/" + file, text);
        ++edits;

        const Ran ran = readAll();
        const std::string said = ran.out + ran.err;
        const Outcome outcome = outcomeOf(file, ran, before);
        EXPECT_EQ(outcomeName(outcome), outcomeName(expected(file, key, edit))) << said;
        ++outcomes[outcome];

        // A session that writes the logic, a new user and the index.
        formula("invoke C.Set!()\nregister carol\nset config.BaseFuel 20000\nexit\n");
        const bool kept = read(path("D/" + file)) == text;
        if (outcome == Outcome::Damaged && !kept) ++damagedRewritten;
        // An unnamed account file stays as it was.
        for (const std::string account : {"user-alice.json", "user-bob.json", "logic-C.json"}) {
          if (outcome == Outcome::Unnamed && said.find(account + " is not named") != std::string::npos) {
            EXPECT_EQ(read(path("D/" + account)), read(path("P/" + account))) << account;
          }
        }
      }
    }
  }
  std::cout << edits << " edits: " << outcomes[Outcome::Same] << " read as before, " << outcomes[Outcome::Damaged]
            << " called damaged, " << outcomes[Outcome::Unnamed] << " left unnamed and named, "
            << outcomes[Outcome::Other] << " read otherwise; " << damagedRewritten << " damaged files rewritten\n";
  EXPECT_EQ(damagedRewritten, 0);
}

}  // namespace
}  // namespace vornel::lab::testing
