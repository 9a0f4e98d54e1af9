#pragma once
// A lab file as a hand, a bad disk or another program may leave it: one
// member deleted, renamed (a letter added) or set to null, the others in
// their places, written back as the lab writes its files.
#include <string>
#include <vector>

#include "engineio/json.h"

namespace vornel::core::testing {

enum class Edit { Delete, Rename, Null };

// The text with the member at path (its keys from the top) edited.
inline std::string Edited(const std::string& text, const std::vector<std::string>& path, Edit how) {
  engineio::Json doc = engineio::Json::parse(text);
  engineio::Json* parent = &doc;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) parent = &parent->at(path[i]);
  engineio::Json out = engineio::Json::object();
  for (auto& [key, value] : parent->items()) {
    if (key != path.back()) {
      out[key] = value;
    } else if (how == Edit::Rename) {
      out[key + "x"] = value;
    } else if (how == Edit::Null) {
      out[key] = nullptr;
    }
  }
  *parent = std::move(out);
  return doc.dump(1, '\t');
}

}  // namespace vornel::core::testing
