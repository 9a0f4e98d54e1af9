#pragma once
// Running and inspecting method-table entries in tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volm/values/method.h"
#include "volm/values/registerset.h"

namespace volm::values::testing {

// One expected entry: code, name, cost, the type texts of the inputs after
// "self" ("other"), and of the one output "result".
struct Entry {
  std::uint8_t code;
  std::string name;
  std::uint64_t cost;
  std::vector<std::string> args;
  std::string result;
};

// The table holds exactly these entries, each with the owner type and the
// "self" / "other" / "result" fields.
inline void ExpectLayout(const MethodTable& table, const std::string& owner, const std::vector<Entry>& want) {
  std::vector<bool> seen(256, false);
  for (const Entry& e : want) {
    seen[e.code] = true;
    const ValueMethod* m = table[e.code];
    ASSERT_NE(m, nullptr) << owner << " code " << int(e.code);
    EXPECT_EQ(m->name, e.name) << owner;
    EXPECT_EQ(static_cast<int>(m->code), e.code) << e.name;
    EXPECT_EQ(m->cost, e.cost) << e.name;
    const datatypes::CallFields fields = table.Fields(*m);
    ASSERT_EQ(fields.Inputs.Size(), e.args.size() + 1) << e.name;
    EXPECT_EQ(fields.Inputs.Get(0)->Name, "self") << e.name;
    EXPECT_EQ(fields.Inputs.Get(0)->Type->String(), owner) << e.name;
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      const auto* f = fields.Inputs.Get(static_cast<std::uint8_t>(i + 1));
      EXPECT_EQ(f->Name, "other") << e.name;
      EXPECT_EQ(f->Type->String(), e.args[i]) << e.name;
    }
    ASSERT_EQ(fields.Outputs.Size(), 1u) << e.name;
    EXPECT_EQ(fields.Outputs.Get(0)->Name, "result") << e.name;
    EXPECT_EQ(fields.Outputs.Get(0)->Type->String(), e.result) << e.name;
  }
  for (int code = 0; code < 256; ++code) {
    if (!seen[code]) {
      EXPECT_EQ(table[static_cast<std::uint8_t>(code)], nullptr) << owner << " code " << code;
    }
  }
  EXPECT_EQ(table.Count(), want.size()) << owner;
  EXPECT_EQ(table.Owner()->String(), owner);
}

// Runs the entry at code on self and the arguments and gives the one result.
// Checks the runner's contract on the way: the input set is left as it was,
// and a result is only at slot 0, of the declared output type.
inline exception::Expected<Register> Call(const MethodTable& table, std::uint8_t code,
                                          const std::vector<Register>& inputs) {
  const ValueMethod* m = table[code];
  if (m == nullptr) {
    ADD_FAILURE() << "no entry at " << int(code);
    return Register();
  }
  RegisterSet in;
  std::uint8_t slot = 0;
  for (const Register& r : inputs) in.Set(slot++, r);
  auto out = m->runner(in);
  EXPECT_EQ(in.Size(), inputs.size()) << m->name << " changed its inputs";
  if (!out) return std::unexpected(out.error());
  EXPECT_EQ(out->Size(), 1u) << m->name;
  const Register& result = out->Get(0);
  EXPECT_EQ(result.Type()->String(), table.Fields(*m).Outputs.Get(0)->Type->String()) << m->name;
  return result;
}

// The exception an entry raises: its class and text, with an empty trace
// and no revert flag.
inline void ExpectRaises(const exception::Expected<Register>& r, const std::string& cls, const std::string& text) {
  ASSERT_FALSE(r.has_value()) << "expected " << text;
  EXPECT_EQ(r.error().Class(), cls);
  EXPECT_EQ(r.error().Error(), text);
  EXPECT_TRUE(r.error().Trace().empty());
  EXPECT_FALSE(r.error().Revert());
}

}  // namespace volm::values::testing
