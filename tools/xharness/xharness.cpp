/*
 * Implements the whole harness in one translation unit: an Xvfb server on a display it picks
 * itself, child processes with captured output, polling with deadlines, window lookup, screen
 * grabs with a self-written PNG encoder, XTest input, request watching through RECORD, and build
 * paths. Process control runs through spawn and stop_and_reap, which Xvfb and Child both use. X
 * calls that may hit vanished windows run inside an ErrorTrap, which replaces Xlib's global error
 * handler for its lifetime. Xvfb owns one lazily opened connection that display() returns, while
 * the other functions take any Display*. The PNG writer builds every chunk itself, with stored
 * deflate blocks and checksums computed by hand.
 */
#include "tools/xharness/xharness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xharness {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  // duration_cast truncates: 1.7 ms left gives 1, and 0.4 ms or a past deadline gives 0, which
  // every caller takes to mean expired.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// An unlinked temporary file for a child's output: nothing is left on disk, whatever happens.
int make_capture_file() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xharness-XXXXXX";
  // O_CLOEXEC keeps this descriptor out of other children. spawn's dup2 gives the capturing child
  // copies without the flag on fds 1 and 2.
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("xharness: cannot make a capture file: " + std::string(std::strerror(errno)));
  // Unlinking at once leaves nothing on disk. The open descriptor keeps the data readable until
  // the last copy closes.
  unlink(pattern.c_str());
  return fd;
}

std::string read_whole(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    // pread leaves the file offset that the child writes at untouched and starts from 0 on every
    // call.
    ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 is end of file; any error other than EINTR stops the read with what has been
    // collected.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Example: death by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// fork + exec with the child's stdout and stderr on out_fd, stdin on /dev/null, in its own process group,
// killed when the spawning thread dies. keep_fd (if >= 0) stays open in the child. Throws if exec fails.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& extra_env,
            int out_fd, int keep_fd) {
  if (argv.empty()) throw std::runtime_error("xharness: empty command");

  // Everything the child needs is built before fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    // An entry without '=' yields npos, so the whole entry becomes its key.
    std::string key = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : extra_env) replaced = replaced || k == key;
    // An inherited entry whose name is in extra_env is dropped here, and the new value is appended
    // below, so each name appears once.
    if (!replaced) env_strings.push_back(std::move(entry));
  }
  for (const auto& [k, v] : extra_env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // execvpe takes char*, which const strings cannot give, so the arguments are copied. They and
  // env_strings must outlive the exec.
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int report[2];  // the child writes errno here if exec fails; closed by a successful exec
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("xharness: pipe: " + std::string(std::strerror(errno)));
  // If this open fails, the child keeps the parent's stdin.
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(report[0]);
    close(report[1]);
    if (null_fd >= 0) close(null_fd);
    throw std::runtime_error("xharness: fork: " + std::string(std::strerror(e)));
  }
  if (pid == 0) {
    // PR_SET_PDEATHSIG fires when the forking thread exits, not only when the whole process does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before prctl took hold
    // Called here and in the parent, so the group exists whichever process runs first.
    setpgid(0, 0);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (out_fd >= 0) {
      // dup2 clears close-on-exec on the target descriptor, so fds 0, 1 and 2 survive exec while
      // null_fd and out_fd close.
      dup2(out_fd, 1);
      dup2(out_fd, 2);
    }
    // Xvfb passes its display pipe here, so that one descriptor stays open across exec.
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    execvpe(args[0], args.data(), envp.data());
    int e = errno;
    // Only async-signal-safe calls here: write the errno and _exit without running atexit handlers
    // or flushing the parent's stdio.
    ssize_t ignored = write(report[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  // The parent's write end must be closed, or read would never see end of file after a successful
  // exec.
  close(report[1]);
  if (null_fd >= 0) close(null_fd);
  setpgid(pid, pid);  // also from this side, so kill(-pid) works at once
  int child_errno = 0;
  ssize_t n;
  // Returns 0 once exec closes the pipe, or sizeof(int) when the child reported its errno.
  do n = read(report[0], &child_errno, sizeof child_errno);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    int status;
    // The failed child has already left with 127; it is reaped so no zombie remains.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("xharness: cannot run '" + argv[0] + "': " + std::strerror(child_errno));
  }
  return pid;
}

// Stops a process group: SIGTERM, then SIGKILL after grace_ms; always reaps the leader.
void stop_and_reap(pid_t pid, int grace_ms) {
  if (pid <= 0) return;
  // If the group does not exist, the single process is signalled instead.
  if (::kill(-pid, SIGTERM) != 0) ::kill(pid, SIGTERM);
  auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
  int status;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    // Any error other than EINTR, such as ECHILD, means nothing is left to wait for.
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After a grace period with no exit, the whole group is killed, and the leader is reaped with a
  // blocking wait.
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Catches X protocol errors for its lifetime instead of letting Xlib's default handler end the process.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Syncing first delivers errors from earlier requests to the previous handler, so they are not
    // counted against this trap.
    XSync(display_, False);
    caught_ = false;
    // Xlib's error handler is process-wide and takes no user data, hence the static caught_.
    previous_ = XSetErrorHandler(&ErrorTrap::handler);
  }
  ~ErrorTrap() {
    // Syncing before restoring the old handler makes errors from requests made under the trap
    // reach this handler.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  bool failed() {
    // Errors come back asynchronously, so a round trip is needed before caught_ covers every
    // request sent so far.
    XSync(display_, False);
    return caught_;
  }

 private:
  static int handler(Display*, XErrorEvent*) {
    // The handler only records the error, so Xlib's default handler, which would end the process,
    // never runs.
    caught_ = true;
    return 0;
  }
  static inline bool caught_ = false;
  Display* display_;
  XErrorHandler previous_;
};

bool has_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for zero bytes, so only the type comes back. None as the type means the window lacks the
  // property.
  int r = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                             &after, &data);
  if (data) XFree(data);
  return r == Success && type != None;
}

// The first window with WM_STATE below window, breadth first (as window managers nest frames).
Window find_client(Display* display, Window window, Atom wm_state) {
  std::vector<Window> level{window};
  // Searches at most 8 levels below the frame, breadth first, so the shallowest client is found.
  for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      Window root_return, parent_return, *children = nullptr;
      unsigned count = 0;
      // A window destroyed meanwhile makes XQueryTree fail, and it is skipped.
      if (!XQueryTree(display, w, &root_return, &parent_return, &children, &count)) continue;
      for (unsigned i = 0; i < count; ++i) {
        if (has_property(display, children[i], wm_state)) {
          Window found = children[i];
          XFree(children);
          return found;
        }
        next.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    level = std::move(next);
  }
  return 0;
}

void put_u32_be(std::string& out, std::uint32_t v) {
  // Most significant byte first: 300 appends 00 00 01 2C.
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

std::uint32_t crc32(const std::string& data, std::size_t begin) {
  // The table is built once, on first use; initialization of a function-local static is
  // thread-safe.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  // Starts at begin so a caller can leave out a prefix, such as the chunk length that put_chunk
  // writes first.
  for (std::size_t i = begin; i < data.size(); ++i) c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_chunk(std::string& out, const char* type, const std::string& body) {
  // The length field counts only the body, not the type or the CRC.
  put_u32_be(out, static_cast<std::uint32_t>(body.size()));
  std::size_t start = out.size();
  out.append(type, 4);
  out += body;
  // The CRC covers the type and the body, from start onward. Example: IEND has length 0 and a CRC
  // over its 4 type bytes alone.
  put_u32_be(out, crc32(out, start));
}

}  // namespace

// ---- Xvfb ----------------------------------------------------------------------------------------------

Xvfb::Xvfb(int width, int height, int depth) : width_(width), height_(height) {
  // This one limit bounds both the wait for the display number and the wait for a first
  // connection.
  constexpr int kStartTimeoutMs = 30000;
  int fds[2];
  // fds[1] goes to Xvfb through -displayfd and is kept open across exec as keep_fd. fds[0] is read
  // here.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("Xvfb: pipe: " + std::string(std::strerror(errno)));
  // Xvfb's stdout and stderr go into log_fd_, which is shown when starting fails and otherwise
  // closed by the destructor.
  log_fd_ = make_capture_file();
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  try {
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                 {}, log_fd_, fds[1]);
  } catch (const std::exception& e) {
    close(fds[0]);
    close(fds[1]);
    close(log_fd_);
    // The message gains a hint about the package, and every descriptor made so far is closed
    // first.
    throw std::runtime_error(std::string(e.what()) + " (is the xvfb package installed?)");
  }
  // The parent's copy of the write end must go, or read would never return 0 when Xvfb exits.
  // Without it an early exit would only show as the timeout.
  close(fds[1]);

  int ready_fd = fds[0];
  // fail always throws, so each call ends the constructor. It closes the read end if still open,
  // stops Xvfb with 1 s of grace, and appends Xvfb's captured output to the message.
  auto fail = [&](const std::string& why) {
    if (ready_fd >= 0) close(ready_fd);
    stop_and_reap(pid_, 1000);
    pid_ = -1;
    std::string log = read_whole(log_fd_);
    close(log_fd_);
    log_fd_ = -1;
    throw std::runtime_error("Xvfb did not start: " + why + (log.empty() ? "" : "\n--- Xvfb output ---\n" + log));
  };

  // Xvfb picks a free display itself and writes its number and a newline to the pipe once it is ready.
  auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  std::string number;
  // Reads until a newline, since Xvfb may deliver the number in pieces.
  while (number.empty() || number.back() != '\n') {
    int left = remaining_ms(deadline);
    // On the 30000 ms limit the message reads "after 30 s".
    if (left == 0) fail("no display number after " + std::to_string(kStartTimeoutMs / 1000) + " s");
    pollfd p{ready_fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    // r == 0 is a poll timeout; the loop then finds no time left and fails.
    if (r <= 0) continue;
    char c[16];
    ssize_t n = read(ready_fd, c, sizeof c);
    if (n < 0 && errno == EINTR) continue;
    // End of file means Xvfb exited or closed the pipe before writing a full line.
    if (n <= 0) fail("it exited or closed its display pipe");
    number.append(c, static_cast<std::size_t>(n));
  }
  close(ready_fd);
  ready_fd = -1;
  // Drops the newline. Example: "12\n" gives the name ":12".
  number.pop_back();
  // The number must be all digits and not empty, or the name would be unusable.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    fail("unexpected display number '" + number + "'");
  }
  name_ = ":" + number;

  // It said it is ready; still make sure a client gets in before any test talks to it.
  Display* probe = nullptr;
  // Polls every 20 ms within what is left of the same 30 s deadline.
  while (!(probe = XOpenDisplay(name_.c_str()))) {
    if (remaining_ms(deadline) == 0) fail("display " + name_ + " refuses connections");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(probe);
}

Xvfb::~Xvfb() {
  // The harness's own connection is closed before the server is stopped.
  if (display_) XCloseDisplay(display_);
  // Gives 2 s of SIGTERM grace, then sends SIGKILL.
  stop_and_reap(pid_, 2000);
  if (log_fd_ >= 0) close(log_fd_);
}

// Overwrites any DISPLAY, so processes spawned later with the inherited environment use this
// server.
void Xvfb::make_default() { setenv("DISPLAY", name_.c_str(), 1); }

void Xvfb::set_xft_dpi(int dpi) {
  // Replaces the whole RESOURCE_MANAGER property on the root window, so any other resources set
  // there are lost. A dpi of 96 writes "Xft.dpi:\t96\n".
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  Display* d = display();
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  // The sync sets the property on the server before this returns, so a client started afterwards
  // reads it.
  XSync(d, False);
}

Display* Xvfb::display() {
  // Opened on first use and kept until the destructor. A failed open is tried again on the next
  // call.
  if (!display_) display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open display " + name_);
  return display_;
}

// ---- Child ---------------------------------------------------------------------------------------------

Child::Child(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env,
             bool capture_output) {
  if (capture_output) out_fd_ = make_capture_file();
  try {
    pid_ = spawn(argv, extra_env, out_fd_, -1);
  } catch (...) {
    // A constructor that throws runs no destructor, so the capture file is closed here.
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
    throw;
  }
}

Child::~Child() {
  if (!reaped_) {
    // The group is killed first, so the blocking reap that follows cannot wait forever.
    kill(SIGKILL);
    reap(true);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool Child::reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  for (;;) {
    // With WNOHANG a running child makes waitpid return 0, which leaves reaped_ false and reports
    // the child as not yet gone.
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == pid_) {
      reaped_ = true;
      status_ = decode_status(status);
    } else if (r < 0) {  // not our child any more (someone else reaped it): treat as gone
      reaped_ = true;
      status_ = -1;
    }
    return reaped_;
  }
}

bool Child::running() { return !reap(false); }

bool Child::wait_exit(int timeout_ms, int* exit_status) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // reap runs before the deadline check, so a timeout of 0 still reports a child that has already
  // exited.
  while (!reap(false)) {
    if (remaining_ms(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (exit_status) *exit_status = status_;
  return true;
}

void Child::kill(int sig) {
  if (reaped_) return;  // the pid may belong to someone else by now
  // If signalling the group fails, the single pid is tried.
  if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
}

// Reads from offset 0 every time, so it returns everything printed so far, not only what is new.
std::string Child::output() { return read_whole(out_fd_); }

// ---- Waiting, windows ----------------------------------------------------------------------------------

bool wait_until(const std::function<bool()>& condition, int timeout_ms, int poll_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // 0.
    if (condition()) return true;
    if (remaining_ms(deadline) == 0) return false;
    // The sleep is clamped to the time left and to at least 1 ms. Example: a timeout of 50 with
    // poll 20 checks near 0, 20, 40 and 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, std::min(poll_ms, remaining_ms(deadline)))));
  }
}

// Gives nullptr when the display cannot be opened.
Display* open_display(const std::string& name) { return XOpenDisplay(name.c_str()); }

std::vector<Window> top_level_windows(Display* display) {
  std::vector<Window> result;
  ErrorTrap trap(display);
  Window root = DefaultRootWindow(display), root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  // XQueryTree lists children from bottom to top in stacking order, and result keeps that order.
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return result;
  Atom wm_state = XInternAtom(display, "WM_STATE", False);
  for (unsigned i = 0; i < count; ++i) {
    result.push_back(children[i]);
    if (!has_property(display, children[i], wm_state)) {
      // Example: a frame F holding client C adds F and then C, while a child that has WM_STATE
      // itself is added alone.
      if (Window client = find_client(display, children[i], wm_state)) result.push_back(client);
    }
  }
  if (children) XFree(children);
  return result;
}

std::string window_title(Display* display, Window window) {
  ErrorTrap trap(display);
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 16384 bytes are read. For a property of another type
  // the server returns that type and no value, so the fallback is used.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == utf8 && format == 8) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  if (data) XFree(data);

  XTextProperty text{};
  // With no WM_NAME either, the title is "".
  if (!XGetWMName(display, window, &text) || !text.value) return "";
  std::string title;
  if (text.encoding == XA_STRING || text.encoding == utf8) {
    // Bytes in STRING or UTF8_STRING encoding are copied as they are.
    title.assign(reinterpret_cast<char*>(text.value), text.nitems);
  } else {
    char** list = nullptr;
    int n = 0;
    // A positive result counts characters that could not be converted and is still accepted. Only
    // the first item is kept.
    if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && list && n > 0) title = list[0];
    if (list) XFreeStringList(list);
  }
  XFree(text.value);
  return title;
}

Window find_window_by_title(Display* display, const std::string& title) {
  for (Window w : top_level_windows(display)) {
    // The first match in top_level_windows order wins, so a frame comes before its client.
    if (window_title(display, w) == title) return w;
  }
  return 0;
}

bool is_viewable(Display* display, Window window) {
  ErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  // A window that is gone fails the call or leaves the trap failed. IsViewable requires every
  // ancestor to be mapped as well.
  return !trap.failed() && attributes.map_state == IsViewable;
}

// ---- Pixels --------------------------------------------------------------------------------------------

std::uint32_t Image::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    throw std::out_of_range("Image::at(" + std::to_string(x) + ", " + std::to_string(y) + ") outside " +
                            std::to_string(width) + "x" + std::to_string(height));
  }
  // Row-major: in a 4-wide image, (2, 1) is pixel 6. The cast to size_t is done before
  // multiplying, so large images do not overflow int.
  return pixels[static_cast<std::size_t>(y) * width + x];
}

Image grab(Display* display, Window window, int x, int y, int width, int height) {
  Image image;
  // Nothing is requested for a zero or negative size, and the empty Image is returned.
  if (width <= 0 || height <= 0) return image;
  XImage* ximage = nullptr;
  {
    ErrorTrap trap(display);
    ximage = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                       ZPixmap);
    // XGetImage fails, for example, on a window that is not viewable. The trap catches the error,
    // and any partial result is dropped so the empty Image is returned.
    if (trap.failed() && ximage) {
      XDestroyImage(ximage);
      ximage = nullptr;
    }
  }
  if (!ximage) return image;

  // Gives the position of the mask's lowest set bit: 0xFF00 gives 8, and a zero mask gives 0.
  auto shift_of = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  auto channel = [](unsigned long pixel, unsigned long mask, int shift) -> std::uint32_t {
    unsigned long max = mask >> shift;
    if (max == 0) return 0;
    unsigned long v = (pixel & mask) >> shift;
    // Scales the channel to 0..255, rounding to the nearest value. Example: mask 0xF800 gives
    // shift 11 and max 31, so v = 16 becomes (4080 + 15) / 31 = 132 and v = 31 becomes 255.
    return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
  };
  const unsigned long rm = ximage->red_mask, gm = ximage->green_mask, bm = ximage->blue_mask;
  const int rs = shift_of(rm), gs = shift_of(gm), bs = shift_of(bm);
  const bool direct32 = ximage->bits_per_pixel == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF &&
                        ximage->byte_order == LSBFirst;

  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    std::uint32_t* out = &image.pixels[static_cast<std::size_t>(row) * width];
    if (direct32) {
      // Rows are reached through bytes_per_line, which may be larger than 4 * width.
      const char* in = ximage->data + static_cast<std::ptrdiff_t>(row) * ximage->bytes_per_line;
      for (int col = 0; col < width; ++col) {
        std::uint32_t v;
        std::memcpy(&v, in + col * 4, 4);
        // Clears the top byte, leaving 0x00RRGGBB.
        out[col] = v & 0xFFFFFF;
      }
    } else {
      for (int col = 0; col < width; ++col) {
        // Any other layout goes through XGetPixel, and each channel is rescaled by its own mask.
        unsigned long p = XGetPixel(ximage, col, row);
        out[col] = channel(p, rm, rs) << 16 | channel(p, gm, gs) << 8 | channel(p, bm, bs);
      }
    }
  }
  XDestroyImage(ximage);
  return image;
}

Image grab_window(Display* display, Window window) {
  XWindowAttributes attributes{};
  {
    ErrorTrap trap(display);
    // A missing window fails here or trips the trap, and an empty Image is returned.
    if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return {};
  }
  // Grabs the whole window, from its own origin and at its own size.
  return grab(display, window, 0, 0, attributes.width, attributes.height);
}

bool save_png(const Image& image, const std::string& path) {
  // A size mismatch would make the loop below read past pixels, so such an image is refused.
  if (image.empty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) return false;

  std::string header;
  put_u32_be(header, static_cast<std::uint32_t>(image.width));
  put_u32_be(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace

  // The raw scan lines: a filter byte 0, then R G B per pixel.
  std::string raw;
  // Each row takes 1 + 3 * width bytes, so a 2x2 image needs 14.
  raw.reserve(static_cast<std::size_t>(image.height) * (1 + 3 * static_cast<std::size_t>(image.width)));
  for (int y = 0; y < image.height; ++y) {
    // Filter type 0 before each row means the row is stored unfiltered.
    raw.push_back(0);
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      raw.push_back(static_cast<char>(p >> 16));
      raw.push_back(static_cast<char>(p >> 8));
      raw.push_back(static_cast<char>(p));
    }
  }

  // A zlib stream of stored (uncompressed) deflate blocks, so no zlib is needed.
  std::string z = "\x78\x01";
  std::size_t pos = 0;
  do {
    // A stored block holds at most 65535 bytes. Example: 100000 raw bytes give a block of 65535
    // and a final one of 34465.
    std::size_t len = std::min<std::size_t>(65535, raw.size() - pos);
    bool last = pos + len == raw.size();
    // Each block header is a byte that is 1 only on the last block, followed by the length and its
    // ones' complement, each two bytes with the low byte first.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<char>(len & 0xFF));
    z.push_back(static_cast<char>(len >> 8));
    z.push_back(static_cast<char>(~len & 0xFF));
    z.push_back(static_cast<char>((~len >> 8) & 0xFF));
    z.append(raw, pos, len);
    pos += len;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed data, which ends every zlib stream, written with the most
  // significant byte first.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_u32_be(z, b << 16 | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  // PNG requires the chunks in this order: IHDR first, then image data, then IEND.
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", z);
  put_chunk(png, "IEND", "");

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(png.data(), static_cast<std::streamsize>(png.size()));
  file.close();
  // false when the file could not be opened or written, as the stream's state after close shows.
  return static_cast<bool>(file);
}

// ---- Input ---------------------------------------------------------------------------------------------

bool key_tap(Display* display, KeySym key, unsigned modifiers_keysym) {
  int event_base, error_base, major, minor;
  // Without XTest nothing is sent and false is returned.
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
  KeyCode code = XKeysymToKeycode(display, key);
  KeyCode modifier = modifiers_keysym ? XKeysymToKeycode(display, modifiers_keysym) : 0;
  // A modifier that is asked for but unmapped refuses the whole tap rather than sending the key
  // without it.
  if (code == 0 || (modifiers_keysym && modifier == 0)) return false;
  // The modifier is pressed before the key and released after it, so the key event carries the
  // modifier state.
  if (modifier) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (modifier) XTestFakeKeyEvent(display, modifier, False, CurrentTime);
  // The sync makes the server process the fake events before this returns.
  XSync(display, False);
  return true;
}

void move_pointer(Display* display, int x, int y) {
  // Coordinates are absolute on the connection's default screen.
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void button_click(Display* display, unsigned button) {
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

// ---- Watching a client's requests ----------------------------------------------------------------------

struct RequestWatch::State {
  struct Item {
    bool request;  // a request of the watched client, else a pointer move
    int code;      // the request's code
    int x, y;      // where the pointer went
  };
  Display* control = nullptr;  // makes the context and the moves
  Display* data = nullptr;     // receives what the server reports
  XRecordContext context = 0;
  std::vector<Item> items;     // place n is items[n - 1]
  bool started = false;

  static void take(XPointer self, XRecordInterceptData* d) {
    State& s = *reinterpret_cast<State*>(self);
    // Start of data only marks the context as live and adds no item.
    if (d->category == XRecordStartOfData) {
      s.started = true;
    } else if (d->category == XRecordFromClient && d->data != nullptr) {
      // For a request from the client, the first byte of the data is its major opcode.
      s.items.push_back({true, d->data[0], 0, 0});
    } else if (d->category == XRecordFromServer && d->data != nullptr && (d->data[0] & 0x7F) == MotionNotify) {
      xEvent event;
      // memcpy is used because the recorded bytes need not be aligned for an xEvent.
      std::memcpy(&event, d->data, sizeof event);
      s.items.push_back({false, 0, event.u.keyButtonPointer.rootX, event.u.keyButtonPointer.rootY});
    }
    // Every intercepted datum is freed here, whether it was used or not.
    XRecordFreeData(d);
  }

  // Takes in what has arrived; when that is nothing, waits up to `ms` for more.
  void read(int ms) {
    const std::size_t had = items.size();
    const bool had_started = started;
    XRecordProcessReplies(data);
    // Returns at once when something new arrived or no wait was asked for; only an idle call polls
    // the socket, once.
    if (items.size() != had || started != had_started || ms <= 0) return;
    pollfd p{ConnectionNumber(data), POLLIN, 0};
    if (::poll(&p, 1, ms) > 0) XRecordProcessReplies(data);
  }

  // The first place after `after` that `match` accepts, reading until it comes or the time is up.
  Place find(Place after, int timeout_ms, const std::function<bool(const Item&)>& match) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // next continues where the previous scan stopped, so rejected items are not tested again after
    // each read. Example: after = 3 starts at items[3], place 4.
    for (Place next = after + 1;; ) {
      for (; next <= items.size(); ++next)
        if (match(items[next - 1])) return next;
      const int left = remaining_ms(deadline);
      if (left == 0) return 0;
      // Reads in slices of at most 50 ms so the deadline is checked often. A timeout of 0 scans
      // without reading.
      read(std::min(left, 50));
    }
  }
};

RequestWatch::RequestWatch(const std::string& display_name, Window client_window, std::vector<int> core_requests)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.control = XOpenDisplay(display_name.c_str());
  // A second connection is needed because an enabled context sends its data to that connection
  // alone.
  s.data = XOpenDisplay(display_name.c_str());
  int major = 0, minor = 0;
  if (s.control == nullptr || s.data == nullptr || !XRecordQueryVersion(s.control, &major, &minor)) {
    if (s.data) XCloseDisplay(s.data);
    if (s.control) XCloseDisplay(s.control);
    throw std::runtime_error("no X connection with the RECORD extension on " + display_name);
  }
  // One range per request code, the first also for the pointer's moves.
  std::vector<XRecordRange*> ranges;
  for (int code : core_requests) {
    XRecordRange* r = XRecordAllocRange();
    // first == last selects exactly one core request code.
    r->core_requests.first = r->core_requests.last = static_cast<unsigned char>(code);
    ranges.push_back(r);
  }
  // With no codes given, one empty range still carries the motion events.
  if (ranges.empty()) ranges.push_back(XRecordAllocRange());
  ranges[0]->device_events.first = ranges[0]->device_events.last = MotionNotify;
  // The window's resource ID stands for the client that owns it.
  XRecordClientSpec client = client_window;
  s.context = XRecordCreateContext(s.control, 0, &client, 1, ranges.data(), static_cast<int>(ranges.size()));
  for (XRecordRange* r : ranges) XFree(r);
  // The context is created on the control connection; this sync makes it known to the server
  // before the data connection uses it.
  XSync(s.control, False);
  // The callback gets &s, which stays fixed because state_ is a unique_ptr.
  if (s.context == 0 || !XRecordEnableContextAsync(s.data, s.context, &State::take, reinterpret_cast<XPointer>(&s))) {
    if (s.context) XRecordFreeContext(s.control, s.context);
    XCloseDisplay(s.data);
    XCloseDisplay(s.control);
    throw std::runtime_error("the RECORD context could not be started");
  }
  // Nothing that follows may be missed: wait until the server has started reporting.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!s.started && remaining_ms(deadline) > 0) s.read(50);
}

RequestWatch::~RequestWatch() {
  State& s = *state_;
  // Disabled through the control connection, since the context is enabled on the data connection.
  XRecordDisableContext(s.control, s.context);
  XRecordFreeContext(s.control, s.context);
  XSync(s.control, False);
  XCloseDisplay(s.data);
  XCloseDisplay(s.control);
}

RequestWatch::Place RequestWatch::move_pointer(int x, int y, int timeout_ms) {
  State& s = *state_;
  // The count is taken before the move, so the motion it causes is always found after before.
  const Place before = s.items.size();
  xharness::move_pointer(s.control, x, y);
  // Motion items are matched on their coordinates, since they carry nothing else to match.
  return s.find(before, timeout_ms, [&](const State::Item& i) { return !i.request && i.x == x && i.y == y; });
}

RequestWatch::Place RequestWatch::wait_for(int request, Place after, int timeout_ms) {
  return state_->find(after, timeout_ms, [&](const State::Item& i) { return i.request && i.code == request; });
}

RequestWatch::Place RequestWatch::seen(int request, Place after) {
  // find with a timeout of 0 never reads, so this one non-blocking read is what takes in new
  // reports.
  state_->read(0);
  return state_->find(after, 0, [&](const State::Item& i) { return i.request && i.code == request; });
}

// ---- Paths ---------------------------------------------------------------------------------------------

std::string build_dir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("ORV_BUILD_DIR"); dir && *dir) return dir;
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Walks from the executable's folder up to the root and stops at the first folder that
    // contains the expected program file.
    for (auto dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "orvelanto", error)) return dir.string();
      // The parent of the root path is the root itself, so this check ends the walk.
      if (dir == dir.root_path()) break;
    }
  }
  return ".";
}

std::string artifact_path(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(build_dir()) / "test-artifacts";
  std::error_code error;
  // A failure to create the folder is ignored; the path is still returned, and a later write to it
  // fails.
  std::filesystem::create_directories(dir, error);
  return (dir / name).string();
}

}  // namespace xharness
