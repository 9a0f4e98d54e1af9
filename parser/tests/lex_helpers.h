#pragma once
// Shared by the lexer tests: pull a whole source through the lexer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/lexer.h"

namespace parser::testing {

// The printed tokens joined by blanks; a lexer error ends the text with
// "error: " and its message.
inline std::string lex_text(std::string_view source) {
  Lexer lexer = create_lexer(source);
  std::string out;
  for (int guard = 0; guard < 10000; ++guard) {
    LexItem item = next_token(lexer);
    if (!item) return out + (out.empty() ? "" : " ") + "error: " + parse_error_text(item.error());
    if (!*item) return out;
    if (!out.empty()) out += ' ';
    out += token_text((*item)->token);
  }
  ADD_FAILURE() << "lexer never ended";
  return out;
}

// Every triple of a source that lexes without error.
inline std::vector<TokenTriple> lex_triples(std::string_view source) {
  Lexer lexer = create_lexer(source);
  std::vector<TokenTriple> out;
  for (int guard = 0; guard < 10000; ++guard) {
    LexItem item = next_token(lexer);
    if (!item) {
      ADD_FAILURE() << "unexpected error: " << parse_error_text(item.error());
      return out;
    }
    if (!*item) return out;
    out.push_back(**item);
  }
  ADD_FAILURE() << "lexer never ended";
  return out;
}

}  // namespace parser::testing
