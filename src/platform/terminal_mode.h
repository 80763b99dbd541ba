// The local terminal in raw mode for the run: no echo, no line editing, no
// signal keys, reads that never block, output passed as it is. The saved mode
// comes back at exit, on every fatal end and when the object goes away.
#pragma once

namespace kerblo {

class RawTerminal {
 public:
  // Puts fd in raw mode when it is a terminal; otherwise does nothing.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool Active() const { return active_; }
  // Gives the terminal back in its saved mode (to hand it to another program).
  void Restore();
  // Takes it again in raw mode.
  void Resume();
  // Gives the terminal back for the last time, as the program ends with its work
  // done: the quit and suspend keys, live again from here on, no longer stop it
  // in its last moments.
  void RestoreForGood();

 private:
  int fd_;
  bool active_ = false;
  bool saved_ = false;
};

}  // namespace kerblo
