#pragma once
// The table of help topics that help TOPIC prints.
#include <span>
#include <string_view>

namespace vornel::cmds {

struct HelpTopic {
  std::string_view topic;  // "" for help alone
  std::string_view text;   // with colour markup, before trimming
};

// Every topic, in a fixed order.
std::span<const HelpTopic> HelpTopics();

}  // namespace vornel::cmds
