#pragma once
// Dear ImGui without a window for the editor's UI tests: a context with a fixed display, frames
// driven by hand, mouse input, and a stand-in renderer back end that answers the managed
// textures as a real one would (WantCreate gets an id and OK, WantUpdates OK, WantDestroy
// Destroyed) and remembers what it did.
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

namespace vlk::editor_ui::testkit {

class ImGuiKit {
 public:
  explicit ImGuiKit(ImVec2 display = ImVec2(1280.0f, 800.0f)) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    io.BackendRendererName = "velkor-test-kit";
  }
  ImGuiKit(const ImGuiKit&) = delete;
  ImGuiKit& operator=(const ImGuiKit&) = delete;
  ~ImGuiKit() {
    if (ImGui::GetCurrentContext() == context_) {
      // As a back end's shutdown does: every texture it still holds is destroyed.
      for (ImTextureData* tex : ImGui::GetPlatformIO().Textures)
        if (tex->Status != ImTextureStatus_Destroyed) destroy(tex);
    }
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
  }

  // One frame: `body` runs inside a window that covers the display; then the frame is rendered
  // and the stand-in back end handles the texture requests.
  void frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    ImGui::Render();
    play_back_end();
  }

  void mouse_at(ImVec2 at) { ImGui::GetIO().AddMousePosEvent(at.x, at.y); }
  void mouse_button(bool down) { ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, down); }

  // The ids of textures the back end made and has not destroyed since.
  const std::set<ImTextureID>& live() const { return live_; }
  int created() const { return created_; }
  int destroyed() const { return destroyed_; }

  // The texture ids the last rendered frame drew with.
  static std::vector<ImTextureID> drawn_textures() {
    std::vector<ImTextureID> ids;
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return ids;
    for (const ImDrawList* list : data->CmdLists)
      for (const ImDrawCmd& cmd : list->CmdBuffer)
        if (cmd.UserCallback == nullptr) ids.push_back(cmd.GetTexID());
    return ids;
  }

  ImGuiContext* context() const { return context_; }

 private:
  void play_back_end() {
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
      switch (tex->Status) {
        case ImTextureStatus_WantCreate:
          tex->SetTexID(static_cast<ImTextureID>(next_id_++));
          tex->SetStatus(ImTextureStatus_OK);
          live_.insert(tex->GetTexID());
          ++created_;
          break;
        case ImTextureStatus_WantUpdates: tex->SetStatus(ImTextureStatus_OK); break;
        case ImTextureStatus_WantDestroy: destroy(tex); break;
        default: break;
      }
    }
  }

  void destroy(ImTextureData* tex) {
    live_.erase(tex->GetTexID());
    tex->SetTexID(ImTextureID_Invalid);
    tex->SetStatus(ImTextureStatus_Destroyed);
    ++destroyed_;
  }

  ImGuiContext* previous_ = nullptr;
  ImGuiContext* context_ = nullptr;
  std::uint64_t next_id_ = 1;
  std::set<ImTextureID> live_;
  int created_ = 0;
  int destroyed_ = 0;
};

}  // namespace vlk::editor_ui::testkit
