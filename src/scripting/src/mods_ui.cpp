#include <vlk/scripting/mods_ui.hpp>

#include <algorithm>
#include <utility>

#include <lauxlib.h>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/scripting/mod_errors.hpp>

#include "ui_api.hpp"

namespace vlk::scripting {

ModsUi::ModsUi(CommandSink sink, Limits limits, ApiConfig api)
    : sink_(std::move(sink)), limits_(limits), api_(api) {}

ModsUi::~ModsUi() = default;

CallResult ModsUi::add_mod(ModInfo info, std::string_view main) {
  VLK_LOG_SCOPE("ModsUi::add_mod", "mod={} version={} main={}", log::untrusted(info.id, 64),
                log::untrusted(info.version, 32), log::untrusted(main, 128));
  if (find(info.id) != nullptr) {
    return CallResult{Outcome::error, fmt::format("mod '{}' is already loaded", info.id), {}, 0};
  }
  auto mod = std::make_unique<Mod>();
  mod->info = std::move(info);
  mod->context = Context::ui;
  mod->api = api_;
  mod->state = have_snapshot_ ? &snapshot_ : nullptr;
  mod->world = &world_;
  Mod* const raw = mod.get();
  const CallResult bound =
      detail::bind_mod(*mod, limits_, [this, raw](lua_State* L, int vlk) { detail::UiApi::bind(*this, *raw, L, vlk); });
  if (!bound.ok()) return bound;
  call_commands_ = 0;
  CallResult result = detail::run_main(*mod, main);
  if (!result.ok()) {
    // Its entries and dialogs must not outlive the sandbox their functions live in.
    drop_items_of(raw);
    return result;
  }
  VLK_LOG_INFO("mods", "mod '{}' {} loaded (ui, load order {})", log::untrusted(mod->info.id, 128),
               log::untrusted(mod->info.version, 64), mods_.size() + 1);
  mods_.push_back(std::move(mod));
  return result;
}

void ModsUi::drop_items_of(const Mod* mod) {
  std::vector<int> dropped;
  for (auto it = extras_refs_.begin(); it != extras_refs_.end();) {
    if (it->second.first == mod) {
      dropped.push_back(it->first);
      it = extras_refs_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = open_dialogs_.begin(); it != open_dialogs_.end();) {
    if (it->second->mod == mod) {
      dropped.push_back(it->first);
      it = open_dialogs_.erase(it);
    } else {
      ++it;
    }
  }
  const auto gone = [&](int id) { return std::find(dropped.begin(), dropped.end(), id) != dropped.end(); };
  std::erase_if(extras_, [&](const ExtrasEntry& entry) { return gone(entry.id); });
  std::erase_if(new_dialogs_, [&](const UiDialog& dialog) { return gone(dialog.id); });
}

void ModsUi::refresh(const sim::GameState& state, const WorldView& world) {
  if (&state != &snapshot_) snapshot_ = state;
  world_ = world;
  have_snapshot_ = true;
  for (const auto& mod : mods_) mod->state = &snapshot_;
}

void ModsUi::notify(UiEvent event, std::string_view name, std::int64_t id) {
  const auto index = static_cast<std::size_t>(event);
  if (index >= detail::kUiHooks.size()) return;
  const std::string_view hook = detail::kUiHooks[index];
  for (const auto& mod : mods_) {
    if (!detail::has_named(*mod, hook)) continue;
    call_commands_ = 0;
    auto describe = [&] { return CallDetails{fmt::format("name={} id={}", log::untrusted(name, 128), id), date()}; };
    mod->box->protect(
        hook,
        [&](lua_State* L) {
          if (!detail::push_list(L, mod->handlers_ref, hook)) return;
          const int list = lua_gettop(L);
          const auto n = static_cast<lua_Integer>(lua_rawlen(L, list));
          for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, list, i);
            lua_createtable(L, 0, 3);
            detail::set_string(L, "hook", hook);
            detail::set_string(L, "name", name);
            detail::set_integer(L, "id", id);
            lua_call(L, 1, 0);
          }
        },
        describe);
  }
}

std::vector<UiMessage> ModsUi::take_messages() { return std::exchange(messages_, {}); }

bool ModsUi::activate_extras(int id) {
  const auto it = extras_refs_.find(id);
  if (it == extras_refs_.end()) {
    VLK_LOG_WARN("mods", "ModsUi::activate_extras: no entry {}", id);
    return false;
  }
  const auto [mod, ref] = it->second;
  call_commands_ = 0;
  auto describe = [&] { return CallDetails{fmt::format("entry={}", id), date()}; };
  mod->box->protect(
      "extras_entry",
      [ref](lua_State* L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_call(L, 0, 0);
      },
      describe);
  return true;
}

std::vector<UiDialog> ModsUi::take_dialogs() { return std::exchange(new_dialogs_, {}); }

std::vector<ModSuspension> ModsUi::take_suspensions() {
  std::vector<ModSuspension> out;
  for (const auto& mod : mods_) {
    if (auto suspension = mod->box->take_suspension()) out.push_back(std::move(*suspension));
  }
  return out;
}

bool ModsUi::close_dialog(int id, std::string_view button,
                          std::span<const std::pair<std::string, std::int64_t>> values) {
  const auto it = open_dialogs_.find(id);
  if (it == open_dialogs_.end()) {
    VLK_LOG_WARN("mods", "ModsUi::close_dialog: no open dialog {}", id);
    return false;
  }
  OpenDialog& dialog = *it->second;
  const bool known = std::any_of(dialog.buttons.begin(), dialog.buttons.end(),
                                 [&](const UiDialogButton& b) { return b.id == button; });
  if (!known) {
    VLK_LOG_WARN("mods", "ModsUi::close_dialog: dialog {} of mod '{}' has no button '{}'", id,
                 log::untrusted(dialog.mod->info.id, 128), log::untrusted(button, 64));
    return false;
  }
  for (const auto& [field_id, value] : values) {
    for (UiDialogField& field : dialog.fields) {
      if (field.id == field_id) field.value = std::clamp(value, field.min, field.max);
    }
  }
  const std::unique_ptr<OpenDialog> closed = std::move(it->second);
  open_dialogs_.erase(it);
  if (closed->on_close != LUA_NOREF) {
    call_commands_ = 0;
    closing_chain_ = closed->chain;
    auto describe = [&] {
      return CallDetails{fmt::format("dialog={} button={}", id, log::untrusted(button, 64)), date()};
    };
    closed->mod->box->protect(
        "dialog.on_close",
        [&](lua_State* L) {
          lua_rawgeti(L, LUA_REGISTRYINDEX, closed->on_close);
          luaL_unref(L, LUA_REGISTRYINDEX, closed->on_close);
          lua_pushlstring(L, button.data(), button.size());
          lua_createtable(L, 0, static_cast<int>(closed->fields.size()));
          for (const UiDialogField& field : closed->fields) detail::set_integer(L, field.id, field.value);
          lua_call(L, 2, 0);
        },
        describe);
    closing_chain_ = -1;
  }
  return true;
}

const Sandbox* ModsUi::sandbox(std::string_view mod_id) const {
  const Mod* mod = find(mod_id);
  return mod != nullptr ? mod->box.get() : nullptr;
}

std::vector<std::string> ModsUi::bound_api(std::string_view mod_id) const {
  Mod* mod = find(mod_id);
  return mod != nullptr ? detail::bound_names(*mod) : std::vector<std::string>{};
}

ModsUi::Mod* ModsUi::find(std::string_view mod_id) const {
  for (const auto& mod : mods_) {
    if (mod->info.id == mod_id) return mod.get();
  }
  return nullptr;
}

std::string ModsUi::date() const { return have_snapshot_ ? game_date_text(snapshot_) : std::string(); }

}  // namespace vlk::scripting
