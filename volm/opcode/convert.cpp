/*
 * Translates code between bytecode, hex text and assembly lines. The hex forms are plain byte
 * conversions, while the assembly forms follow the operand pattern in each opcode's row. Asm2Bin
 * hands its lines one by one to AssembleLine, which splits a line, looks up the mnemonic, checks
 * the operand words against the pattern and emits the bytes. Bin2Asm walks the bytes with a
 * CodeReader and prints the operands by the same pattern, so its lines can be assembled again.
 */
#include "volm/opcode/convert.h"

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/format.h"
#include "volm/opcode/code_reader.h"
#include "volm/opcode/opcode.h"

namespace volm::opcode {
namespace {

namespace uc = common::unicode;

// Case mapping over whole characters, as Go's strings.ToUpper/ToLower do
// (invalid bytes become U+FFFD), so error texts show what was looked up.
template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::u32string runes = uc::DecodeUtf8(s);
  for (char32_t& r : runes) r = map(r);
  return uc::EncodeUtf8(runes);
}

// Neighbouring, leading and trailing blanks give empty words rather than being merged, so "INCR
// $0" yields three words and is refused later as an empty operand. An empty line yields one empty
// word, so the result has at least one element and the caller may read words[0].
std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) {
      words.push_back(line.substr(start));
      return words;
    }
    words.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
}

// Relies on the eight LDPTR bytes being contiguous, 0x11 to 0x18.
bool IsLdptr(OpCode op) { return op >= OpCode::LDPTR1 && op <= OpCode::LDPTR8; }

// Pointer bytes of LDPTRn.
std::size_t PointerSize(OpCode op) {
  // Holds only for an opcode that passed IsLdptr: LDPTR1 is 0x11 and gives 1, LDPTR8 is 0x18 and
  // gives 8.
  return static_cast<std::size_t>(static_cast<std::uint8_t>(op) - 0x10);
}

// The bytes of one assembly line, appended to `out` only when it is whole.
support::Status AssembleLine(const std::string& line, support::Bytes& out) {
  const std::vector<std::string_view> words = SplitBlanks(line);
  const std::string mnemonic = MapRunes(words[0], uc::ToUpper);
  auto op = StringToOpCode(mnemonic);
  if (!op) return support::Fail(op.error());

  const bool ldptr = IsLdptr(*op);
  std::string letters;
  std::vector<support::Bytes> operands;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.empty()) return support::Failf("empty operand word [line {}]", support::QuoteValue(line, ""));
    // The prefix test runs on the word as written, before lower-casing, so "0X05" counts as the
    // letter '0', which no pattern contains.
    letters.push_back(word.starts_with("0x") ? 'H' : word[0]);

    std::string value = MapRunes(word, uc::ToLower);
    std::string_view digits = value;
    if (digits.starts_with("0x")) digits.remove_prefix(2);
    while (!digits.empty() && (digits[0] == '$' || digits[0] == '&')) digits.remove_prefix(1);
    std::string text(digits);
    // A single digit gets a leading zero to make a whole byte: "$5" becomes "05". Longer texts are
    // not padded here.
    if (text.size() < 2) text.insert(0, "0");

    auto bytes = support::HexDecode(text);
    if (!bytes) return support::Fail(bytes.error());
    // Word 2 is the pointer, at two digits per byte, so LDPTR2 takes up to four digits. This bound
    // also keeps the padding count further down from wrapping below zero.
    if (ldptr && i == 2 && text.size() > 2 * PointerSize(*op)) {
      return support::Failf("LDPTR excessive ptr size [line {}]", support::QuoteValue(line, ""));
    }
    operands.push_back(std::move(*bytes));
  }

  // The lookup also accepts name-only mnemonics such as BMAKE, whose metadata is null. Comparing
  // the letters checks kind, order and number of operands at once: "LDPTR2 $2 0x0500" spells "$H".
  const OpcodeMetadata* meta = Metadata(*op);
  if (meta == nullptr || letters != meta->asmexpr) {
    return support::Failf("wrong prefix of opcode: {}", support::QuoteValue(mnemonic, ""));
  }

  // Every operand word must fill its bytes exactly, or the instructions
  // after it would be read out of step.
  out.push_back(static_cast<std::uint8_t>(*op));
  for (std::size_t k = 0; k < operands.size(); ++k) {
    const support::Bytes& bytes = operands[k];
    if (ldptr && k == 1) {
      // Zeros go in front because pointers are big-endian: "LDPTR2 $2 0x5" decodes to one byte,
      // gets one zero and ends as 12 02 00 05.
      out.insert(out.end(), PointerSize(*op) - bytes.size(), 0);
    } else if (bytes.size() != 1) {
      return support::Failf("excessive operand size [line {}]", support::QuoteValue(line, ""));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return {};
}

}  // namespace

support::Result<support::Bytes> Hex2Bin(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  auto bytes = support::HexDecode(text);
  if (!bytes) return support::Fail("unable to decode hex string " + bytes.error().Message());
  return bytes;
}

std::string Bin2Hex(std::span<const std::uint8_t> code) { return support::HexPrefixed(code); }

support::Result<support::Bytes> Asm2Bin(std::span<const std::string> lines) {
  support::Bytes code;
  for (const std::string& line : lines) {
    support::Bytes bytes;
    if (auto st = AssembleLine(line, bytes); !st) return support::Fail(st.error());
    code.insert(code.end(), bytes.begin(), bytes.end());
  }
  return code;
}

support::Result<std::vector<std::string>> Bin2Asm(std::span<const std::uint8_t> code) {
  std::vector<std::string> lines;
  CodeReader reader(code);
  while (!reader.Done()) {
    auto next = reader.Next();
    if (!next) {
      const CodeError& e = next.error();
      // An unknown byte must be handled first, since the message after it dereferences the
      // opcode's row.
      if (e.fault == CodeFault::UnknownOpcode) return support::Failf("invalid opcode: {}", e.at.byte);
      return support::Failf("truncated instruction {} at byte {}: needs {} operand bytes, has {}",
                            Metadata(static_cast<OpCode>(e.at.byte))->str, e.at.offset, e.needed, e.at.operands.size());
    }
    // The reader's count is the VM's, so every byte it gives has a row.
    const OpcodeMetadata* meta = Metadata(static_cast<OpCode>(next->byte));
    const std::span<const std::uint8_t> operands = next->operands;
    std::string line(meta->str);
    std::size_t k = 0;
    for (const char letter : meta->asmexpr) {
      if (letter == 'H') {
        // The hex word holds every remaining operand byte.
        line += " 0x";
        // A lone byte is printed without a leading zero, so 11 01 04 reads "LDPTR1 $1 0x4";
        // AssembleLine pads it back. Longer pointers keep two digits per byte, as dropping zeros
        // inside them would change the value.
        if (operands.size() - k == 1) {
          line += fmt::format("{:X}", operands[k]);
        } else {
          for (; k < operands.size(); ++k) line += fmt::format("{:02X}", operands[k]);
        }
        k = operands.size();
      } else {
        line += fmt::format(" {}{:X}", letter, operands[k++]);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace volm::opcode
