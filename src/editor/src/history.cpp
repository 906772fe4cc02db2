/*
 * Records edits as byte differences between two file images and keeps them in a bounded undo list.
 * diff produces the runs, and apply plays them forward or backward on an image. History only moves
 * its cursor and hands out steps, so undo and redo change no image by themselves. Steps before the
 * cursor can be undone, those from it onward redone.
 */
#include <vlk/editor/history.hpp>

#include <algorithm>
#include <array>
#include <iterator>

#include <vlk/core/log.hpp>

namespace vlk::editor {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The runs of one slot whose old and new contents have the same length.
std::vector<Run> runs_in_place(const Bytes& before, const Bytes& after, std::size_t gap) {
  std::vector<Run> runs;
  const std::size_t size = before.size();
  std::size_t i = 0;
  while (i < size) {
    if (before[i] == after[i]) {
      ++i;
      continue;
    }
    // The run ends after the last differing byte once `gap` equal bytes follow it, or at the end
    // of the slot. With gap 2 and differences at 3, 5 and 9, the runs cover 3 to 5 and 9 alone.
    // With gap 0 each differing byte gets its own run.
    std::size_t end = i + 1;
    std::size_t equal = 0;
    for (std::size_t j = end; j < size && equal < gap; ++j) {
      if (before[j] == after[j]) {
        ++equal;
      } else {
        equal = 0;
        end = j + 1;
      }
    }
    const auto from = static_cast<std::ptrdiff_t>(i);
    const auto to = static_cast<std::ptrdiff_t>(end);
    runs.push_back(Run{static_cast<std::uint32_t>(i), Bytes(before.begin() + from, before.begin() + to),
                       Bytes(after.begin() + from, after.begin() + to)});
    i = end;
  }
  return runs;
}

// A change of length marks a replaced file; runs_in_place always stores equally long sides, so the
// two forms cannot be confused.
bool whole_file(const Run& run) noexcept { return run.offset == 0 && run.before.size() != run.after.size(); }

}  // namespace

std::string_view image_file_name(std::size_t slot) noexcept {
  if (slot < save::kMapFileCount) return save::kSpecs[slot].name;
  static constexpr std::array<std::string_view, 3> kOwn = {"catalogue extension", "piece layer", "extra buses"};
  if (slot < kImageSlots) return kOwn[slot - save::kMapFileCount];
  return "?";
}

std::vector<FileDiff> diff(const FileImage& before, const FileImage& after, std::size_t gap) {
  std::vector<FileDiff> out;
  for (std::size_t slot = 0; slot < kImageSlots; ++slot) {
    const Bytes& old_file = before[slot];
    const Bytes& new_file = after[slot];
    FileDiff file_diff{static_cast<save::SaveFile>(slot), {}};
    if (old_file.size() == new_file.size()) {
      file_diff.runs = runs_in_place(old_file, new_file, gap);
    } else {
      // Only the map files are expected to keep their length; the editor's own slots may grow or
      // shrink without a message.
      if (slot < save::kMapFileCount) {
        VLK_LOG_ERROR("editor", "diff: {} has {} bytes before and {} after; stored as one run", image_file_name(slot),
                      old_file.size(), new_file.size());
      }
      file_diff.runs.push_back(Run{0, old_file, new_file});
    }
    if (!file_diff.runs.empty()) out.push_back(std::move(file_diff));
  }
  return out;
}

bool apply(FileImage& image, const std::vector<FileDiff>& diffs, bool forward) {
  for (const FileDiff& file_diff : diffs) {
    const auto slot = static_cast<std::size_t>(file_diff.file);
    if (slot >= kImageSlots) {
      VLK_LOG_ERROR("editor", "undo data names file {} of {}", slot, kImageSlots);
      return false;
    }
    const Bytes& file = image[slot];
    // Everything is checked before the first write, so a false result leaves the image untouched.
    // A replaced file must equal the side being left, while an in-place run is only tested against
    // the file's length.
    for (const Run& run : file_diff.runs) {
      if (whole_file(run)) {
        if (file != (forward ? run.before : run.after)) {
          VLK_LOG_ERROR("editor", "undo data for {} does not match the current file", image_file_name(slot));
          return false;
        }
      } else if (file.size() < std::size_t{run.offset} + run.before.size()) {
        VLK_LOG_ERROR("editor", "undo run {}+{} lies outside {} ({} bytes)", run.offset, run.before.size(),
                      image_file_name(slot), file.size());
        return false;
      }
    }
  }
  for (const FileDiff& file_diff : diffs) {
    Bytes& file = image[static_cast<std::size_t>(file_diff.file)];
    for (const Run& run : file_diff.runs) {
      const Bytes& bytes = forward ? run.after : run.before;
      if (whole_file(run)) {
        file = bytes;
      } else {
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(run.offset));
      }
    }
  }
  return true;
}

// An estimate for the memory limit: a 5-character label, no commands and one run of 3 bytes give
// 80 + 5 + 32 + 56 + 6 = 179. A stored step must not change, because push subtracts the same
// figure when it drops the step.
std::size_t Step::bytes() const noexcept {
  std::size_t total = 80 + label.size();
  for (const std::string& text : commands) total += 32 + text.size();
  for (const FileDiff& file_diff : diffs) {
    total += 32;
    for (const Run& run : file_diff.runs) total += 56 + run.before.size() + run.after.size();
  }
  return total;
}

void History::push(Step step) {
  // A new step discards whatever could still be redone.
  while (cursor_ < steps_.size()) {
    bytes_ -= steps_.back().bytes();
    steps_.pop_back();
  }
  // Measured before the move, which may empty the step.
  bytes_ += step.bytes();
  steps_.push_back(std::move(step));
  cursor_ = steps_.size();
  // min_steps wins over max_bytes: with limits of 1000 bytes and 2 steps, three steps of 600
  // shrink to two, although 1200 is still too much. The cursor moves down with each dropped front
  // step to stay at the end.
  while (bytes_ > limits_.max_bytes && steps_.size() > limits_.min_steps) {
    bytes_ -= steps_.front().bytes();
    steps_.pop_front();
    --cursor_;
    ++dropped_;
  }
}

const Step* History::undo() noexcept {
  if (cursor_ == 0) return nullptr;
  // With three steps and the cursor at 3, this returns index 2 and leaves the cursor at 2, where
  // redo finds the same step. The pointer refers to the history's own copy, which a later push or
  // clear can remove.
  --cursor_;
  return &steps_[cursor_];
}

const Step* History::redo() noexcept {
  if (cursor_ == steps_.size()) return nullptr;
  return &steps_[cursor_++];
}

void History::clear() noexcept {
  steps_.clear();
  cursor_ = 0;
  bytes_ = 0;
}

}  // namespace vlk::editor
