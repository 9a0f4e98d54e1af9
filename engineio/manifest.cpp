/*
 * Decodes manifests from their encodings, writes them back and hashes them. NewManifest picks a
 * decoder by encoding; each decoder reads the envelope into raw elements and passes them to
 * assembleManifest with a callback that reads one element's data. That step checks the header
 * first, because the engine named there supplies the generators that make the data objects.
 * Dezunarize replaces the manifest only after the last element has been read. Hash is taken over
 * the bytes that Encode writes as ZUNA, so whatever changes those bytes changes the hash.
 */
#include "engineio/manifest.h"

#include <cryptopp/blake2.h>

#include "common/unicode/unicode.h"
#include "engineio/manifest_detail.h"
#include "engineio/registry.h"
#include "support/format.h"
#include "support/invariant.h"
#include "zuna/zuna.h"

namespace engineio {

namespace {

const support::Sentinel kErrUnsupportedEncoding{"unsupported manifest encoding"};

// The envelope as the ZUNA form holds it, element data still encoded.
struct ElementZUNA {
  std::uint64_t ptr = 0;
  std::optional<std::vector<std::uint64_t>> deps;
  std::string kind;
  // Stays encoded until kind has been matched to a generator, since only the object made by that
  // generator can read it.
  zuna::Any data;

  static constexpr auto ZunaRecord() {
    // Record and field names repeat those of ManifestElement, which writes this form. Change both
    // together, or Dezunarize no longer mirrors what Encode produces.
    return zuna::Record("ManifestElement", zuna::Field("Ptr", &ElementZUNA::ptr),
                        zuna::Field("Deps", &ElementZUNA::deps), zuna::Field("Kind", &ElementZUNA::kind),
                        zuna::Field("Data", &ElementZUNA::data));
  }
};

struct ManifestZUNA {
  std::string syntax;
  ManifestEngine engine;
  std::vector<ElementZUNA> elements;

  static constexpr auto ZunaRecord() {
    return zuna::Record("Manifest", zuna::Field("Syntax", &ManifestZUNA::syntax),
                        zuna::Field("Engine", &ManifestZUNA::engine), zuna::Field("Elements", &ManifestZUNA::elements));
  }
};

// The header check that every decoder runs before it reads any element.
support::Status validate(const ManifestHeader& h) {
  if (h.syntax != kManifestSyntax) return support::Fail("unsupported manifest syntax");
  // Looked up by the upper-case kind, so a manifest that says "volm" finds the runtime registered
  // as "VOLM".
  if (!FetchEngineRuntime(h.LogicEngine())) {
    return support::Fail("unsupported manifest engine: element registry not found");
  }
  return {};
}

}  // namespace

EngineKind ManifestHeader::LogicEngine() const {
  std::string out;
  out.reserve(engine.kind.size());
  // Converts by code point, not by byte, so letters outside ASCII are mapped whole. The result is
  // a separate string: engine.kind keeps its spelling, and with it the encoded bytes and the hash.
  for (char32_t c : common::unicode::DecodeUtf8(engine.kind)) {
    common::unicode::AppendUtf8(out, common::unicode::ToUpper(c));
  }
  return out;
}

support::Result<Manifest> detail::assembleManifest(ManifestHeader header, std::vector<RawElement> raws,
                                                   const FillElement& fill) {
  if (auto st = validate(header); !st) return std::unexpected(std::move(st.error()));
  // Must come before header.engine is moved out below, as the key is computed from it. validate
  // has just found a runtime under the same key, so the result is used without another test.
  const auto runtime = FetchEngineRuntime(header.LogicEngine());
  Manifest m;
  m.syntax = std::move(header.syntax);
  m.engine = std::move(header.engine);
  m.elements.reserve(raws.size());
  for (std::size_t i = 0; i < raws.size(); ++i) {
    RawElement& raw = raws[i];
    // The kind is looked up exactly as written.
    const auto generator = runtime->GetElementGenerator(raw.kind);
    if (!generator) return support::Failf("unrecognized element kind: {}", support::QuoteValue(raw.kind));
    std::unique_ptr<ManifestElementObject> data = (*generator)();
    // fill takes a reference, so a null object has to be stopped before it is dereferenced.
    support::Check(data != nullptr, "element generator made no object");
    // i is the position in raws, not the element's ptr; callers use it to find the matching data
    // in their own list. The first failure drops the elements built so far.
    if (auto st = fill(i, *data); !st) return std::unexpected(std::move(st.error()));
    m.elements.push_back(ManifestElement{raw.ptr, std::move(raw.deps), std::move(raw.kind), std::move(data)});
  }
  return m;
}

support::Status Manifest::Dezunarize(zuna::Dezunarizer& d) {
  ManifestZUNA twin;
  if (auto st = d.Dezunarize(twin); !st) return st;
  std::vector<detail::RawElement> raws;
  raws.reserve(twin.elements.size());
  // Moves out everything but data, which the callback below reads from twin by the same index.
  // twin must therefore keep its elements, in this order, until assembleManifest returns.
  for (ElementZUNA& e : twin.elements) raws.push_back({e.ptr, std::move(e.deps), std::move(e.kind)});
  auto m = detail::assembleManifest({std::move(twin.syntax), std::move(twin.engine)}, std::move(raws),
                                    [&](std::size_t i, ManifestElementObject& data) -> support::Status {
                                      auto dec = zuna::NewDezunarizer(twin.elements[i].data.Span());
                                      if (!dec) return std::unexpected(std::move(dec.error()));
                                      return data.Dezunarize(*dec);
                                    });
  if (!m) return std::unexpected(std::move(m.error()));
  *this = std::move(*m);
  return {};
}

support::Result<support::Bytes> Manifest::Encode(Encoding encoding) const {
  switch (encoding) {
    case Encoding::ZUNA: return zuna::Zunarize(*this);
    case Encoding::JSON: {
      auto j = ToJSON();
      if (!j) return std::unexpected(std::move(j.error()));
      const std::string text = DumpJSON(*j);
      return support::Bytes(text.begin(), text.end());
    }
    case Encoding::YAML: {
      auto node = ToYAML();
      if (!node) return std::unexpected(std::move(node.error()));
      auto text = EmitYAML(*node);
      if (!text) return std::unexpected(std::move(text.error()));
      return support::Bytes(text->begin(), text->end());
    }
  }
  // Reached when encoding holds a number outside the three cases, such as 3.
  return support::Fail(kErrUnsupportedEncoding);
}

support::Result<support::Bytes32> Manifest::Hash() const {
  auto raw = Encode(Encoding::ZUNA);
  if (!raw) return std::unexpected(std::move(raw.error()));
  support::Bytes32 digest{};
  // Plain sequential mode with a 32-byte digest. The size must match Bytes32: the class defaults
  // to 64 bytes, which would write past the end of digest.
  CryptoPP::BLAKE2b h(false, 32);
  h.CalculateDigest(digest.data(), raw->data(), raw->size());
  return digest;
}

support::Result<Manifest> NewManifest(std::span<const std::uint8_t> data, Encoding encoding) {
  Manifest m;
  switch (encoding) {
    case Encoding::ZUNA:
      if (auto st = zuna::Dezunarize(m, data); !st) return std::unexpected(std::move(st.error()));
      return m;
    case Encoding::JSON:
      if (auto st = m.UnmarshalJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())); !st) {
        return std::unexpected(std::move(st.error()));
      }
      return m;
    case Encoding::YAML: {
      auto node = ParseYAML(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      if (!node) return std::unexpected(std::move(node.error()));
      if (auto st = m.UnmarshalYAML(*node); !st) return std::unexpected(std::move(st.error()));
      return m;
    }
  }
  return support::Fail(kErrUnsupportedEncoding);
}

}  // namespace engineio
