#pragma once
// What the tests of saving and loading share: the user folders of a game driver, the notices
// queued, frames until a condition holds, and ways to hold the writer inside its writes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"

namespace vlk::app::save_kit {

namespace fs = std::filesystem;
using game_kit::GameDriver;

inline UserDirs dirs_of(GameDriver& g) { return g.d.kit().config().dirs; }

// Every file of the folder with its bytes, by name.
inline std::map<std::string, std::vector<std::uint8_t>> folder_files(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::read_file(entry.path());
  }
  return files;
}

// The queued notices whose lines, joined by blanks, hold the text.
inline std::size_t notices_holding(GameApp& app, std::string_view wanted) {
  std::size_t count = 0;
  for (const Notice& n : GameAppAccess::notices(app)) {
    if (!n.message) continue;
    std::string joined;
    for (const std::string& line : n.message->lines) joined += line + " ";
    if (joined.find(wanted) != std::string::npos) ++count;
  }
  return count;
}

// Whether a queued notice's lines, joined by blanks, hold the text.
inline bool notice_holds(GameApp& app, std::string_view wanted) { return notices_holding(app, wanted) > 0; }

// Whether a queued notice holds the start of an own text in the game's language.
inline bool has_notice(GameApp& app, Text id) { return notice_holds(app, text(id, app.language()).substr(0, 8)); }

// Frames until `done` holds; false after 20 s (a hang guard).
inline bool frames_until(GameDriver& g, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g.d.frame();
  }
  return true;
}

// Frames until every outcome of the writer, and the end of a whole-map picture's job, is reported.
inline bool frames_until_reported(GameDriver& g) {
  return frames_until(g, [&] { return g.app().saves_pending() == 0 && g.app().picture_job() == nullptr; });
}

// Frames until the last save given is reported (its recording may still be written).
inline bool frames_until_landed(GameDriver& g) {
  return frames_until(g, [&] { return g.app().last_save_landed().has_value(); });
}

// A gate that holds the writer thread with a write of its own until the test opens it (at the
// latest when the gate goes); the thread's id is noted.
struct WriterGate {
  explicit WriterGate(GameApp& app) {
    GameAppAccess::writes(app).submit(
        [go = gate.get_future().share(), id = writer] {
          *id = std::this_thread::get_id();
          go.wait();
          return WriteResult{true, {}};
        },
        {});
  }
  WriterGate(const WriterGate&) = delete;
  WriterGate& operator=(const WriterGate&) = delete;
  ~WriterGate() { open(); }
  void open() {
    if (!opened) gate.set_value();
    opened = true;
  }

  std::promise<void> gate;
  bool opened = false;
  std::shared_ptr<std::atomic<std::thread::id>> writer = std::make_shared<std::atomic<std::thread::id>>();
};

// Holds the writer inside its writes: each slot, autosave and recording write stops in the middle
// (its folder found, its files not written yet) until the test lets it go on. The writes' kinds
// are noted in the order done, and a write into a folder named in `failing` fails there. The
// state is shared with the writes given, which may outlive the hold.
class WriterHold {
 public:
  explicit WriterHold(GameApp& app, bool holding = true) {
    state_->holding = holding;
    SaveStoreAccess::set_inside(GameAppAccess::store(app), [state = state_](std::string_view what, const fs::path& folder) {
      std::unique_lock lock(state->mutex);
      state->kinds.emplace_back(what);
      state->held = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->steps > 0 || !state->holding; });
      if (state->steps > 0) --state->steps;
      state->held = false;
      if (const auto next = state->failing_next.find(std::string(what)); next != state->failing_next.end()) {
        state->failing_next.erase(next);
        throw std::runtime_error("the test's disk refuses this " + std::string(what));
      }
      if (state->failing.contains(folder.filename().string())) {
        throw std::runtime_error("the test's disk refuses " + folder.filename().string());
      }
    });
  }
  WriterHold(const WriterHold&) = delete;
  WriterHold& operator=(const WriterHold&) = delete;
  ~WriterHold() { release(); }

  // Waits until a write stands held; false after 20 s (a hang guard).
  bool wait_held() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->held && state_->steps == 0; });
  }
  // Lets the held write go on.
  void step() {
    const std::lock_guard lock(state_->mutex);
    ++state_->steps;
    state_->changed.notify_all();
  }
  // Holds no more writes.
  void release() {
    const std::lock_guard lock(state_->mutex);
    state_->holding = false;
    state_->changed.notify_all();
  }
  // The next write of the kind ("slot", "autosave", "recording") fails, once.
  void fail_next(std::string kind) {
    const std::lock_guard lock(state_->mutex);
    state_->failing_next.insert(std::move(kind));
  }
  void fail(std::string folder) {
    const std::lock_guard lock(state_->mutex);
    state_->failing.insert(std::move(folder));
  }
  std::vector<std::string> kinds() {
    const std::lock_guard lock(state_->mutex);
    return state_->kinds;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    bool held = false;
    int steps = 0;
    std::set<std::string> failing;
    std::multiset<std::string> failing_next;
    std::vector<std::string> kinds;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};


// Each of the three autosave folders holds a landed autosave, a few frames apart, AUTO01 the
// oldest; false when one did not land.
inline bool fill_autosave_folders(GameDriver& g) {
  for (int n = 0; n < 3; ++n) {
    g.d.frames(2);
    if (!game_kit::landed(g.app(), g.app().autosave())) return false;
  }
  return true;
}

// Slot 3 holds a landed save labelled "ALT", and a newer one labelled "NEU" stands held inside its
// write, which fails when the hold lets it go if `fails`. Null when that could not be set up.
inline std::unique_ptr<WriterHold> newer_save_held(GameDriver& g, bool fails) {
  if (!game_kit::landed(g.app(), g.app().save_slot(3, "ALT"))) return nullptr;
  g.d.frames(3);
  auto hold = std::make_unique<WriterHold>(g.app());
  if (fails) hold->fail("SAV03");
  if (!g.app().save_slot(3, "NEU") || !hold->wait_held()) return nullptr;
  return hold;
}

// The canvas point in the middle of the open list window's box.
inline std::optional<render::Point> list_point(GameApp& app, std::uint16_t code) {
  const ui::TitleFlow& flow = GameAppAccess::flow(app);
  for (const ui::HitEntry& e : flow.list_window().hits) {
    if (e.kind != 0 && e.id == code) {
      return render::Point{flow.list_position().x + (e.x1 + e.x2) / 2, flow.list_position().y + (e.y1 + e.y2) / 2};
    }
  }
  return std::nullopt;
}

// The middle of the box `code` of the open game window `name`.
using game_kit::window_point;

}  // namespace vlk::app::save_kit
