#pragma once
// Keeps the mouse inside the game window while the player wants it and nothing asks to let it
// out, through a grabber that talks to the platform.
namespace vlk::app {

class MouseGrabber {
 public:
  MouseGrabber() = default;
  MouseGrabber(const MouseGrabber&) = delete;
  MouseGrabber& operator=(const MouseGrabber&) = delete;
  virtual ~MouseGrabber() = default;
  // Whether the platform accepted the grab (or its release).
  virtual bool set_grab(bool on) = 0;
};

struct ConfineSituation {
  bool wanted = false;  // the confine setting is on and the run is not headless
  bool focused = false;
  bool dialog_open = false;
  bool ctrl_alt_held = false;  // Ctrl+Alt lets the mouse out
  bool exclusive_fullscreen = false;
};

class MouseConfine {
 public:
  explicit MouseConfine(MouseGrabber& grabber) : grabber_(grabber) {}
  MouseConfine(const MouseConfine&) = delete;
  MouseConfine& operator=(const MouseConfine&) = delete;
  // Releases a held grab.
  ~MouseConfine();

  // Asks the grabber only when the wish changes; a refusal is logged once and not retried until
  // the wish changes again.
  void update(const ConfineSituation& s);
  bool grabbed() const noexcept { return grabbed_; }

 private:
  MouseGrabber& grabber_;
  bool wish_ = false;
  bool grabbed_ = false;
};

}  // namespace vlk::app
