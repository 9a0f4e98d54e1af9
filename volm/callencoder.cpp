#include "volm/callencoder.h"

#include "engineio/values.h"
#include "volm/values/budget.h"
#include "volm/values/decode.h"
#include "volm/values/int256.h"
#include "zuna/document.h"

namespace volm {

support::Result<support::Bytes> CallEncoder::EncodeInputs(const support::HostObject& inputs,
                                                          const engineio::ReferenceProvider* refs) const {
  zuna::Document document;
  // A number is checked against its type's range: wrapped, -1 would pass
  // for the largest u256.
  const values::ExactIntegers exact;
  for (const datatypes::TypeField* field : Inputs.Iter()) {
    const auto it = inputs.find(field->Name);
    if (it == inputs.end()) return support::Failf("missing input data for '{}'", field->Name);
    auto encoded = engineio::EncodeValues(it->second, refs);
    if (!encoded) return support::Fail(encoded.error().Wrap(fmt::format("invalid input data for '{}'", field->Name)));
    // Only a check: the document keeps the bytes as encoded.
    if (auto value = values::NewRegister(field->Type, std::span<const std::uint8_t>(*encoded)); !value) {
      return support::Fail(value.error().Wrap(fmt::format("invalid input data for '{}'", field->Name)));
    }
    document.SetRaw(field->Name, zuna::Raw(std::span<const std::uint8_t>(*encoded)));
  }
  return document.Bytes();
}

support::Result<support::HostObject> CallEncoder::DecodeOutputs(std::span<const std::uint8_t> data) const {
  support::HostObject out;
  if (data.empty()) return out;
  zuna::Document document;
  if (auto st = zuna::Dezunarize(document, data); !st) {
    return support::Fail(st.error().Wrap("could not decode outputs into zuna document"));
  }
  for (const datatypes::TypeField* field : Outputs.Iter()) {
    const zuna::Raw raw = document.GetRaw(field->Name);
    if (raw.IsAbsent()) return support::Failf("missing output data for '{}'", field->Name);
    auto value = values::NewRegister(field->Type, raw.Span());
    if (!value) return support::Fail(value.error().Wrap(fmt::format("invalid output data for '{}'", field->Name)));
    // A few bytes of nulls can stand for a huge nested zero array: its host
    // form is refused rather than built past a call's memory limit.
    if (values::NormSize(*value, values::kCallMemoryLimit) > values::kCallMemoryLimit) {
      return support::Failf("output '{}' too large to decode: memory limit exceeded", field->Name);
    }
    out.emplace(field->Name, value->Norm());
  }
  return out;
}

}  // namespace volm
