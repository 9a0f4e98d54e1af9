#include "manifest/yaml_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/unicode/unicode.h"
#include "support/invariant.h"

namespace manifest {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Each byte's decimal digits, with their count in the last place.
constexpr auto kByteDigits = [] {
  std::array<std::array<char, 4>, 256> table{};
  for (int b = 0; b < 256; ++b) {
    auto& entry = table[static_cast<std::size_t>(b)];
    char count = 0;
    if (b >= 100) entry[static_cast<std::size_t>(count++)] = static_cast<char>('0' + b / 100);
    if (b >= 10) entry[static_cast<std::size_t>(count++)] = static_cast<char>('0' + b / 10 % 10);
    entry[static_cast<std::size_t>(count++)] = static_cast<char>('0' + b % 10);
    entry[3] = count;
  }
  return table;
}();

// A blank or a line break ("\n", "\r\n") at i.
bool blank_or_break(std::string_view s, std::size_t i) {
  if (i >= s.size()) return false;
  return s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
}

// An indicator at i ends there when a blank, a break or the end follows.
bool ends_indicator(std::string_view s, std::size_t i) { return i + 1 == s.size() || blank_or_break(s, i + 1); }

// Bytes outside YAML's printable set: C0 controls but tab and the breaks,
// DEL, and the C1 controls but NEL in UTF-8 (C2 80-84, C2 86-9F).
bool unprintable(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x20) return c != '\t' && c != '\n' && c != '\r';
  if (c == 0x7f) return true;
  if (c != 0xc2 || i + 1 >= s.size()) return false;
  const auto next = static_cast<unsigned char>(s[i + 1]);
  return (next >= 0x80 && next <= 0x84) || (next >= 0x86 && next <= 0x9f);
}

constexpr std::array<bool, 256> byte_set(std::string_view bytes) {
  std::array<bool, 256> set{};
  for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// What a plain string cannot start with: a blank, an indicator, or one of
// kIndicatorsBeforeBlank followed by a blank or the end.
constexpr auto kIndicators = byte_set(" ,[]{}#&*!|>'\"%@`");
constexpr auto kIndicatorsBeforeBlank = byte_set("-?:");

// The bytes that keep a string plain wherever they stand, whatever is next
// to them: the others are looked at one by one.
constexpr auto kQuietBytes = [] {
  std::array<bool, 256> quiet{};
  for (std::size_t c = 0x20; c < quiet.size(); ++c) quiet[c] = true;
  for (const unsigned char c : {' ', ':', '\x7f', '\xc2', '\xef'}) quiet[c] = false;
  return quiet;
}();

bool plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return false;
  if (kIndicators[static_cast<unsigned char>(s.front())]) return false;
  if (kIndicatorsBeforeBlank[static_cast<unsigned char>(s.front())] && ends_indicator(s, 0)) return false;
  if (s.back() == ' ') return false;
  // Most strings are quiet bytes alone: a run of them is passed over first.
  std::size_t quiet = 0;
  while (quiet < s.size() && kQuietBytes[static_cast<unsigned char>(s[quiet])]) ++quiet;
  for (std::size_t i = quiet; i < s.size(); ++i) {
    const char c = s[i];
    if (kQuietBytes[static_cast<unsigned char>(c)]) continue;
    if ((c == ':' && ends_indicator(s, i)) || c == '\t' || c == '\n' || unprintable(s, i)) return false;
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') return false;
    if (c == ' ' && i + 1 < s.size() && s[i + 1] == '#') return false;
    if (c == '\xef' && s.substr(i, 3) == "\xef\xbb\xbf") return false;
  }
  return true;
}

constexpr char32_t kReplacement = 0xfffd;

// The code point at i, advancing i; a malformed sequence reads as U+FFFD
// and stops before the byte that broke it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  int trailing = 0;
  switch (lead >> 4) {
    case 0xc:
    case 0xd: trailing = 1; break;
    case 0xe: trailing = 2; break;
    case 0xf: trailing = 3; break;
    default:
      if (lead >= 0x80) return kReplacement;  // a trailing byte
      return lead;
  }
  char32_t cp = lead & (0xff >> (trailing + 2));
  for (; trailing > 0; --trailing, ++i) {
    if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return kReplacement;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
  }
  if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || (cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) {
    return kReplacement;
  }
  return cp;
}

void append_escape(std::string& out, char32_t cp) {
  int digits = 8;
  out += '\\';
  if (cp < 0xff) {
    out += 'x';
    digits = 2;
  } else if (cp < 0xffff) {
    out += 'u';
    digits = 4;
  } else {
    out += 'U';
  }
  for (; digits > 0; --digits) out += kHexDigits[(cp >> (4 * (digits - 1))) & 0xf];
}

void append_double_quoted(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = next_code_point(s, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (cp < 0x20 || (cp >= 0x80 && cp <= 0xa0) || cp == 0xfeff) {
          append_escape(out, cp);
        } else {
          common::unicode::AppendUtf8(out, cp);
        }
    }
  }
  out += '"';
}

// A key and its colon, padded to a block of fixed size: copying the whole
// block is one move, cheaper than a copy of the exact length. Made from a
// string literal when the program is compiled.
class KeyName {
 public:
  static constexpr std::size_t kBlock = 16;

  template <std::size_t N>
  consteval KeyName(const char (&name)[N]) : size_(N) {
    static_assert(N <= kBlock, "a manifest key fits its block");
    for (std::size_t i = 0; i + 1 < N; ++i) text_[i] = name[i];
    text_[N - 1] = ':';
  }

  // Copies the block at `at`; returns the end of the key's text.
  char* put(char* at) const {
    std::memcpy(at, text_.data(), kBlock);
    return at + size_;
  }

 private:
  std::array<char, kBlock> text_{};
  std::size_t size_;
};

// The manifest's fixed shape, line by line. Each line but the first starts
// with a line feed; `indent` counts the blanks before a line's text. A line
// is written with one check of the room for all of it: its start and its
// key are copied as fixed blocks, which may run past them, and what follows
// writes over what ran over.
class YamlWriter {
 public:
  // With a piece sink the text goes out in pieces of about kPiece bytes,
  // each at the end of an element, and out holds only the current one.
  explicit YamlWriter(std::string& out, const ManifestPieces* pieces = nullptr) : out_(out), pieces_(pieces) {}

  void manifest(const Manifest& m) {
    if (pieces_ == nullptr) {
      reserve_for(m);
    } else {
      out_.reserve(2 * kPiece);
    }
    // The first line, without a line feed before it.
    out_ += "syntax:";
    string(kManifestSyntax);
    key(0, "engine");
    key(2, "kind", kEngineKind);
    key(2, "flags");
    empty_sequence(4);
    key(0, "elements");
    if (m.elements.empty()) empty_sequence(2);
    for (std::size_t ptr = 0; ptr < m.elements.size(); ++ptr) {
      element(ptr, m.elements[ptr]);
      if (out_.size() >= kPiece) hand_out();
    }
    if (!out_.empty()) hand_out();
  }

 private:
  // Small enough for the allocator to reuse freed memory for the piece
  // rather than map fresh pages.
  static constexpr std::size_t kPiece = std::size_t{32} << 10;
  // A line feed and the most blanks a line starts with, as one block.
  static constexpr std::size_t kLineBlock = 16;
  static constexpr std::array<char, kLineBlock> kLineStart = [] {
    std::array<char, kLineBlock> start{};
    start.fill(' ');
    start[0] = '\n';
    return start;
  }();
  // The longest number's digits and the blank before them.
  static constexpr std::size_t kNumberRoom = 21;

  void hand_out() {
    if (pieces_ == nullptr) return;
    (*pieces_)(out_);
    out_.clear();
  }
  // Room for the whole text at once, so it is never copied while it grows:
  // the code bytes are the bulk (a line of at most kByteLine characters
  // each); the rest of an element rarely passes kElementRoom.
  void reserve_for(const Manifest& m) {
    constexpr std::size_t kByteLine = 16;
    constexpr std::size_t kElementRoom = 512;
    std::size_t room = kElementRoom;
    for (const ElementData& e : m.elements) {
      room += kElementRoom;
      if (const auto* r = std::get_if<BuiltRoutine>(&e)) room += r->executes.bin.size() * kByteLine;
    }
    out_.reserve(out_.size() + room);
  }

  // Appends at most `most` bytes: `write` takes where the text ends and
  // returns where it ends after.
  template <class Write>
  void put(std::size_t most, Write write) {
    const std::size_t size = out_.size();
    out_.resize_and_overwrite(size + most, [size, &write](char* text, std::size_t) {
      return static_cast<std::size_t>(write(text + size) - text);
    });
  }
  static char* line(char* at, int indent) {
    support::Check(indent < static_cast<int>(kLineBlock), "manifest: YAML indented too deep");
    std::memcpy(at, kLineStart.data(), kLineBlock);
    return at + indent + 1;
  }
  static char* item_line(char* at, int indent) {
    at = line(at, indent);
    *at++ = '-';
    *at++ = ' ';
    return at;
  }
  static char* put_number(char* at, std::uint64_t n) {
    *at++ = ' ';
    return std::to_chars(at, at + kNumberRoom, n).ptr;
  }
  static char* put_text(char* at, std::string_view text) {
    *at++ = ' ';
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }

  // A key whose value is on the lines that follow.
  void key(int indent, const KeyName& name) {
    put(kLineBlock + KeyName::kBlock, [indent, &name](char* at) { return name.put(line(at, indent)); });
  }
  void key(int indent, const KeyName& name, std::uint64_t n) {
    put(kLineBlock + KeyName::kBlock + kNumberRoom,
        [indent, &name, n](char* at) { return put_number(name.put(line(at, indent)), n); });
  }
  void key(int indent, const KeyName& name, std::string_view text) {
    if (!plain(text)) {
      key(indent, name);
      out_ += ' ';
      append_double_quoted(out_, text);
      return;
    }
    put(kLineBlock + KeyName::kBlock + 1 + text.size(),
        [indent, &name, text](char* at) { return put_text(name.put(line(at, indent)), text); });
  }
  // The first key of a map that is an item of a sequence, with its number.
  void item_key(int indent, const KeyName& name, std::uint64_t n) {
    put(kLineBlock + 2 + KeyName::kBlock + kNumberRoom,
        [indent, &name, n](char* at) { return put_number(name.put(item_line(at, indent)), n); });
  }
  void string(std::string_view text) {
    out_ += ' ';
    append_yaml_string(out_, text);
  }
  void empty_sequence(int indent) {
    put(kLineBlock + 2, [indent](char* at) {
      at = line(at, indent);
      *at++ = '[';
      *at++ = ']';
      return at;
    });
  }
  // The items of a sequence that is the value of a key at indent - 2.
  template <class T, class Item>
  void sequence(int indent, const std::vector<T>& items, Item item) {
    if (items.empty()) empty_sequence(indent);
    for (const T& i : items) item(indent, i);
  }
  void number_item(int indent, std::uint64_t n) {
    put(kLineBlock + 1 + kNumberRoom, [indent, n](char* at) {
      at = line(at, indent);
      *at++ = '-';
      return put_number(at, n);
    });
  }
  // The items of a code's bytes, as number_item writes them: the bulk of a
  // manifest, so the lines are written in place. A line's start ("\n", the
  // blanks, "- ") and its digits are each copied as one block of fixed
  // size, which may run past them: the next line, or the room asked beyond
  // the longest text, takes what runs over.
  void byte_items(int indent, const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kStartBlock = 16;
    constexpr std::size_t kDigitBlock = std::tuple_size_v<decltype(kByteDigits)::value_type>;
    const auto width = static_cast<std::size_t>(indent) + 3;
    support::Check(width <= kStartBlock, "manifest: code bytes indented too deep");
    std::array<char, kStartBlock> start{};
    start[0] = '\n';
    std::fill_n(start.begin() + 1, indent, ' ');
    start[width - 2] = '-';
    start[width - 1] = ' ';
    const std::size_t at = out_.size();
    const std::size_t longest = bytes.size() * (width + 3);
    const auto write = [&bytes, start, width, at](char* text, std::size_t) {
      char* p = text + at;
      for (const std::uint8_t b : bytes) {
        std::memcpy(p, start.data(), kStartBlock);
        p += width;
        std::memcpy(p, kByteDigits[b].data(), kDigitBlock);
        p += kByteDigits[b].back();
      }
      return static_cast<std::size_t>(p - text);
    };
    out_.resize_and_overwrite(at + longest + kStartBlock + kDigitBlock, write);
  }
  void string_item(int indent, std::string_view text) {
    put(kLineBlock + 1, [indent](char* at) {
      at = line(at, indent);
      *at++ = '-';
      return at;
    });
    string(text);
  }

  void fields(int indent, const std::vector<BuiltTypefield>& items) {
    sequence(indent, items, [this](int at, const BuiltTypefield& f) {
      item_key(at, "slot", f.slot);
      key(at + 2, "label", f.label);
      key(at + 2, "type", f.type);
    });
  }

  void executes(int indent, const BuiltInstructions& code) {
    if (!code.assembly.empty()) {
      key(indent, "asm");
      sequence(indent + 2, code.assembly, [this](int at, const std::string& l) { string_item(at, l); });
    } else if (!code.hex.empty()) {
      key(indent, "hex", code.hex);
    } else {
      key(indent, "bin");
      if (code.bin.empty()) empty_sequence(indent + 2);
      byte_items(indent + 2, code.bin);
    }
  }

  void element(std::uint64_t ptr, const ElementData& data) {
    constexpr int kAt = 2;  // the element's "- "
    constexpr int kIn = 4;  // its keys
    constexpr int kData = 6;
    item_key(kAt, "ptr", ptr);
    if (const Deps& deps = element_deps(data); !deps.empty()) {
      key(kIn, "deps");
      sequence(kData, deps, [this](int at, std::uint64_t d) { number_item(at, d); });
    }
    key(kIn, "kind", element_kind(data));
    std::visit(
        [this](const auto& d) {
          using T = std::decay_t<decltype(d)>;
          if constexpr (std::is_same_v<T, BuiltState>) {
            key(kIn, "data");
            key(kData, "kind", d.kind);
            key(kData, "fields");
            fields(kData + 2, d.fields);
          } else if constexpr (std::is_same_v<T, BuiltRoutine>) {
            key(kIn, "data");
            key(kData, "name", d.name);
            if (!d.kind.empty()) key(kData, "kind", d.kind);
            if (!d.class_name.empty()) key(kData, "class", d.class_name);
            key(kData, "accepts");
            fields(kData + 2, d.accepts);
            key(kData, "returns");
            fields(kData + 2, d.returns);
            key(kData, "executes");
            executes(kData + 2, d.executes);
          } else if constexpr (std::is_same_v<T, BuiltConstant>) {
            key(kIn, "data");
            key(kData, "type", d.type);
            key(kData, "value", d.value);
          } else if constexpr (std::is_same_v<T, BuiltTypedef>) {
            key(kIn, "data", d.type);
          } else {
            static_assert(std::is_same_v<T, BuiltClass>);
            key(kIn, "data");
            key(kData, "name", d.name);
            key(kData, "fields");
            fields(kData + 2, d.fields);
            key(kData, "methods");
            sequence(kData + 2, d.methods, [this](int at, const BuiltMethodField& m) {
              item_key(at, "ptr", m.ptr);
              key(at + 2, "code", m.code);
            });
          }
        },
        data);
  }

  std::string& out_;
  const ManifestPieces* pieces_;
};

}  // namespace

void append_yaml_string(std::string& out, std::string_view text) {
  if (plain(text)) {
    out += text;
  } else {
    append_double_quoted(out, text);
  }
}

std::string manifest_yaml_text(const Manifest& manifest) {
  std::string out;
  YamlWriter(out).manifest(manifest);
  return out;
}

void write_manifest_yaml(const Manifest& manifest, const ManifestPieces& pieces) {
  std::string piece;
  YamlWriter(piece, &pieces).manifest(manifest);
}

}  // namespace manifest
