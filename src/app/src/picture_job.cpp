/*
 * Renders a map into an image file on a worker thread, and builds time-stamped names for such
 * files. The constructor starts make_map_picture on a state shared with the worker, which reports
 * percent and polls cancel there while it runs. The result is stored first and done is set
 * afterwards, so take(), which does not lock, belongs after finished() returns true or wait()
 * returns.
 */
#include <vlk/app/picture_job.hpp>

#include <ctime>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/render/full_map.hpp>

namespace vlk::app {

PictureJob::PictureJob(PictureInput input) : state_(std::make_shared<State>()) {
  // The worker holds its own share of the state, so the state outlives whichever lets go last.
  worker_ = std::thread([state = state_, input = std::move(input)]() mutable {
    PictureResult result = make_map_picture(std::move(input), state->percent, state->cancel);
    state->result = std::move(result);
    {
      // Setting done under the mutex publishes the result stored above: whoever reads done as true
      // under this mutex also sees that result.
      const std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->done_changed.notify_all();
  });
}

bool PictureJob::finished() const {
  const std::lock_guard lock(state_->mutex);
  return state_->done;
}

void PictureJob::wait() const {
  std::unique_lock lock(state_->mutex);
  // The predicate returns at once when the worker has already finished, and ignores spurious
  // wakeups.
  state_->done_changed.wait(lock, [this] { return state_->done; });
}

PictureJob::~PictureJob() {
  // Cancelling before the join lets the renderer stop at its next progress call instead of
  // finishing the picture.
  state_->cancel.exchange(true);
  if (worker_.joinable()) worker_.join();
}

// Leaves an empty result behind, so a second call returns a default one.
PictureResult PictureJob::take() { return std::exchange(state_->result, PictureResult{}); }

PictureResult make_map_picture(PictureInput input, std::atomic<int>& percent, const std::atomic<bool>& cancel) {
  PictureResult result;
  result.file = input.file;
  const std::string label{content::format_label(input.format)};
  VLK_LOG_SCOPE("MapPicture", "file={} format={} scale={}", log::path_str(input.file), label, input.scale);
  try {
    if (!input.kit) {
      result.error = "no renderer available";
      return result;
    }
    // The pointer is set here, after the last move of input, because it must refer to this copy's
    // own reference.
    if (input.hd) input.hd->reference = &input.reference;
    render::MapRenderer renderer(input.kit->graphics, input.kit->tables);
    render::FullMapOptions options;
    options.hd = input.hd ? &*input.hd : nullptr;
    options.scale = input.scale;
    options.progress = [&percent, &cancel](int p) {
      percent.exchange(p);
      // False asks the renderer to stop; a missing picture is then reported as cancelled.
      return !cancel.load();
    };
    const std::optional<render::Rgba32Image> picture =
        render::render_full_map(renderer, input.map, input.palette, options);
    if (!picture) {
      result.error = "cancelled";
      return result;
    }
    result.width = picture->size.w;
    result.height = picture->size.h;
    if (content::write_picture(input.file, input.format, static_cast<std::uint32_t>(picture->size.w),
                               static_cast<std::uint32_t>(picture->size.h), picture->bytes)) {
      percent.exchange(100);
      result.ok = true;
    } else {
      result.error = "the file could not be written";
    }
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "map picture {}: {}", log::path_str(input.file), e.what());
    result.ok = false;
    result.error = e.what();
  } catch (...) {
    VLK_LOG_ERROR("app", "map picture {}: unknown error", log::path_str(input.file));
    result.ok = false;
    result.error = "unknown error";
  }
  return result;
}

std::string picture_time_stamp(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 202403.
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

// Tries the plain name, then suffixes -2 to -999; the final -x name is returned without a lookup.
std::filesystem::path unique_picture_path(const std::filesystem::path& folder, std::string_view stamp,
                                          content::ImageFormat format) {
  const std::string_view ext = content::format_label(format);
  // A name whose status cannot be read counts as free.
  const auto taken = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec) && !ec;
  };
  std::filesystem::path candidate = folder / fmt::format("T6MAP-{}.{}", stamp, ext);
  if (!taken(candidate)) return candidate;
  for (int n = 2; n <= 999; ++n) {
    candidate = folder / fmt::format("T6MAP-{}-{}.{}", stamp, n, ext);
    if (!taken(candidate)) return candidate;
  }
  return folder / fmt::format("T6MAP-{}-x.{}", stamp, ext);
}

}  // namespace vlk::app
