#pragma once
// The tab-separated lines that edition manifests and import records share. Private to the
// content module.
#include <string_view>
#include <vector>

namespace vlk::content::detail {

// The fields of one line, split at every tab; a line without tabs is one field.
inline std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

}  // namespace vlk::content::detail
