#pragma once
// Lays a one-line debug text out on lines for people to read, as the golden
// files show syntax trees: a bracketed group that fits in the width stays on
// one line, any other has one item per line, indented by two.
//
//   Located { location: Location { row: 1, column: 0 }, node: Pass }
//   ->
//   Located {
//     location: Location { row: 1, column: 0 },
//     node: Pass
//   }
//
// Only the blanks inside a broken group change: joining its lines again gives
// the one-line text. Brackets inside quoted texts are text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace parser::testing {

class DebugLayout {
 public:
  static std::string lay_out(std::string_view text, std::size_t width = 100) {
    DebugLayout parser(text);
    const Doc doc = parser.doc(false);
    std::string out;
    print(doc, width, 0, out);
    return out;
  }

 private:
  // A run of text and bracketed groups; a group's items are docs.
  struct Doc;
  struct Piece {
    std::string_view text;  // the piece's whole one-line text
    char open = 0;          // 0 for plain text
    std::vector<Doc> items;
  };
  struct Doc {
    std::string_view text;
    std::vector<Piece> pieces;
  };

  explicit DebugLayout(std::string_view text) : s_(text) {}

  static bool is_open(char c) { return c == '{' || c == '[' || c == '('; }
  static bool is_close(char c) { return c == '}' || c == ']' || c == ')'; }

  // Reads up to the end, a closing bracket, or (inside a group) the ", "
  // that ends an item.
  Doc doc(bool in_group) {
    const std::size_t start = pos_;
    Doc d;
    std::size_t text_start = pos_;
    const auto flush = [&] {
      if (pos_ > text_start) d.pieces.push_back({s_.substr(text_start, pos_ - text_start), 0, {}});
    };
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '"') {
        skip_quoted();
      } else if (is_open(c)) {
        flush();
        d.pieces.push_back(group());
        text_start = pos_;
      } else if (in_group && (is_close(c) || s_.substr(pos_).starts_with(", "))) {
        break;
      } else {
        ++pos_;
      }
    }
    flush();
    d.text = s_.substr(start, pos_ - start);
    return d;
  }

  Piece group() {
    const std::size_t start = pos_;
    Piece g{{}, s_[pos_++], {}};
    if (g.open == '{' && pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    while (pos_ < s_.size() && !is_close(s_[pos_])) {
      g.items.push_back(doc(true));
      if (s_.substr(pos_).starts_with(", ")) pos_ += 2;
    }
    // "{ a }": the blank before the brace belongs to the layout.
    if (g.open == '{' && !g.items.empty() && g.items.back().text.ends_with(' ')) {
      Doc& last = g.items.back();
      last.text.remove_suffix(1);
      if (!last.pieces.empty() && last.pieces.back().open == 0) {
        last.pieces.back().text.remove_suffix(1);
        if (last.pieces.back().text.empty()) last.pieces.pop_back();
      }
    }
    if (pos_ < s_.size()) ++pos_;
    g.text = s_.substr(start, pos_ - start);
    return g;
  }

  void skip_quoted() {
    for (++pos_; pos_ < s_.size() && s_[pos_] != '"'; ++pos_) {
      if (s_[pos_] == '\\') ++pos_;
    }
    ++pos_;
  }

  static std::size_t column(const std::string& out) {
    const std::size_t line = out.rfind('\n');
    return line == std::string::npos ? out.size() : out.size() - line - 1;
  }

  static void print(const Doc& d, std::size_t width, std::size_t indent, std::string& out) {
    for (const Piece& p : d.pieces) {
      if (p.open == 0 || p.items.empty() || column(out) + p.text.size() <= width) {
        out.append(p.text);
        continue;
      }
      out.push_back(p.open);
      for (std::size_t i = 0; i < p.items.size(); ++i) {
        out.append(i == 0 ? "\n" : ",\n");
        out.append(indent + 2, ' ');
        print(p.items[i], width, indent + 2, out);
      }
      out.push_back('\n');
      out.append(indent, ' ');
      out.push_back(p.text.back());
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace parser::testing
