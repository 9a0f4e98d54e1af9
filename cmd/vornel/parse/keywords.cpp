/*
 * Builds the two word tables that decide which words a tokenizer reports under a kind of their
 * own. Each table is a function-local static: it is built on the first call, and later calls
 * return a reference to the same object.
 */
#include "cmd/vornel/parse/keywords.h"

namespace vornel::kw {

const symbolizer::KeywordTable& CommandKeywords() {
  // Words that share a kind, such as JSON and YAML under Encoding, differ only in the token's
  // literal, so a parser that accepts the kind has to keep or compare the literal as well.
  static const symbolizer::KeywordTable table{
      {"exit", Exit},          {"help", Help},
      {"get", Get},            {"set", Set},
      {"wipe", Wipe},          {"as", As},
      {"from", From},          {"into", Into},
      {"with", With},          {"config", Config},
      {"basefuel", ConfigParam}, {"hexbigint", ConfigParam},
      {"hexbytes", ConfigParam}, {"designated", Designated},
      {"sender", Sender},      {"receiver", Receiver},
      {"big", Big},            {"manifest", Manifest},
      {"users", Users},        {"register", Register},
      {"logics", Logics},      {"compile", Compile},
      {"engines", Engines},    {"VOLM", Volm},
      {"deploy", Deploy},      {"invoke", Invoke},
      {"callencode", Callencode}, {"calldecode", Calldecode},
      {"errdecode", Errdecode}, {"slothash", Slothash},
      {"convert", Convert},    {"ZUNA", Encoding},
      {"JSON", Encoding},      {"YAML", Encoding},
      {"BIN", Codeform},       {"HEX", Codeform},
      {"ASM", Codeform},
  };
  return table;
}

const symbolizer::KeywordTable& ValueKeywords() {
  static const symbolizer::KeywordTable table{
      {"big", Big},
      {"true", symbolizer::TokenBoolean},  {"false", symbolizer::TokenBoolean},
      {"TRUE", symbolizer::TokenBoolean},  {"FALSE", symbolizer::TokenBoolean},
      {"True", symbolizer::TokenBoolean},  {"False", symbolizer::TokenBoolean},
  };
  return table;
}

}  // namespace vornel::kw
