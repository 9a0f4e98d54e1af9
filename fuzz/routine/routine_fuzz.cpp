// Decodes arbitrary bytes as a stored routine (the element data a logic file
// carries) and runs it with RunInstructions under a small fuel cap and a
// call's memory budget, on an engine that offers a few constants and
// typedefs, the routine itself as routine 0, and zero values for its
// declared inputs. The outputs are then encoded and put in host form where
// the engine and the lab would. A run must end in outputs or an exception;
// anything else (a crash, a sanitizer report, libFuzzer's memory or time
// limit) is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "volm/datatypes/parse.h"
#include "volm/runtime/interpreter.h"
#include "volm/runtime/routine.h"
#include "volm/runtime/testing/stub_engine.h"
#include "volm/values/budget.h"
#include "volm/values/decode.h"

namespace {

using volm::datatypes::PrimitiveCode;

constexpr std::uint64_t kFuel = 10'000;

void offerElements(volm::runtime::testing::StubEngine& engine) {
  // Constants at 0 to 4 and typedefs at 5 to 9, where fixture routines look.
  const volm::runtime::Constant constants[] = {
      {PrimitiveCode::U64, {0x03, 0x05}},
      {PrimitiveCode::String, {0x06, 'a', 'b'}},
      {PrimitiveCode::Bytes, {0x06, 0x00, 0xff}},
      {PrimitiveCode::I64, {0x04, 0x01}},
      {PrimitiveCode::U64, {0x03, 0x2a}},
  };
  for (std::uint64_t i = 0; i < std::size(constants); ++i) engine.constants[i] = constants[i];
  const std::string_view types[] = {"[]u64", "[4]string", "map[string]u64", "[1048576][1048576]u64", "[]bytes"};
  for (std::uint64_t i = 0; i < std::size(types); ++i) {
    if (auto t = volm::datatypes::Parse(types[i], nullptr)) engine.typedefs[5 + i] = *t;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto routine = volm::runtime::DecodeRoutine(std::span<const std::uint8_t>(data, size));
  if (!routine) return 0;
  volm::values::MemoryBudget memory;
  volm::runtime::testing::StubEngine engine(kFuel);
  offerElements(engine);
  engine.routines.emplace(0, *routine);
  volm::values::RegisterSet inputs;
  if (auto st = volm::values::Validate(inputs, routine->fields.Inputs, true); !st) return 0;
  auto outputs = volm::runtime::RunInstructions(engine, routine->instructs, inputs);
  if (!outputs) return 0;
  if (auto st = volm::values::Validate(*outputs, routine->fields.Outputs, true); !st) return 0;
  for (std::size_t slot = 0; slot < routine->fields.Outputs.Size(); ++slot) {
    const auto& value = outputs->Get(static_cast<std::uint8_t>(slot));
    if (volm::values::ReserveData(value)) (void)value.Data();
    if (volm::values::NormSize(value, volm::values::kCallMemoryLimit) <= volm::values::kCallMemoryLimit) {
      (void)value.Norm();
    }
  }
  return 0;
}
