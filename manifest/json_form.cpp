#include "manifest/json_form.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace manifest {
namespace {

// Objects and lists as dump(2) lays them out: each member or item on a line
// of its own, indented by two blanks a level; "{}" and "[]" when empty.
class JsonWriter {
 public:
  // With a piece sink the text goes out in pieces of about kPiece bytes,
  // each at the end of an element, and out holds only the current one.
  explicit JsonWriter(std::string& out, const ManifestPieces* pieces = nullptr) : out_(out), pieces_(pieces) {}

  void manifest(const Manifest& m) {
    open('{');
    key("syntax");
    string(kManifestSyntax);
    key("engine");
    open('{');
    key("kind");
    string(kEngineKind);
    key("flags");
    open('[');
    close(']');
    close('}');
    key("elements");
    open('[');
    for (std::size_t ptr = 0; ptr < m.elements.size(); ++ptr) {
      item();
      element(ptr, m.elements[ptr]);
      if (pieces_ != nullptr && out_.size() >= kPiece) hand_out();
    }
    close(']');
    close('}');
    hand_out();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{32} << 10;

  void hand_out() {
    if (pieces_ == nullptr || out_.empty()) return;
    (*pieces_)(out_);
    out_.clear();
  }

  void open(char bracket) {
    out_ += bracket;
    empty_.push_back(true);
  }
  void close(char bracket) {
    const bool empty = empty_.back();
    empty_.pop_back();
    if (!empty) line();
    out_ += bracket;
  }
  // Starts the next member or item of the innermost object or list.
  void item() {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    line();
  }
  void key(std::string_view name) {
    item();
    string(name);
    out_ += ": ";
  }
  void line() {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }

  // Escaped as the JSON library escapes it.
  void string(std::string_view text) { out_ += nlohmann::ordered_json(text).dump(); }
  void number(std::uint64_t n) {
    char digits[20];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  }

  template <class T, class Write>
  void list(const std::vector<T>& items, Write write) {
    open('[');
    for (const T& each : items) {
      item();
      write(each);
    }
    close(']');
  }
  void numbers(const std::vector<std::uint64_t>& items) {
    list(items, [this](std::uint64_t n) { number(n); });
  }
  void fields(const std::vector<BuiltTypefield>& items) {
    list(items, [this](const BuiltTypefield& f) {
      open('{');
      key("slot");
      number(f.slot);
      key("label");
      string(f.label);
      key("type");
      string(f.type);
      close('}');
    });
  }

  void element(std::uint64_t ptr, const ElementData& data) {
    open('{');
    key("ptr");
    number(ptr);
    if (const Deps& deps = element_deps(data); !deps.empty()) {
      key("deps");
      numbers(deps);
    }
    key("kind");
    string(element_kind(data));
    key("data");
    std::visit([this](const auto& d) { payload(d); }, data);
    close('}');
  }

  void payload(const BuiltState& d) {
    open('{');
    key("kind");
    string(d.kind);
    key("fields");
    fields(d.fields);
    close('}');
  }
  void payload(const BuiltRoutine& d) {
    open('{');
    key("name");
    string(d.name);
    if (!d.kind.empty()) {
      key("kind");
      string(d.kind);
    }
    if (!d.class_name.empty()) {
      key("class");
      string(d.class_name);
    }
    key("accepts");
    fields(d.accepts);
    key("returns");
    fields(d.returns);
    key("executes");
    executes(d.executes);
    close('}');
  }
  void payload(const BuiltConstant& d) {
    open('{');
    key("type");
    string(d.type);
    key("value");
    string(d.value);
    close('}');
  }
  void payload(const BuiltTypedef& d) { string(d.type); }
  void payload(const BuiltClass& d) {
    open('{');
    key("name");
    string(d.name);
    key("fields");
    fields(d.fields);
    key("methods");
    list(d.methods, [this](const BuiltMethodField& m) {
      open('{');
      key("ptr");
      number(m.ptr);
      key("code");
      number(m.code);
      close('}');
    });
    close('}');
  }

  // One key: "asm" when there are lines, else "hex" when there is text,
  // else "bin".
  void executes(const BuiltInstructions& code) {
    open('{');
    if (!code.assembly.empty()) {
      key("asm");
      list(code.assembly, [this](const std::string& line) { string(line); });
    } else if (!code.hex.empty()) {
      key("hex");
      string(code.hex);
    } else {
      key("bin");
      list(code.bin, [this](std::uint8_t b) { number(b); });
    }
    close('}');
  }

  std::string& out_;
  const ManifestPieces* pieces_;
  // Per open object or list, whether it has no member or item yet.
  std::vector<bool> empty_;
};

}  // namespace

std::string manifest_json_text(const Manifest& manifest) {
  std::string out;
  JsonWriter(out).manifest(manifest);
  return out;
}

void write_manifest_json(const Manifest& manifest, const ManifestPieces& pieces) {
  std::string piece;
  JsonWriter(piece, &pieces).manifest(manifest);
}

}  // namespace manifest
