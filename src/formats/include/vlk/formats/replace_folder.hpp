#pragma once
// Replacing a folder as a whole: the new content is written into a folder beside it, which then
// takes the folder's place in one step. Until then the folder keeps its earlier content; a failure
// part way (a full disk, a file that cannot be written) leaves it as it was and removes what was
// written.
#include <filesystem>
#include <functional>
#include <string_view>

namespace vlk::formats {

// Puts the complete folder `staged` in the place of `target`. Where the file system can, both
// names are exchanged at once, so `target` always names a whole folder and the former target ends
// up under `staged`; elsewhere `target` is first renamed to `aside` (renamed back when the second
// rename fails). Returns where the former target now lies, or an empty path when there was none.
// Throws FormatError ("{target}: cannot put the new folder in place: {reason}") with `target`
// unchanged.
std::filesystem::path swap_in_folder(const std::filesystem::path& staged, const std::filesystem::path& target,
                                     const std::filesystem::path& aside);

// A folder written anew beside its target and swapped in by `commit`. The staging folder is a
// fresh hidden sibling ".<name>.new-<n>" (the target's missing parent folders are created for
// it); a replacer destroyed without `commit` removes it together with the parents it created.
// Throws FormatError for what cannot be done; the target is then unchanged.
class FolderReplacer {
 public:
  explicit FolderReplacer(const std::filesystem::path& target);
  FolderReplacer(const FolderReplacer&) = delete;
  FolderReplacer& operator=(const FolderReplacer&) = delete;
  ~FolderReplacer();

  // The folder to write the new content into.
  const std::filesystem::path& staging() const noexcept { return staging_; }

  // Brings the entries of the present target that the new content lacks into the staging folder,
  // so that they stay after the swap: files as hard links (copies where the file system has
  // none), symbolic links as links (never followed), folders whole. A folder present in both is
  // merged entry by entry; an entry that the new content has in the same spelling or in another
  // letter case is left behind (it would be a stale variant of the new one), and so is every
  // entry whose path below the target ("a/b", '/' between folders) `keep` refuses. A device,
  // pipe or socket cannot be kept and throws.
  void carry_over(const std::function<bool(std::string_view path)>& keep);

  // Puts the staging folder in the target's place (swap_in_folder) and removes the former
  // target. Throws FormatError with the target unchanged.
  void commit();

 private:
  void discard() noexcept;

  std::filesystem::path target_;
  std::filesystem::path staging_;
  std::filesystem::path created_;  // the highest parent folder created for the staging folder
  bool committed_ = false;
};

}  // namespace vlk::formats
