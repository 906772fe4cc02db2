#pragma once
// The formats module's face of the file layer's folder replacement (vlk/core/files.hpp): the same
// guarantees, with the layer's errors given as FormatError, which the module's callers expect.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <vlk/core/files.hpp>

namespace vlk::formats {

// files::FolderReplacer with FormatError for its errors: the new content is written into
// `staging()` beside the target and takes the target's place in one step at `commit`; until then
// the target keeps its earlier content, and a replacer destroyed without `commit` removes what
// was written.
class FolderReplacer {
 public:
  explicit FolderReplacer(const std::filesystem::path& target);

  const std::filesystem::path& staging() const noexcept { return replacer_->staging(); }
  void carry_over(const std::function<bool(std::string_view path)>& keep);
  void commit();

 private:
  std::optional<files::FolderReplacer> replacer_;
};

}  // namespace vlk::formats
