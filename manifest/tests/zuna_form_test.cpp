/*
 * Checks the ZUNA form at two levels. Single records go through hex_of and are compared byte for
 * byte, while whole manifests are decoded again by describe and compared as nested text, which
 * shows the order of the fields and the empty ones that are kept. The expected texts therefore
 * depend on describe's notation as well as on the writer.
 */
#include "manifest/zuna_form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "manifest/tests/fixture.h"
#include "support/format.h"
#include "zuna/decoder.h"

namespace manifest {
namespace {

// Each call writes into a fresh Zunarizer, so the hex holds the bytes of that one record alone.
std::string hex_of(const std::function<void(zuna::Zunarizer&)>& write) {
  zuna::Zunarizer z;
  write(z);
  return support::HexEncode(z.Bytes());
}

TEST(ManifestZuna, RecordBytes) {
  struct Case {
    const char* name;
    std::function<void(zuna::Zunarizer&)> write;
    std::string hex;
  };
  // This element stands alone, outside a manifest whose order would give its place, so its pointer
  // is set by hand.
  Element typedef_element = element_kind_record(BuiltTypedef{"[]u64", {}});
  typedef_element.ptr = 1;
  const Case cases[] = {
      {"empty manifest", [](auto& z) { zunarize_manifest(Manifest{}, z); },
       "0e4f065ede01302e312e302f064e564f4c4d0f0f"},
      {"type field", [](auto& z) { zunarize_type_field({0, "a", "u64"}, z); }, "0e3f0316260061753634"},
      {"method reference", [](auto& z) { zunarize_method_field({5, 16}, z); }, "0e2f03130510"},
      {"zero method reference", [](auto& z) { zunarize_method_field({0, 0}, z); }, "0e2f030300"},
      {"BIN code", [](auto& z) { zunarize_executes({{0x10, 0xab}, "", {}}, z); }, "0e3f06262e10ab0f"},
      {"HEX code", [](auto& z) { zunarize_executes({{}, "0x10ab", {}}, z); }, "0e3f06066e3078313061620f"},
      {"typedef element", [&](auto& z) { zunarize_element(typedef_element, z); },
       "0e5f031e269601010f747970656465665b5d753634"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_of(c.write), c.hex) << c.name;
  EXPECT_EQ(support::HexEncode(manifest_zuna_bytes(Manifest{})), "0e4f065ede01302e312e302f064e564f4c4d0f0f");
}

// One decoded element as text: a pack [a,b], a word 'text' (x and hex when
// it is not printable), a positive integer # and its data bytes in hex (so
// 0 written with one byte is #00), null.
std::string describe(std::span<const std::uint8_t> bytes) {
  // Errors become text that starts with "?", so a decoding failure shows up at its place in the
  // compared string.
  auto d = zuna::NewDezunarizer(bytes);
  if (!d) return "?" + d.error().Message();
  // The low four bits of the first byte choose the case; for words and integers the bytes after it
  // are the data.
  switch (bytes[0] & 0x0f) {
    case 0x0e: {
      auto pack = d->DezunarizePacked();
      if (!pack) return "?" + pack.error().Message();
      std::string out = "[";
      while (!pack->Done()) {
        auto any = pack->DezunarizeAny();
        if (!any) return "?" + any.error().Message();
        // The text starts as "[", so a size above 1 means an item is already there and a comma is
        // due. Each item is described by the same function, which follows packs to any depth.
        out += (out.size() > 1 ? "," : "") + describe(any->Span());
      }
      return out + "]";
    }
    case 0x06: {
      const auto data = bytes.subspan(1);
      // An empty word stays printable and reads as '', the form that unused code fields take
      // below. One byte outside 0x20 to 0x7e turns the whole word into hex, as the 00 in clamp's
      // code does.
      bool printable = true;
      for (const std::uint8_t b : data) printable = printable && b >= 0x20 && b < 0x7f;
      return printable ? "'" + std::string(data.begin(), data.end()) + "'" : "x" + support::HexEncode(data);
    }
    case 0x03:
      return "#" + support::HexEncode(bytes.subspan(1));
    case 0x00:
      return "null";
  }
  return "?wire";
}

TEST(ManifestZuna, VaultElements) {
  const auto built = testing::vault().build(BinFormat::BIN);
  ASSERT_TRUE(built.has_value());
  const auto bytes = manifest_zuna_bytes(*built);
  const std::string text = describe(bytes);
  // The element at pointer 0 reads #, an integer with no data bytes, while a slot of 0 reads #00,
  // one byte long. Pointers in deps and in a class's methods use the same numbers as the elements:
  // Coin names #07, and element 7 depends on #02.
  const std::string want =
      "['0.1.0',['VOLM',[]],["
      // Constants keep their empty deps pack.
      "[#,[],'constant',['u64','0x0301f4']],"
      "[#01,[],'constant',['string','0x067661756c74']],"
      "[#02,[],'class',['Coin',[[#00,'value','u64']],[[#07,#10]]]],"
      // A routine's second field is its kind, code in all three forms, an
      // empty catches pack last.
      "[#03,[],'routine',['clamp','local',[[#00,'v','u64']],[[#00,'out','u64']],[x040000050000,'',[]],[]]],"
      "[#04,[],'state',['persistent',[[#00,'total','u64']]]],"
      "[#05,[#04],'routine',['Init!','deployer',[],[],['','',[]],[]]],"
      "[#06,[#03],'routine',['Cap','invokable',[[#00,'v','u64']],[[#00,'c','u64']],"
      "[x0400000a01520100001102030c03020151040300050400,'',[]],[]]],"
      // A method's second field is its class.
      "[#07,[#02],'method',['worth','Coin',[[#00,'self','Coin']],[[#00,'w','u64']],[x290005050000,'',[]],[]]]"
      "]]";
  EXPECT_EQ(text, want);
}

TEST(ManifestZuna, CodeFormsKeepAllThreeFields) {
  Manifest m;
  // A field's place tells the three forms of code apart, so the unused ones must stay: lines leave
  // two empty words before them, and hex text leaves an empty word before it and an empty pack
  // after.
  m.elements = {BuiltRoutine{"f", "local", "", {}, {}, {{}, "", {"CARGS $1", "CARGS $2"}}, {}, {}},
                BuiltRoutine{"g", "local", "", {}, {}, {{}, "0x0a01", {}}, {}, {}}};
  EXPECT_EQ(describe(manifest_zuna_bytes(m)),
            "['0.1.0',['VOLM',[]],["
            "[#,[],'routine',['f','local',[],[],['','',['CARGS $1','CARGS $2']],[]]],"
            "[#01,[],'routine',['g','local',[],[],['','0x0a01',[]],[]]]]]");
}

}  // namespace
}  // namespace manifest
