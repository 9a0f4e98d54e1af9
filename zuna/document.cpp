#include "zuna/document.h"

namespace zuna {

support::Bytes Document::Bytes() const {
  Zunarizer z;
  z.ZunarizeDocument(*this);
  return z.Bytes();
}

Raw Document::GetRaw(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? Raw() : it->second;
}

support::Error Document::notFound(std::string_view key) {
  return support::Error("document value not found for key '" + std::string(key) + "'");
}

std::string Document::context(std::string_view what, std::string_view key) {
  return "document value could not be " + std::string(what) + " for key '" + std::string(key) + "'";
}

void Zunarizer::ZunarizeDocument(const Document& d) {
  static constexpr std::uint8_t kNull = 0;
  const Frame parent = enter();
  // The map iterates its keys in ascending byte-wise order.
  for (const auto& [key, raw] : d.Map()) {
    ZunarizeString(key);
    if (raw.IsAbsent()) {
      write(WireRaw, &kNull, 1);
    } else {
      write(WireRaw, raw.Span().data(), raw.Size());
    }
  }
  closeCompound(parent, WireDoc);
}

}  // namespace zuna
