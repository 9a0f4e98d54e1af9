// Feeds arbitrary bytes to the ZUNA decoder: typed readers, the walker over
// every nested load, and generic decoding into records, lists, maps and
// documents. Whatever decodes must encode and decode again to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zuna/zuna.h"

namespace {

struct Leaf {
  bool flag = false;
  std::int8_t i8 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  double f64 = 0;
  std::string text;
  std::optional<support::Bytes> bytes;
  std::array<std::uint8_t, 2> pair{};
  support::BigInt big;
  // Absent Any and Raw do not come back as themselves (null reads as the
  // Any 00, and a Raw target refuses null); optional models that absence.
  std::optional<zuna::Any> any;
  std::optional<zuna::Raw> raw;
  static constexpr auto ZunaRecord() {
    return zuna::Record("Leaf", zuna::Field("flag", &Leaf::flag), zuna::Field("i8", &Leaf::i8),
                        zuna::Field("u32", &Leaf::u32), zuna::Field("i64", &Leaf::i64),
                        zuna::Field("f64", &Leaf::f64), zuna::Field("text", &Leaf::text),
                        zuna::Field("bytes", &Leaf::bytes), zuna::Field("pair", &Leaf::pair),
                        zuna::Field("big", &Leaf::big), zuna::Field("any", &Leaf::any),
                        zuna::Field("raw", &Leaf::raw));
  }
  friend bool operator==(const Leaf&, const Leaf&) = default;
};

struct Tree {
  std::vector<Tree> kids;
  std::map<std::string, std::vector<std::optional<std::int64_t>>> table;
  std::optional<zuna::Document> doc;
  std::vector<Leaf> leaves;
  static constexpr auto ZunaRecord() {
    return zuna::Record("Tree", zuna::Field("kids", &Tree::kids), zuna::Field("table", &Tree::table),
                        zuna::Field("doc", &Tree::doc), zuna::Field("leaves", &Tree::leaves));
  }
  friend bool operator==(const Tree&, const Tree&) = default;
};

// Reads every element of d, descending into compounds.
void walk(zuna::Dezunarizer& d, int budget) {
  while (!d.Done() && budget-- > 0) {
    auto any = d.DezunarizeAny();
    if (!any) return;
    auto inner = zuna::NewDezunarizer(any->Span());
    if (!inner) continue;
    auto packed = inner->DezunarizePacked();
    if (packed) walk(*packed, budget);
  }
}

template <class T>
void roundTrip(std::span<const std::uint8_t> data) {
  T v{};
  if (!zuna::Dezunarize(v, data)) return;
  auto bytes = zuna::Zunarize(v);
  if (!bytes) return;  // e.g. an Any that holds no valid tag
  T back{};
  auto st = zuna::Dezunarize(back, *bytes);
  if (!st || !(back == v)) std::abort();
  auto again = zuna::Zunarize(back);
  if (!again || *again != *bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> in(data, size);
  if (auto d = zuna::NewDezunarizer(in)) {
    zuna::Dezunarizer copy = *d;
    (void)copy.DezunarizeUint();
    copy = *d;
    (void)copy.DezunarizeBigInt();
    copy = *d;
    (void)copy.DezunarizeDocument();
    walk(*d, 4096);
  }
  roundTrip<Tree>(in);
  roundTrip<Leaf>(in);
  roundTrip<std::map<std::int64_t, std::string>>(in);
  roundTrip<zuna::Document>(in);
  zuna::Zunarizer z;
  (void)z.ZunarizeAny(zuna::Any(in));
  return 0;
}
