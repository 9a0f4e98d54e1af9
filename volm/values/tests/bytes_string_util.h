#pragma once
// Helpers of the byte-string, text and address tests: hex input, ZUNA
// decoding through a value's hook, and calling a method-table entry the way
// the engine does.
#include <gtest/gtest.h>

#include <string_view>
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

// Runs entry `code` of self's table with self at slot 0 and the arguments
// after it, and answers output slot 0. Checks that the entry exists, takes
// as many inputs as given, leaves its inputs alone and answers the declared
// output type.
inline Expected<Register> Call(const Register& self, std::uint8_t code, std::vector<Register> args = {}) {
  const MethodTable* table = self.Methods();
  const ValueMethod* m = table ? (*table)[code] : nullptr;
  if (m == nullptr) {
    ADD_FAILURE() << "no method " << int{code} << " for " << self.Type()->String();
    return Register();
  }
  EXPECT_EQ(m->Inputs->Size(), args.size() + 1) << m->Name;
  RegisterSet in;
  in.Set(0, self);
  for (std::size_t i = 0; i < args.size(); ++i) in.Set(static_cast<std::uint8_t>(i + 1), args[i]);
  std::vector<support::Bytes> before;
  in.ForEach([&](std::uint8_t, const Register& r) { before.push_back(r.Data()); });

  auto out = m->Runner(in);

  std::size_t k = 0;
  in.ForEach([&](std::uint8_t id, const Register& r) {
    EXPECT_EQ(r.Data(), before[k++]) << m->Name << " changed input " << int{id};
  });
  if (!out) return std::unexpected(out.error());
  const Register& r = out->Get(0);
  EXPECT_TRUE(datatypes::Equal(r.Type(), m->Outputs->Get(0)->Type))
      << m->Name << " answered " << r.Type()->String();
  return r;
}

}  // namespace volm::values::testing
