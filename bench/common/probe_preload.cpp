// The benches' probe, loaded into a program with LD_PRELOAD: it stands in front of the entry points that
// mark the stages of a start-up (main, XOpenDisplay, the GLX configuration and context calls, libjpeg's
// decode, glTexImage2D, glXSwapBuffers), passes every call on unchanged, and
//  - counts round trips: every request whose reply or error is awaited, Xlib's through _XReply (XSync's
//    too), the rest through libxcb's xcb_wait_for_reply(64) or xcb_request_check;
//  - with $ORV_BENCH_TRACE set, appends one line per stage mark to that file (trace.h), written at once,
//    so a process that is killed afterwards leaves them all behind.
// It links nothing but libc: each real function is looked up with RTLD_NEXT when first called.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <cstdlib>
#include <cstring>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <jpeglib.h>
#include <xcb/xcb.h>

#include "bench/common/trace.h"

namespace {

using bench_trace::Counter;
using bench_trace::now_ns;

std::atomic<std::int64_t> counters[bench_trace::counter_count];
thread_local bool inside_swap = false;
std::int64_t jpeg_ns = 0;  // time inside libjpeg for the image being decoded (decodes are not concurrent)

void count(Counter c) { counters[c].fetch_add(1, std::memory_order_relaxed); }

// One round trip per request whose reply is waited for: Xlib's are counted at _XReply (which may ask
// libxcb more than once for one reply), the others (GLX's own, say) where libxcb is asked, a wait for the
// request this thread waited for last not again.
thread_local bool inside_xreply = false;
thread_local const void* last_connection = nullptr;
thread_local std::uint64_t last_request = 0;

// A GL library (libGL, libGLX, libglapi, a DRI driver) is among the callers: the round trip is GL's own,
// not one the program asked for.
bool gl_on_stack() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    for (int i = 1; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) continue;
        const char* slash = std::strrchr(info.dli_fname, '/');
        const char* name = slash != nullptr ? slash + 1 : info.dli_fname;
        if (std::strncmp(name, "libGL", 5) == 0 || std::strncmp(name, "libglapi", 8) == 0 ||
            std::strncmp(name, "libgallium", 10) == 0 || std::strstr(name, "_dri.so") != nullptr)
            return true;
    }
    return false;
}

void count_round_trip() {
    count(bench_trace::reply_waits);
    if (inside_swap) count(bench_trace::swap_waits);
    if (inside_swap || gl_on_stack()) count(bench_trace::gl_waits);
}

void count_wait(const void* connection, std::uint64_t request) {
    if (inside_xreply || (connection == last_connection && request == last_request)) return;
    last_connection = connection;
    last_request = request;
    count_round_trip();
}

int trace_fd() {
    static const int fd = [] {
        const char* path = std::getenv(bench_trace::file_variable);
        return path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    return fd;
}

// One line, one write: with O_APPEND, lines from several threads never mix.
void mark(const char* event, std::int64_t arg1 = 0, std::int64_t arg2 = 0) {
    const int fd = trace_fd();
    if (fd < 0) return;
    const std::int64_t t = now_ns();
    char line[256];
    int n = std::snprintf(line, sizeof line, "%s %lld", event, static_cast<long long>(t));
    for (const auto& c : counters)
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %lld",
                           static_cast<long long>(c.load(std::memory_order_relaxed)));
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %lld %lld\n",
                       static_cast<long long>(arg1), static_cast<long long>(arg2));
    const ssize_t ignored = write(fd, line, static_cast<std::size_t>(n));
    (void)ignored;
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Calls real between a "<stage>_begin" and a "<stage>_end" mark.
template <typename Fn, typename... Args>
auto marked(const char* begin, const char* end, Fn real, Args... args) {
    mark(begin);
    auto result = real(args...);
    mark(end);
    return result;
}

int (*real_main)(int, char**, char**) = nullptr;

int marked_main(int argc, char** argv, char** envp) {
    mark("main");
    return real_main(argc, argv, envp);
}

}  // namespace

extern "C" {

void orv_bench_trace_counters(std::int64_t out[bench_trace::counter_count]) {
    for (int i = 0; i < bench_trace::counter_count; ++i) out[i] = counters[i].load(std::memory_order_relaxed);
}

// ---- Process start: the moment main() is entered ----

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
    static const auto real =
        next<int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*)>(
            "__libc_start_main");
    real_main = main;
    return real(marked_main, argc, argv, init, fini, rtld_fini, stack_end);
}

// ---- Round trips ----

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    static const auto real =
        next<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>("xcb_wait_for_reply");
    count_wait(c, request);
    return real(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    static const auto real =
        next<void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**)>("xcb_wait_for_reply64");
    count_wait(c, request);
    return real(c, request, e);
}

xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    static const auto real = next<xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t)>("xcb_request_check");
    count_wait(c, cookie.sequence);
    return real(c, cookie);
}

// Xlib's reply wait; declared here by its ABI (Xlibint.h's xReply* is an opaque pointer to us).
int _XReply(Display* dpy, void* reply, int extra, int discard) {
    static const auto real = next<int (*)(Display*, void*, int, int)>("_XReply");
    count(bench_trace::xlib_replies);
    count_round_trip();
    inside_xreply = true;
    const int result = real(dpy, reply, extra, discard);
    inside_xreply = false;
    return result;
}

int XSync(Display* dpy, Bool discard) {
    static const auto real = next<int (*)(Display*, Bool)>("XSync");
    count(bench_trace::xlib_syncs);
    if (inside_swap) count(bench_trace::swap_syncs);
    return real(dpy, discard);
}

// ---- Stage marks ----

Display* XOpenDisplay(const char* name) {
    static const auto real = next<Display* (*)(const char*)>("XOpenDisplay");
    return marked("open_begin", "open_end", real, name);
}

GLXFBConfig* glXGetFBConfigs(Display* dpy, int screen, int* count) {
    static const auto real = next<GLXFBConfig* (*)(Display*, int, int*)>("glXGetFBConfigs");
    return marked("configs_begin", "configs_end", real, dpy, screen, count);
}

GLXFBConfig* glXChooseFBConfig(Display* dpy, int screen, const int* attributes, int* count) {
    static const auto real = next<GLXFBConfig* (*)(Display*, int, const int*, int*)>("glXChooseFBConfig");
    return marked("configs_begin", "configs_end", real, dpy, screen, attributes, count);
}

int glXGetFBConfigAttrib(Display* dpy, GLXFBConfig config, int attribute, int* value) {
    static const auto real = next<int (*)(Display*, GLXFBConfig, int, int*)>("glXGetFBConfigAttrib");
    count(bench_trace::config_attribs);
    return real(dpy, config, attribute, value);
}

GLXContext glXCreateNewContext(Display* dpy, GLXFBConfig config, int type, GLXContext share, Bool direct) {
    static const auto real = next<GLXContext (*)(Display*, GLXFBConfig, int, GLXContext, Bool)>("glXCreateNewContext");
    return marked("context_begin", "context_end", real, dpy, config, type, share, direct);
}

GLXContext glXCreateContext(Display* dpy, XVisualInfo* visual, GLXContext share, Bool direct) {
    static const auto real = next<GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool)>("glXCreateContext");
    return marked("context_begin", "context_end", real, dpy, visual, share, direct);
}

Bool glXMakeCurrent(Display* dpy, GLXDrawable drawable, GLXContext context) {
    static const auto real = next<Bool (*)(Display*, GLXDrawable, GLXContext)>("glXMakeCurrent");
    return marked("current_begin", "current_end", real, dpy, drawable, context);
}

Bool glXMakeContextCurrent(Display* dpy, GLXDrawable draw, GLXDrawable read, GLXContext context) {
    static const auto real = next<Bool (*)(Display*, GLXDrawable, GLXDrawable, GLXContext)>("glXMakeContextCurrent");
    return marked("current_begin", "current_end", real, dpy, draw, read, context);
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    static const auto real = next<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    mark("swap_begin");
    inside_swap = true;
    real(dpy, drawable);
    inside_swap = false;
    mark("swap_end");
}

void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    static const auto real =
        next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D");
    mark("upload_begin", width);
    real(target, level, internal_format, width, height, border, format, type, pixels);
    mark("upload_end", width);
}

// A decode runs from jpeg_start_decompress to jpeg_finish_decompress; the time inside these and
// jpeg_read_scanlines is libjpeg's, the rest is what the caller does with the rows meanwhile.
boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    static const auto real = next<boolean (*)(j_decompress_ptr)>("jpeg_start_decompress");
    mark("decode_begin", cinfo->image_width);
    const std::int64_t t = now_ns();
    const boolean result = real(cinfo);
    jpeg_ns = now_ns() - t;
    return result;
}

JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY lines, JDIMENSION max_lines) {
    static const auto real = next<JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION)>("jpeg_read_scanlines");
    const std::int64_t t = now_ns();
    const JDIMENSION result = real(cinfo, lines, max_lines);
    jpeg_ns += now_ns() - t;
    return result;
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo) {
    static const auto real = next<boolean (*)(j_decompress_ptr)>("jpeg_finish_decompress");
    const std::int64_t t = now_ns();
    const boolean result = real(cinfo);
    jpeg_ns += now_ns() - t;
    mark("decode_end", cinfo->image_width, jpeg_ns);
    return result;
}

}  // extern "C"
