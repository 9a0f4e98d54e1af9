// A save's journal left by a killed session is carried out only when it is
// what a save wrote: otherwise the lab stays shut, says why and how to go
// on, and no file changes. The journals here are those of a real save,
// stopped at each of its steps after the journal was in place.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/core/tests/commit_fault.h"
#include "cmd/vornel/core/tests/labdir.h"
#include "common/crypto/hash.h"
#include "common/logic_id.h"
#include "support/format.h"

namespace vornel::core {
namespace {

using testing::CommitStep;

// The lab's files (the lock aside) by name, with their content.
using Files = std::map<std::string, std::string>;

common::Address addressOf(std::uint8_t fill) {
  support::Bytes32 b;
  b.fill(fill);
  return common::Address(b);
}

std::string digest(std::string_view text) {
  return support::HexEncode(
      common::crypto::Blake2b256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t newline = text.find('\n', at);
    out.push_back(text.substr(at, newline - at));
    at = newline == std::string::npos ? text.size() : newline + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& ls) {
  std::string text;
  for (const std::string& l : ls) text += l + "\n";
  return text;
}

// The journal with its last line, the checksum, made anew over the rest.
std::string resummed(const std::string& body) { return body + "end " + digest(body) + "\n"; }

// The journal as the build before wrote it for the same save: no digests,
// "end" alone.
std::string unchecked(const std::string& journal) {
  std::vector<std::string> ls = lines(journal);
  ls.front() = "vornel save journal";
  ls.back() = "end";
  for (std::string& l : ls) {
    if (l.starts_with(".")) l.resize(l.rfind(' '));
  }
  return joined(ls);
}

// Where the save of the fixture stops. Its renames are the journal's,
// alice's file's, k1's file's and the index's; its removal is k0's file.
struct Stop {
  const char* name;
  testing::StepFault fault;
};
const Stop kStops[] = {
    {"nothing renamed", {CommitStep::Rename, 2, EIO}},
    {"alice renamed", {CommitStep::Rename, 3, EIO}},
    {"all but the index renamed", {CommitStep::Rename, 4, EIO}},
    {"all renamed, nothing removed", {CommitStep::Remove, 1, EIO}},
    {"all done but the last sync", {CommitStep::SyncFolder, 3, EIO}},
};
constexpr std::size_t kStopCount = std::size(kStops);

class Journals : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    dir_ = path("lab");
    ASSERT_TRUE(InitEnv(dir_));
    {
      auto env = LoadEnv(dir_);
      ASSERT_TRUE(env);
      std::uint8_t fill = 1;
      for (const char* name : {"alice", "base", "k0"}) {
        auto user = std::make_shared<UserAccount>(NewUserAccount(name, addressOf(fill++)));
        ASSERT_TRUE((*env)->Inventory().AddUser(std::move(user)));
      }
      ASSERT_TRUE((*env)->Close(""));
    }
    copyLab(dir_, path("before"));
    // Beside the lab, named like its files: never to be touched.
    write(path("user-base.json"), "outside");
    write(path("inventory.json"), "outside");

    ASSERT_TRUE(save(nullptr));
    whole_ = files(dir_);
    for (std::size_t i = 0; i < kStopCount; ++i) {
      copyLab(path("before"), dir_);
      const auto st = save(&kStops[i].fault);
      ASSERT_FALSE(st);
      ASSERT_TRUE(st.error().Is(ErrSaveUnfinished)) << st.error().Message();
      copyLab(dir_, stopCopy(i));
    }
    journal_ = read(stopCopy(0) + "/.save-journal");
  }

  static void copyLab(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to);
  }
  std::string stopCopy(std::size_t i) const { return path("stop" + std::to_string(i)); }

  // The session that the journals are of: alice's storage changes, k1 is
  // registered and made the sender, k0 is wiped.
  support::Status save(const testing::StepFault* stop) {
    auto env = LoadEnv(dir_);
    EXPECT_TRUE(env);
    if (!env) return support::Fail("no lab");
    auto alice = (*env)->Inventory().FindUser("alice");
    EXPECT_TRUE(alice && *alice);
    const support::Bytes key(kStorageKeyBytes, 7), value{1, 2, 3};
    NewContextDriver(*alice, common::NewLogicIDv0(true, false, false, false, 0, addressOf(9)))
        ->SetStorageEntry(key, value);
    EXPECT_TRUE((*env)->Inventory().AddUser(std::make_shared<UserAccount>(NewUserAccount("k1", addressOf(4)))));
    (*env)->Inventory().RemoveUser("k0");
    (*env)->Inventory().sender = "k1";
    if (stop == nullptr) return (*env)->Close("");
    testing::CommitFault fault({*stop});
    return (*env)->Close("");
  }

  static Files files(const std::string& dir) {
    Files out;
    for (const std::string& name : list(dir)) {
      if (name != ".lock") out[name] = read(dir + "/" + name);
    }
    return out;
  }

  // Whole but for the file of the wiped k0, left and named in a warning.
  enum class Outcome { Whole, Refused, WipedFileLeft, Other };
  struct Opened {
    Outcome outcome = Outcome::Other;
    std::string message;                // of a refusal
    std::vector<std::string> warnings;  // of an opening
    std::size_t lost = 0;               // account files the index names that are gone
  };

  // Opens the lab as the save stopped at stop left it, with journal in
  // place of its own and the files put written.
  Opened openWith(std::size_t stop, const std::string& journal, const Files& put = {}) {
    copyLab(stopCopy(stop), dir_);
    write(dir_ + "/.save-journal", journal);
    for (const auto& [name, text] : put) write(dir_ + "/" + name, text);
    const Files before = files(dir_);
    Opened o;
    {
      auto env = LoadEnv(dir_);
      const Files after = files(dir_);
      if (env) {
        o.warnings = (*env)->Warnings();
        Files want = whole_;
        want.insert(put.begin(), put.end());
        Files left = want;
        left.emplace("user-k0.json", read(path("before/user-k0.json")));
        const std::vector<std::string> warned = {"account file user-k0.json is not named in the index"};
        o.outcome = after == want                                   ? Outcome::Whole
                    : after == left && (*env)->Warnings() == warned ? Outcome::WipedFileLeft
                                                                    : Outcome::Other;
      } else {
        o.message = env.error().Message();
        const bool says = o.message.find("nothing was changed") != std::string::npos;
        o.outcome = after == before && says ? Outcome::Refused : Outcome::Other;
      }
    }
    Inventory index;
    if (index.Load(dir_)) {
      for (const auto& [name, address] : index.Users()) o.lost += !exists(dir_ + "/user-" + name + ".json");
    }
    return o;
  }

  std::string refusal(std::string_view what, std::string_view reason) const {
    return "could not start Vornel at directory '" + dir_ + "': failed to finish the last save: " + dir_ +
           "/.save-journal " + std::string(what) + ": " + std::string(reason) +
           "; nothing was changed: finish it by hand (its renames in order, then its removals) and remove it, or "
           "remove it to drop that save";
  }

  std::string dir_;
  Files whole_;          // the lab after the save, not stopped
  std::string journal_;  // as the save wrote it
};

// The journal names each rename with the digest of what it staged, then the
// removals, and ends with the digest of every line above.
TEST_F(Journals, ASaveWritesDigestsAndAChecksum) {
  const std::vector<std::string> ls = lines(journal_);
  ASSERT_EQ(ls.size(), 6u);
  EXPECT_EQ(ls[0], "vornel save journal 2");
  const char* targets[] = {"user-alice.json", "user-k1.json", "inventory.json"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(targets[i]);
    const std::string staged = ls[i + 1].substr(0, ls[i + 1].find(' '));
    EXPECT_TRUE(staged.starts_with("." + std::string(targets[i]) + ".tmp-"));
    EXPECT_EQ(ls[i + 1], staged + " " + targets[i] + " " + digest(whole_.at(targets[i])));
    EXPECT_EQ(read(stopCopy(0) + "/" + staged), whole_.at(targets[i]));
  }
  EXPECT_EQ(ls[4], "remove user-k0.json");
  EXPECT_EQ(journal_, resummed(joined({ls.begin(), ls.begin() + 5})));
}

// Wherever the save stopped, its journal (and the same one as the build
// before wrote it) finishes it whole; a finished journal is gone.
TEST_F(Journals, AJournalAsASaveWroteItIsFinishedWherever) {
  for (std::size_t i = 0; i < kStopCount; ++i) {
    SCOPED_TRACE(kStops[i].name);
    const std::string own = read(stopCopy(i) + "/.save-journal");
    for (const std::string& journal : {own, unchecked(own)}) {
      const Opened o = openWith(i, journal);
      EXPECT_EQ(o.outcome, Outcome::Whole) << o.message;
      EXPECT_FALSE(exists(dir_ + "/.save-journal"));
    }
  }
}

// Damage that leaves the journal well formed, by hand or by a bad disk:
// none of it is carried out.
TEST_F(Journals, ADamagedJournalKeepsTheLabShutAndChangesNothing) {
  enum Form { Checked, Resummed, Unchecked };
  const std::string notSaves = "is not what a save wrote";
  const std::string cannotTell = "has no checksum (an earlier vornel wrote it) and cannot be told from a damaged one";
  // The staged name of a line of the journal of the save stopped at stop.
  auto stagedOf = [&](std::size_t stop, std::size_t line) {
    const std::string l = lines(read(stopCopy(stop) + "/.save-journal"))[line - 1];
    return l.substr(0, l.find(' '));
  };
  const std::string aliceLine = lines(journal_)[1];
  // Edits of the journal's lines; a checksum made anew covers all but it.
  using Edit = std::function<void(std::vector<std::string>&)>;
  auto insert = [](std::size_t line, std::string text) {
    return [line, text](std::vector<std::string>& l) { l.insert(l.begin() + line - 1, text); };
  };
  auto cutName = [](std::size_t line, int bytes) {
    return [line, bytes](std::vector<std::string>& l) { l[line - 1].erase(l[line - 1].find(' ') - bytes, bytes); };
  };
  auto growName = [](std::size_t line) {
    return [line](std::vector<std::string>& l) { l[line - 1].insert(l[line - 1].find(' '), "0"); };
  };
  auto drop = [](std::size_t line) { return [line](std::vector<std::string>& l) { l.erase(l.begin() + line - 1); }; };
  auto cut = [](const std::string& name) { return name.substr(0, name.size() - 3); };
  struct Case {
    std::string name;
    std::size_t stop;
    Form form;
    Edit edit;
    Files put;  // in the lab besides
    std::string what, reason;
  };
  const std::string baseNamed = "line 6 removes user-base.json, which the index it puts in place names";
  const Case cases[] = {
      {"a named account removed", 3, Checked, insert(6, "remove user-base.json"), {}, notSaves,
       "its checksum does not match its lines"},
      {"a named account removed, checksum made anew", 3, Resummed, insert(6, "remove user-base.json"), {}, notSaves,
       baseNamed},
      {"a named account removed, no checksum", 3, Unchecked, insert(6, "remove user-base.json"), {}, notSaves,
       baseNamed},
      {"a named account removed before the index's rename", 0, Unchecked, insert(6, "remove user-base.json"), {},
       notSaves, baseNamed},
      {"a staged name with bytes lost", 1, Resummed, cutName(3, 3), {}, notSaves,
       "line 3: " + cut(stagedOf(1, 3)) + " is gone, and so is user-k1.json"},
      {"a staged name with bytes lost, no checksum", 1, Unchecked, cutName(3, 3), {}, notSaves,
       "line 3: " + cut(stagedOf(1, 3)) + " is gone, and so is user-k1.json"},
      {"a staged name with bytes lost while an earlier one waits", 0, Unchecked, cutName(3, 3), {}, notSaves,
       "line 3: " + cut(stagedOf(0, 3)) + " is gone, but the staged file of line 2 is not"},
      {"a byte added to the index's staged name", 2, Resummed, growName(4), {}, notSaves,
       "line 4: " + stagedOf(2, 4) + "0 is gone, but inventory.json does not hold what was staged"},
      {"a byte added to the index's staged name, no checksum", 2, Unchecked, growName(4), {}, notSaves,
       "line 3 renames user-k1.json, which the index it puts in place does not name"},
      {"steps swapped", 0, Unchecked, [](auto& l) { std::swap(l[1], l[2]); }, {}, notSaves,
       "line 3 names a staged file that was not made after that of line 2"},
      {"a removal before a rename", 0, Resummed, [](auto& l) { std::swap(l[3], l[4]); }, {}, notSaves,
       "line 5 is out of a save's order"},
      {"a removal lost before the index's rename", 0, Unchecked, drop(5), {}, notSaves,
       "user-k0.json leaves the index, but no line removes it"},
      {"an unnamed account file while the index in place cannot be read", 0, Unchecked, {},
       {{"inventory.json", "{"}, {"user-zed.json", "{}"}}, cannotTell,
       "user-zed.json is not named by the index it puts in place, and no line removes it"},
      {"a removal with no index", 3, Unchecked, drop(4), {}, notSaves,
       "line 4 removes user-k0.json, but no new index is put in place"},
      {"a line twice", 0, Resummed, insert(3, aliceLine), {}, notSaves,
       "line 3 names user-alice.json a second time"},
      {"no end", 0, Checked, drop(6), {}, notSaves, "its last line is not its checksum"},
      {"no end, no checksum", 0, Unchecked, drop(6), {}, notSaves, "its last line is not \"end\""},
      {"a step of another program", 0, Unchecked, insert(2, ".notes.txt.tmp-1-2-3 notes.txt"), {}, notSaves,
       "line 2 is not one a save writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> own = lines(read(stopCopy(c.stop) + "/.save-journal"));
    if (c.form == Unchecked) own = lines(unchecked(joined(own)));
    if (c.form == Resummed) own.pop_back();
    if (c.edit) c.edit(own);
    const std::string journal = c.form == Resummed ? resummed(joined(own)) : joined(own);
    const Opened o = openWith(c.stop, journal, c.put);
    EXPECT_EQ(o.outcome, Outcome::Refused);
    EXPECT_EQ(o.message, refusal(c.what, c.reason));
    EXPECT_EQ(o.lost, 0u);
  }
}

// The digests tell a staged file changed after the journal was written, and
// a journal carried out already (left by a removal that failed) from the
// saves made since.
TEST_F(Journals, DigestsTellFilesChangedSinceTheSave) {
  const std::vector<std::string> ls = lines(journal_);
  const std::string alice = ls[1].substr(0, ls[1].find(' '));
  Opened o = openWith(0, journal_, {{alice, read(stopCopy(0) + "/" + alice) + " "}});
  EXPECT_EQ(o.outcome, Outcome::Refused);
  EXPECT_EQ(o.message, refusal("is not what a save wrote", "line 2: " + alice + " is not what was staged"));

  const std::vector<std::string> done = lines(read(stopCopy(4) + "/.save-journal"));
  const std::string aliceDone = done[1].substr(0, done[1].find(' '));
  o = openWith(4, joined(done), {{"user-alice.json", read(stopCopy(4) + "/user-alice.json") + " "}});
  EXPECT_EQ(o.outcome, Outcome::Refused);
  EXPECT_EQ(o.message,
            refusal("is not what a save wrote",
                    "line 2: " + aliceDone + " is gone, but user-alice.json does not hold what was staged"));
}

// An account file that no index named before the save (an earlier build
// leaves one when a removal fails) stays beside a journal wherever the save
// stopped, with digests or without, and the opening names it as ever.
// Without digests and once the new index is in place, a wiped account's
// file whose removal line was lost looks the same and stays alike.
TEST_F(Journals, AnAccountFileUnnamedBeforeTheSaveStaysBesideAnyJournal) {
  const std::vector<std::string> zedWarned = {"account file user-zed.json is not named in the index"};
  for (std::size_t i = 0; i < kStopCount; ++i) {
    SCOPED_TRACE(kStops[i].name);
    const std::string own = read(stopCopy(i) + "/.save-journal");
    for (const std::string& journal : {own, unchecked(own)}) {
      const Opened o = openWith(i, journal, {{"user-zed.json", "{}"}});
      EXPECT_EQ(o.outcome, Outcome::Whole) << o.message;
      EXPECT_EQ(o.warnings, zedWarned);
    }
  }
  std::vector<std::string> lost = lines(unchecked(read(stopCopy(3) + "/.save-journal")));
  ASSERT_EQ(lost[4], "remove user-k0.json");
  lost.erase(lost.begin() + 4);
  EXPECT_EQ(openWith(3, joined(lost)).outcome, Outcome::WipedFileLeft);

  // A save that leaves the index as it was: its index is the old one.
  const std::string zed = dir_ + "/user-zed.json";
  auto storageOnly = [&](const testing::StepFault* stop) {
    copyLab(path("before"), dir_);
    write(zed, "{}");
    auto env = LoadEnv(dir_);
    ASSERT_TRUE(env);
    for (const char* name : {"alice", "base"}) {
      auto user = (*env)->Inventory().FindUser(name);
      ASSERT_TRUE(user && *user);
      NewContextDriver(*user, common::NewLogicIDv0(true, false, false, false, 0, addressOf(9)))
          ->SetStorageEntry(support::Bytes(kStorageKeyBytes, 7), support::Bytes{4});
    }
    std::optional<testing::CommitFault> fault;
    if (stop) fault.emplace(std::vector{*stop});
    EXPECT_EQ((*env)->Close("").has_value(), stop == nullptr);
  };
  storageOnly(nullptr);
  const Files whole = files(dir_);
  for (const testing::StepFault& stop : {kStops[0].fault, kStops[1].fault, kStops[4].fault}) {
    storageOnly(&stop);
    const std::vector<std::string> journal = lines(read(dir_ + "/.save-journal"));
    ASSERT_EQ(journal.size(), 4u);
    write(dir_ + "/.save-journal", unchecked(joined(journal)));
    auto env = LoadEnv(dir_);
    ASSERT_TRUE(env) << env.error().Message();
    EXPECT_EQ((*env)->Warnings(), zedWarned);
    EXPECT_EQ(files(dir_), whole);
  }
}

// Random damage of the journal of a real save, wherever the save stopped:
// as it lies on disk, with its checksum made anew (so that the steps' own
// checks are all that stands), and as the build before wrote it. No named
// account's file is lost and no file beside the lab touched; the lab opens
// on the whole save or stays shut, changed in nothing.
TEST_F(Journals, RandomDamageIsNeverCarriedOut) {
  std::mt19937 rng(99);
  auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const std::string bytes = "0123456789abcdefx-. \n";
  const char* named[] = {"user-base.json", "user-alice.json", "user-k1.json"};
  auto mutate = [&](std::string text) {
    std::vector<std::string> ls = lines(text);
    switch (pick(9)) {
      case 0: text.erase(pick(text.size()), 1 + pick(6)); break;
      case 1: text.insert(pick(text.size() + 1), 1, bytes[pick(bytes.size())]); break;
      case 2: text[pick(text.size())] = bytes[pick(bytes.size())]; break;
      case 3: ls.erase(ls.begin() + pick(ls.size())); return joined(ls);
      case 4: {
        const std::size_t i = pick(ls.size());
        ls.insert(ls.begin() + pick(ls.size() + 1), ls[i]);
        return joined(ls);
      }
      case 5: std::swap(ls[pick(ls.size())], ls[pick(ls.size())]); return joined(ls);
      case 6: text.resize(pick(text.size())); break;
      case 7:
        ls.insert(ls.begin() + 1 + pick(ls.size()), std::string("remove ") + named[pick(std::size(named))]);
        return joined(ls);
      case 8: {
        // A digit of a staged name.
        std::vector<std::size_t> digits;
        for (std::size_t at = text.find(".tmp-"); at != std::string::npos; at = text.find(".tmp-", at + 1)) {
          for (std::size_t i = at + 5; i < text.size() && text[i] != ' '; ++i) digits.push_back(i);
        }
        text[digits[pick(digits.size())]] = "0123456789"[pick(10)];
        break;
      }
    }
    return text;
  };
  // A checksum made anew stands for a hand edit: once the old index is gone
  // it can drop a removal unseen, which leaves the wiped file beside the
  // lab's, named at every opening. So can damage of a journal without one.
  enum Form { OnDisk, Resummed, Unchecked };
  const char* groups[] = {"as on disk", "with its checksum made anew", "as the build before wrote it"};
  const Files outside = {{"inventory.json", read(path("inventory.json"))},
                         {"user-base.json", read(path("user-base.json"))}};
  for (std::size_t g = OnDisk; g <= Unchecked; ++g) {
    SCOPED_TRACE(groups[g]);
    std::size_t whole = 0, refused = 0, left = 0, lost = 0;
    constexpr int kMutations = 400;
    for (int n = 0; n < kMutations; ++n) {
      const std::size_t stop = pick(kStopCount);
      std::string own = read(stopCopy(stop) + "/.save-journal");
      if (g == Unchecked) own = unchecked(own);
      // The checksum made anew covers the damage of every line but itself.
      const std::string body = g == Resummed ? own.substr(0, own.rfind("end ")) : own;
      std::string damaged = mutate(body);
      while (damaged == body) damaged = mutate(body);
      const std::string journal = g == Resummed ? resummed(damaged) : damaged;
      const Opened o = openWith(stop, journal);
      whole += o.outcome == Outcome::Whole;
      refused += o.outcome == Outcome::Refused;
      left += o.outcome == Outcome::WipedFileLeft;
      lost += o.lost;
      const bool allowed = o.outcome == Outcome::Whole || o.outcome == Outcome::Refused ||
                           (g != OnDisk && o.outcome == Outcome::WipedFileLeft);
      EXPECT_TRUE(allowed) << kStops[stop].name << "\n" << journal << o.message;
      EXPECT_EQ(o.lost, 0u) << journal;
    }
    std::printf("journal %s: %d mutations, %zu finished whole, %zu refused, %zu finished but for a wiped file, "
                "%zu named files lost\n",
                groups[g], kMutations, whole, refused, left, lost);
  }
  for (const auto& [name, text] : outside) EXPECT_EQ(read(path(name)), text) << name;
  EXPECT_EQ(list(root_), (std::vector<std::string>{"before", "inventory.json", "lab", "stop0", "stop1", "stop2",
                                                   "stop3", "stop4", "user-base.json"}));
}

}  // namespace
}  // namespace vornel::core
