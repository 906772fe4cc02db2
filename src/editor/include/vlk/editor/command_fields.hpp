#pragma once
// The field lists of the editor's command records. Every record names its fields once, in order,
// as (key, member) pairs; the text form, the JSON form and the JSON reader all walk that list, so
// a field's key is always its member's name and the three forms cannot drift apart.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace vlk::editor {

// One field of a record: its key and the member it names (a 32-bit integer or a text).
template <typename Record, typename Value>
struct Field {
  std::string_view key;
  Value Record::*member;
};

template <typename Record, typename Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member) noexcept {
  return Field<Record, Value>{key, member};
}

// Calls `visit` with every field of `Record` in order.
template <typename Record, typename Visit>
constexpr void for_each_field(Visit&& visit) {
  std::apply([&visit](const auto&... fields) { (visit(fields), ...); }, Record::fields());
}

}  // namespace vlk::editor
