#pragma once
// Helpers of the byte-string, text and address tests: hex input, ZUNA
// decoding through a value's hook, and the layout of a method table whose
// entries name their fields.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/format.h"
#include "volm/values/method.h"
#include "volm/values/register.h"
#include "zuna/decoder.h"

namespace volm::values::testing {

inline support::Bytes Hex(std::string_view hex) { return support::HexDecode(hex).value(); }

// A fresh T filled by its Dezunarize hook from the hex of a ZUNA encoding.
template <class T>
support::Result<Ref<T>> Decode(std::string_view hex) {
  auto d = zuna::NewDezunarizer(Hex(hex));
  if (!d) return std::unexpected(d.error());
  auto v = MakeRef<T>();
  if (auto st = v->Dezunarize(*d); !st) return std::unexpected(st.error());
  return v;
}

// One entry: code, name, cost, the further inputs and the one output, each
// as {field name, type text}.
struct Row {
  std::uint8_t code;
  std::string name;
  std::uint64_t cost;
  std::vector<std::pair<std::string, std::string>> inputs;
  std::pair<std::string, std::string> output;
};

// The table holds exactly these entries, owned by `owner`, with "self" of
// the owner type at input slot 0.
inline void ExpectNamedLayout(const MethodTable& table, const std::string& owner, const std::vector<Row>& rows) {
  EXPECT_EQ(table.Count(), rows.size()) << owner;
  EXPECT_EQ(table.Owner()->String(), owner);
  for (const Row& r : rows) {
    const ValueMethod* m = table[r.code];
    ASSERT_NE(m, nullptr) << owner << " " << r.name;
    EXPECT_EQ(m->name, r.name);
    EXPECT_EQ(static_cast<int>(m->code), r.code) << r.name;
    EXPECT_EQ(m->cost, r.cost) << r.name;
    const datatypes::CallFields fields = table.Fields(*m);
    ASSERT_EQ(fields.Inputs.Size(), r.inputs.size() + 1) << r.name;
    EXPECT_EQ(fields.Inputs.Get(0)->Name, "self") << r.name;
    EXPECT_EQ(fields.Inputs.Get(0)->Type->String(), owner) << r.name;
    for (std::size_t i = 0; i < r.inputs.size(); ++i) {
      const auto* f = fields.Inputs.Get(static_cast<std::uint8_t>(i + 1));
      EXPECT_EQ(f->Name, r.inputs[i].first) << r.name;
      EXPECT_EQ(f->Type->String(), r.inputs[i].second) << r.name;
    }
    ASSERT_EQ(fields.Outputs.Size(), 1u) << r.name;
    EXPECT_EQ(fields.Outputs.Get(0)->Name, r.output.first) << r.name;
    EXPECT_EQ(fields.Outputs.Get(0)->Type->String(), r.output.second) << r.name;
  }
}

}  // namespace volm::values::testing
