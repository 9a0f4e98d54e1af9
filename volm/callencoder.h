#pragma once
// The call encoder of one callsite: named host values to the call data an
// engine's Call reads (a ZUNA document of the inputs by name), and the
// output document of a call result back to named host values.
#include "engineio/engine.h"
#include "volm/datatypes/fields.h"

namespace volm {

class CallEncoder final : public engineio::CallEncoder {
 public:
  CallEncoder(datatypes::TypeFields inputs, datatypes::TypeFields outputs)
      : Inputs(std::move(inputs)), Outputs(std::move(outputs)) {}

  datatypes::TypeFields Inputs;
  datatypes::TypeFields Outputs;

  // Every input field, in slot order, must be in the map ("missing input
  // data for 'a'") with a value that encodes and decodes as the field's type
  // ("invalid input data for 'a': <cause>"), its u256 and i256 numbers inside
  // their type's range ("... data does not decode to a u256"). Names that
  // are no input are ignored.
  support::Result<support::Bytes> EncodeInputs(const support::HostObject& inputs,
                                               const engineio::ReferenceProvider* refs) const override;
  // No data gives no values. Otherwise the data must be a document ("could
  // not decode outputs into zuna document: <cause>") holding every output
  // ("missing output data for 'a'") as its type ("invalid output data for
  // 'a': <cause>"). Entries that are no output are ignored.
  support::Result<support::HostObject> DecodeOutputs(std::span<const std::uint8_t> data) const override;
};

}  // namespace volm
