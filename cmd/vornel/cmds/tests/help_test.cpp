#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "cmd/vornel/cmds/help.h"
#include "cmd/vornel/cmds/tests/lab.h"

namespace vornel::cmds {
namespace {

using testing::green;

class Help : public testing::Lab {
 protected:
  // The ">>> command" lines of a topic's examples, each with the reply
  // printed below it.
  static std::vector<std::pair<std::string, std::string>> examples(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = text.find("\n>>> ");
    while (at != std::string_view::npos) {
      const std::size_t line = at + 5;
      const std::size_t eol = text.find('\n', line);
      const std::size_t next = text.find("\n>>> ", eol);
      std::string reply(text.substr(eol + 1, (next == std::string_view::npos ? text.size() : next) - eol - 1));
      if (reply.ends_with('\n')) reply.pop_back();
      out.emplace_back(std::string(text.substr(line, eol - line)), reply);
      at = next;
    }
    return out;
  }
  static std::string_view topic(std::string_view name) {
    for (const HelpTopic& t : HelpTopics()) {
      if (t.topic == name) return t.text;
    }
    ADD_FAILURE() << "no topic " << name;
    return "";
  }
};

TEST_F(Help, TopicsAndMisses) {
  const std::string all = run("help");
  EXPECT_TRUE(all.starts_with("The " + green("help") + " command")) << all;
  EXPECT_TRUE(all.ends_with("perform deploy or invoke logic calls")) << all;
  EXPECT_EQ(all.find("@>"), std::string::npos);
  // A keyword is a topic like any other word.
  EXPECT_TRUE(run("help register").starts_with("The " + green("register") + " command")) << run("help register");
  EXPECT_EQ(run("help engines"),
            "The " + green("engines") + " command can be used to list all supported engines and their versions");
  EXPECT_EQ(run("help inventory"), "");
  EXPECT_EQ(run("help help"), "no help found for 'help'");
  EXPECT_EQ(run("help Exit"), "no help found for 'Exit'");
}

TEST_F(Help, EveryBracketedGreenWordIsATopic) {
  std::set<std::string_view> names;
  for (const HelpTopic& t : HelpTopics()) EXPECT_TRUE(names.insert(t.topic).second) << "twice: " << t.topic;
  EXPECT_EQ(names.size(), 23u);
  const std::regex link(R"(\[@>([^<]*)<@\])");
  std::size_t links = 0;
  for (const HelpTopic& t : HelpTopics()) {
    const std::string text(t.text);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it, ++links) {
      EXPECT_TRUE(names.contains((*it)[1].str())) << "topic '" << t.topic << "' links to " << (*it)[1];
    }
  }
  EXPECT_GT(links, 40u);
}

// The examples that need no logic are replayed in a session and must print
// what the commands really print.
TEST_F(Help, ExamplesShowTheRealReplies) {
  run("set designated.receiver bob");
  for (std::string_view name : {"set", "get", "wipe", "config", "designated", "callencode", "errdecode", "slothash"}) {
    const auto lines = examples(topic(name));
    EXPECT_FALSE(lines.empty()) << name;
    for (const auto& [line, reply] : lines) {
      // A reply's own final line feed shows as the end of its example.
      std::string out = run(line);
      if (out.ends_with('\n')) out.pop_back();
      EXPECT_EQ(out, reply) << name << ": " << line;
    }
  }
}

// invoke and deploy first show one call twice: with arguments and with the
// calldata that callencode makes of them.
TEST_F(Help, RawCalldataExamplesAreTheEncodedArguments) {
  for (std::string_view name : {"invoke", "deploy"}) {
    std::vector<std::string> calls;
    for (const auto& [line, reply] : examples(topic(name))) {
      if (line.starts_with("set ")) {
        run(line);
        continue;
      }
      if (!line.starts_with(std::string(name) + " ")) continue;
      const std::size_t open = line.find('(');
      calls.push_back(line.substr(open + 1, line.size() - open - 2));
    }
    ASSERT_GE(calls.size(), 2u) << name;
    EXPECT_EQ(run("callencode {" + calls[0] + "}"), calls[1]) << name;
  }
}

// invoke then shows a failed call: errdecode decodes its error data as
// shown, and calldecode reads back the outputs of the first call.
TEST_F(Help, InvokeExamplesDecodeErrorAndOutputData) {
  std::string errorData;
  std::size_t decoded = 0;
  for (const auto& [line, reply] : examples(topic("invoke"))) {
    if (const std::size_t at = reply.find("Error Data: "); at != std::string::npos) {
      errorData = reply.substr(at + 12);
    }
    if (line.starts_with("errdecode ")) {
      EXPECT_EQ(line, "errdecode " + errorData + " from VOLM");
      std::string out = run(line);
      if (out.ends_with('\n')) out.pop_back();
      EXPECT_EQ(out, reply);
      ++decoded;
    }
    if (line.starts_with("calldecode ")) {
      const std::string data = line.substr(11, line.find(' ', 11) - 11);
      EXPECT_EQ(run("callencode {" + reply.substr(reply.find("||| ") + 4) + "}"), data);
      ++decoded;
    }
  }
  EXPECT_FALSE(errorData.empty());
  EXPECT_EQ(decoded, 2u);
}

TEST_F(Help, ManifestTopicNamesADocumentOfTheRepository) {
  const std::string_view text = topic("manifest");
  constexpr std::string_view kLabel = "Logic Manifest Spec: ";
  const std::size_t at = text.find(kLabel);
  ASSERT_NE(at, std::string_view::npos) << text;
  const std::size_t start = at + kLabel.size();
  const std::string path(text.substr(start, text.find(' ', start) - start));
  const auto root = (std::filesystem::path(TEST_DATA_DIR) / "../../../../..").lexically_normal();
  EXPECT_TRUE(std::filesystem::is_regular_file(root / path)) << path;
}

}  // namespace
}  // namespace vornel::cmds
