/*
 * Runs compiled routines and class methods inside a call frame and turns both to and from their
 * ZUNA form. The two forms share their leading elements, so one set of helpers writes or reads the
 * input and output tables, and each class adds its own tail. Elements carry no names: a reader
 * must take them in the order in which the matching Zunarize wrote them, so a change to one side
 * needs the same change to the other.
 */
#include "volm/runtime/routine.h"

#include "volm/datatypes/codec.h"
#include "volm/runtime/execute.h"
#include "volm/runtime/interpreter.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"
#include "zuna/wire.h"

namespace volm::runtime {

Expected<RegisterSet> Routine::Execute(InterpreterEngine& engine, const RegisterSet& inputs) const {
  // Nothing is checked against the field tables here: that belongs to the caller, as StubEngine's
  // Run does before and after Execute.
  return WithFrame(engine, *this, [&] { return RunInstructions(engine, instructs, inputs); });
}

std::string_view RoutineMethod::FrameScope() const {
  // The flag tells "never made" from "made for a null type". Without it a null datatype would
  // equal the initial null scopeOf_ and the answer would be an empty text instead of "null".
  if (!scoped_ || scopeOf_ != datatype) [[unlikely]] {
    scope_ = datatype ? datatype->String() : std::string("null");
    scopeOf_ = datatype;
    scoped_ = true;
  }
  // The view points into scope_, so one obtained earlier must not be used once a replaced datatype
  // has made the text anew.
  return scope_;
}

Expected<RegisterSet> RoutineMethod::Execute(InterpreterEngine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, *this, [&] { return RunInstructions(engine, instructs, inputs); });
}

namespace {

support::Status writeFields(const datatypes::CallFields& f, zuna::Zunarizer& z) {
  zuna::Zunarizer pair;
  if (auto st = pair.Zunarize(f.Inputs); !st) return st;
  if (auto st = pair.Zunarize(f.Outputs); !st) return st;
  // Packing the pair makes both tables a single element of z, which keeps the name second, where
  // readHead looks for it.
  z.ZunarizePacked(pair);
  return {};
}

support::Status readFields(zuna::Dezunarizer& d, datatypes::CallFields& f) {
  auto pair = d.DezunarizePacked();
  if (!pair) {
    // A null pair leaves both tables as they were and is no error.
    if (pair.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pair.error()));
  }
  if (!pair->Done()) {
    if (auto st = pair->Dezunarize(f.Inputs); !st) return st;
  }
  if (!pair->Done()) {
    if (auto st = pair->Dezunarize(f.Outputs); !st) return st;
  }
  return {};
}

// Reads the fields common to both forms up to and including the point.
support::Status readHead(zuna::Dezunarizer& d, datatypes::CallFields& fields, std::string& name,
                         std::uint64_t& point) {
  // A pack may end after any element, and what is missing keeps its value. One holding just the
  // tables and a name leaves point at 0 in a new routine; the caller then finds the pack done and
  // stops too.
  if (d.Done()) return {};
  if (auto st = readFields(d, fields); !st) return st;
  if (d.Done()) return {};
  auto n = d.DezunarizeString();
  if (!n) return std::unexpected(std::move(n.error()));
  name = std::move(*n);
  if (d.Done()) return {};
  auto p = d.DezunarizeUint();
  if (!p) return std::unexpected(std::move(p.error()));
  point = *p;
  return {};
}

template <class T>
support::Result<support::Bytes> encode(const T& v) {
  zuna::Zunarizer z;
  if (auto st = z.Zunarize(v); !st) return std::unexpected(std::move(st.error()));
  return z.Bytes();
}

template <class T>
support::Result<T> decode(std::span<const std::uint8_t> data) {
  // Starts from the members' defaults, which elements absent from the data keep. On an error the
  // partly filled object is dropped.
  T v;
  if (auto st = zuna::Dezunarize(v, data); !st) return std::unexpected(std::move(st.error()));
  return v;
}

}  // namespace

support::Status Routine::Zunarize(zuna::Zunarizer& z) const {
  if (auto st = writeFields(fields, z); !st) return st;
  z.ZunarizeString(name);
  z.ZunarizeUint(point);
  z.ZunarizeBool(endpoint);
  return instructs.Zunarize(z);
}

// Fills the members as it reads, so after a failure those read before it keep their new values.
support::Status Routine::Dezunarize(zuna::Dezunarizer& d) {
  auto pack = d.DezunarizePacked();
  if (!pack) {
    if (pack.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pack.error()));
  }
  if (auto st = readHead(*pack, fields, name, point); !st) return st;
  if (pack->Done()) return {};
  auto endpoint = pack->DezunarizeBool();
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  // The local endpoint hides the member, hence the explicit this.
  this->endpoint = *endpoint;
  if (pack->Done()) return {};
  return instructs.Dezunarize(*pack);
}

support::Status RoutineMethod::Zunarize(zuna::Zunarizer& z) const {
  // Encoded before anything is written, so a type without a binary form leaves z untouched.
  auto type = datatypes::Encode(datatype);
  if (!type) return std::unexpected(std::move(type.error()));
  if (auto st = writeFields(fields, z); !st) return st;
  z.ZunarizeString(name);
  z.ZunarizeUint(point);
  z.ZunarizeUint(static_cast<std::uint8_t>(code));
  if (auto st = instructs.Zunarize(z); !st) return st;
  return z.ZunarizeAny(zuna::Any(*type));
}

support::Status RoutineMethod::Dezunarize(zuna::Dezunarizer& d) {
  auto pack = d.DezunarizePacked();
  if (!pack) {
    if (pack.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pack.error()));
  }
  if (auto st = readHead(*pack, fields, name, point); !st) return st;
  if (pack->Done()) return {};
  auto code = pack->DezunarizeUint();
  if (!code) return std::unexpected(std::move(code.error()));
  this->code = static_cast<opcode::MethodCode>(static_cast<std::uint8_t>(*code));
  if (pack->Done()) return {};
  if (auto st = instructs.Dezunarize(*pack); !st) return st;
  if (pack->Done()) return {};
  auto any = pack->DezunarizeAny();
  if (!any) return std::unexpected(std::move(any.error()));
  // The element's bytes are the datatype's own encoding, made by datatypes::Encode when writing,
  // so they go through its decoder and not through zuna.
  auto type = datatypes::Decode(any->Span());
  if (!type) return std::unexpected(std::move(type.error()));
  datatype = std::move(*type);
  return {};
}

support::Result<support::Bytes> EncodeRoutine(const Routine& routine) { return encode(routine); }
support::Result<Routine> DecodeRoutine(std::span<const std::uint8_t> data) { return decode<Routine>(data); }
support::Result<support::Bytes> EncodeRoutineMethod(const RoutineMethod& method) { return encode(method); }
support::Result<RoutineMethod> DecodeRoutineMethod(std::span<const std::uint8_t> data) {
  return decode<RoutineMethod>(data);
}

}  // namespace volm::runtime
