// Test harness for X11 end-to-end tests: a private Xvfb per test process, spawned children with captured
// output, window search, pixel grabs, PNG screenshots, XTest input, and a watch on the requests a client
// makes, in the server's order (RECORD).
//
// The header does not include Xlib.h (whose macros clash with other headers); it declares the three Xlib
// types it needs exactly as Xlib does. Include <X11/Xlib.h> yourself for anything more.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <X11/keysym.h>  // XK_F10 and friends for key_tap

extern "C" {
typedef struct _XDisplay Display;
}
typedef unsigned long XID;
typedef XID Window;
typedef XID KeySym;

namespace xharness {

// A private X server for one test process. Any failure to start throws std::runtime_error with
// Xvfb's own output in the message; nothing here waits without a time limit.
class Xvfb {
 public:
  explicit Xvfb(int width = 1024, int height = 768, int depth = 24);
  ~Xvfb();  // closes the harness's own connection, then terminates and reaps the server
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display_name() const { return name_; }  // ":N"
  void make_default();      // DISPLAY=:N for this process and so for the children it starts
  // Xft.dpi in the server's resource database, as a desktop session sets it; clients read it when they
  // connect, so set it before starting them.
  void set_xft_dpi(int dpi);
  Display* display();       // a connection owned by this object, opened on first use
  int width() const { return width_; }
  int height() const { return height_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int log_fd_ = -1;
  std::string name_;
  int width_, height_;
  Display* display_ = nullptr;
};

// A spawned process with stdin from /dev/null and stdout+stderr captured together in an unlinked
// temporary file (or left on ours when capture_output is false). It runs in its own process group and gets SIGKILL if the spawning thread dies, so a
// crashing test leaves nothing behind. A program that cannot be started throws std::runtime_error.
class Child {
 public:
  Child(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env = {},
        bool capture_output = true);
  ~Child();  // SIGKILL to its process group and reap, if still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // False on timeout. exit_status: the exit code, or 128 + the signal that ended it.
  bool wait_exit(int timeout_ms, int* exit_status = nullptr);
  void kill(int sig = SIGKILL);  // to its whole process group, while it has not been reaped
  std::string output();          // everything it printed so far ("" when not captured)

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Polls condition until it holds or timeout_ms pass; returns its last value.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 20000, int poll_ms = 20);

Display* open_display(const std::string& name);  // XOpenDisplay; nullptr on failure

// Children of the root window plus the client windows (those with WM_STATE) inside window-manager
// frames; mapped or not. Windows that vanish while being looked at are left out.
std::vector<Window> top_level_windows(Display* display);
// The first top-level window whose _NET_WM_NAME or WM_NAME equals title; 0 if none.
Window find_window_by_title(Display* display, const std::string& title);
std::string window_title(Display* display, Window window);  // _NET_WM_NAME, else WM_NAME, else ""
bool is_viewable(Display* display, Window window);           // false also for a window that is gone

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row-major, top row first
  std::uint32_t at(int x, int y) const;  // throws std::out_of_range outside the picture
  bool empty() const { return width == 0 || height == 0; }
};

// XGetImage of a rectangle of the root or any window, in that window's coordinates. An empty Image when
// the window is gone, unviewable, or the rectangle does not lie inside it (no X error escapes).
Image grab(Display* display, Window window, int x, int y, int width, int height);
Image grab_window(Display* display, Window window);  // the whole window
bool save_png(const Image& image, const std::string& path);  // false on an empty image or a write error

// XTest input, flushed and synced so the server has it when these return. False when the keysym has no
// key code in the server's keymap or XTest is missing.
bool key_tap(Display* display, KeySym key, unsigned modifiers_keysym = 0);
void move_pointer(Display* display, int x, int y);  // screen coordinates
void button_click(Display* display, unsigned button);  // 1-3 buttons, 4/5 one wheel notch up/down

// What one X client asks of the server and where the test moved the pointer, in the one order in which
// the server carries them out (the RECORD extension). A test can so wait until the program under test has
// made a request after a move of the test (read the pointer, say), instead of waiting for some time.
class RequestWatch {
 public:
  // A place in that order: 0 is "none"; a larger place came later.
  using Place = std::uint64_t;

  // Watches the client that owns `client_window` for the core protocol requests given by their codes
  // (X_QueryPointer, ... from <X11/Xproto.h>), over two connections of its own to `display_name`.
  // Throws std::runtime_error when the connections or the RECORD extension are missing.
  RequestWatch(const std::string& display_name, Window client_window, std::vector<int> core_requests);
  ~RequestWatch();
  RequestWatch(const RequestWatch&) = delete;
  RequestWatch& operator=(const RequestWatch&) = delete;

  // Moves the pointer to screen (x, y) with XTest and returns the place of that move; 0 when the server
  // did not report it within timeout_ms (a guard against a hang). The pointer must not be at (x, y).
  Place move_pointer(int x, int y, int timeout_ms = 20000);
  // The place of the client's first `request` after `after`, waiting for it up to timeout_ms (a guard
  // against a hang); 0 when none came.
  Place wait_for(int request, Place after, int timeout_ms = 20000);
  // The same without waiting: among what the server has reported so far; 0 when none.
  Place seen(int request, Place after);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// $ORV_BUILD_DIR; else the nearest folder at or above this executable's folder that holds `orvelanto`;
// else ".".
std::string build_dir();
// build_dir()/test-artifacts/<name>, creating the folder. Screenshots of failing cases go there.
std::string artifact_path(const std::string& name);

}  // namespace xharness
