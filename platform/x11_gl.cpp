// Pixel formats, palettes, GL contexts and buffer swaps over GLX.
//
// Pixel format n is the screen's n-th GLX framebuffer configuration, in the order of their config ids.
// A window's visual is fixed when it is created, so a device context can only take a format whose
// visual is the window's; ChoosePixelFormat prefers those. Palettes are only kept: on the true-colour
// visual our windows use, selecting or realising one would change nothing on screen.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

using namespace win32;

BYTE byte_of(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

int attribute(Display* dpy, GLXFBConfig config, int name) {
    int value = 0;
    if (glXGetFBConfigAttrib(dpy, config, name, &value) != Success) return 0;
    return value;
}

// The format's visual id, read on first use.
VisualID visual_of(Display* dpy, PixelFormat& f) {
    if (!f.visual_read) {
        f.visual = static_cast<VisualID>(attribute(dpy, f.config, GLX_VISUAL_ID));
        f.visual_read = true;
    }
    return f.visual;
}

// Reads what the format is, once.
const PixelFormat& describe(Display* dpy, PixelFormat& f) {
    if (f.described) return f;
    f.described = true;
    const GLXFBConfig config = f.config;
    visual_of(dpy, f);
    const int drawable = attribute(dpy, config, GLX_DRAWABLE_TYPE);
    f.window_capable = f.visual != 0 && (drawable & GLX_WINDOW_BIT) != 0;
    f.renderable = attribute(dpy, config, GLX_X_RENDERABLE) != 0;
    f.level = attribute(dpy, config, GLX_LEVEL);
    f.render_type = attribute(dpy, config, GLX_RENDER_TYPE);
    f.caveat = attribute(dpy, config, GLX_CONFIG_CAVEAT);
    f.samples = std::max(attribute(dpy, config, GLX_SAMPLES), attribute(dpy, config, GLX_SAMPLE_BUFFERS));

    const int red = attribute(dpy, config, GLX_RED_SIZE);
    const int green = attribute(dpy, config, GLX_GREEN_SIZE);
    const int blue = attribute(dpy, config, GLX_BLUE_SIZE);
    const int alpha = attribute(dpy, config, GLX_ALPHA_SIZE);
    const int visual_type = attribute(dpy, config, GLX_X_VISUAL_TYPE);
    const bool rgba = (f.render_type & GLX_RGBA_BIT) != 0;

    PIXELFORMATDESCRIPTOR& p = f.pfd;
    p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    p.nVersion = 1;
    p.dwFlags = PFD_SUPPORT_OPENGL;
    if (f.window_capable) p.dwFlags |= PFD_DRAW_TO_WINDOW;
    if (drawable & GLX_PIXMAP_BIT) p.dwFlags |= PFD_DRAW_TO_BITMAP;
    if (attribute(dpy, config, GLX_DOUBLEBUFFER)) p.dwFlags |= PFD_DOUBLEBUFFER;
    if (attribute(dpy, config, GLX_STEREO)) p.dwFlags |= PFD_STEREO;
    // A colour-index format or a visual with a writable colour map draws right only with a palette.
    if (!rgba || visual_type == GLX_PSEUDO_COLOR || visual_type == GLX_GRAY_SCALE) p.dwFlags |= PFD_NEED_PALETTE;
    p.iPixelType = rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    p.cColorBits = byte_of(rgba ? red + green + blue : attribute(dpy, config, GLX_BUFFER_SIZE));
    p.cRedBits = byte_of(red);
    p.cGreenBits = byte_of(green);
    p.cBlueBits = byte_of(blue);
    p.cAlphaBits = byte_of(alpha);
    XVisualInfo templ{};
    templ.visualid = f.visual;
    templ.screen = screen();
    int matches = 0;
    XVisualInfo* info = f.visual != 0 ? XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &templ, &matches)
                                      : nullptr;
    if (info != nullptr && matches > 0 && rgba) {
        p.cRedShift = byte_of(mask_shift(info->red_mask));
        p.cGreenShift = byte_of(mask_shift(info->green_mask));
        p.cBlueShift = byte_of(mask_shift(info->blue_mask));
        const unsigned long colour = info->red_mask | info->green_mask | info->blue_mask;
        const unsigned long pixel = info->depth >= 32 ? 0xFFFFFFFFul : ((1ul << info->depth) - 1);
        // Alpha that the visual has no room for (an 8-bit alpha over a depth-24 visual) sits above it.
        const unsigned long spare = ~colour & pixel;
        p.cAlphaShift = byte_of(alpha == 0 ? 0 : spare ? mask_shift(spare) : red + green + blue);
    } else if (rgba) {
        // No visual to ask: the usual packing, blue lowest.
        p.cBlueShift = 0;
        p.cGreenShift = byte_of(blue);
        p.cRedShift = byte_of(blue + green);
        p.cAlphaShift = byte_of(alpha ? red + green + blue : 0);
    }
    if (info != nullptr) XFree(info);
    const int accum_red = attribute(dpy, config, GLX_ACCUM_RED_SIZE);
    const int accum_green = attribute(dpy, config, GLX_ACCUM_GREEN_SIZE);
    const int accum_blue = attribute(dpy, config, GLX_ACCUM_BLUE_SIZE);
    const int accum_alpha = attribute(dpy, config, GLX_ACCUM_ALPHA_SIZE);
    p.cAccumBits = byte_of(accum_red + accum_green + accum_blue + accum_alpha);
    p.cAccumRedBits = byte_of(accum_red);
    p.cAccumGreenBits = byte_of(accum_green);
    p.cAccumBlueBits = byte_of(accum_blue);
    p.cAccumAlphaBits = byte_of(accum_alpha);
    p.cDepthBits = byte_of(attribute(dpy, config, GLX_DEPTH_SIZE));
    p.cStencilBits = byte_of(attribute(dpy, config, GLX_STENCIL_SIZE));
    p.cAuxBuffers = byte_of(attribute(dpy, config, GLX_AUX_BUFFERS));
    p.iLayerType = PFD_MAIN_PLANE;
    return f;
}

}  // namespace

// Listed once per display connection with their ids alone: a screen has hundreds of configurations, and
// reading one attribute costs a search of the library's whole list, so the rest is read only for the
// formats that are looked at.
std::vector<PixelFormat>* formats() {
    Display* dpy = display();
    if (!dpy) return nullptr;
    State& s = state();
    if (s.formats_read) return &s.formats;
    s.formats.clear();
    s.formats_read = true;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dpy, screen(), &count);
    if (!configs) return &s.formats;
    s.formats.resize(static_cast<std::size_t>(std::max(0, count)));
    for (std::size_t i = 0; i < s.formats.size(); ++i) {
        s.formats[i].config = configs[i];
        s.formats[i].id = attribute(dpy, configs[i], GLX_FBCONFIG_ID);
    }
    XFree(configs);
    // The order of the ids does not depend on how the library happens to list them.
    std::stable_sort(s.formats.begin(), s.formats.end(),
                     [](const PixelFormat& a, const PixelFormat& b) { return a.id < b.id; });
    return &s.formats;
}

const PixelFormat* format_at(int index) {
    std::vector<PixelFormat>* all = formats();
    if (!all || index < 1 || static_cast<std::size_t>(index) > all->size()) return nullptr;
    return &describe(display(), (*all)[static_cast<std::size_t>(index) - 1]);
}

std::optional<FormatScore> score_format(const PixelFormat& f, int index, VisualID visual,
                                        const PIXELFORMATDESCRIPTOR& request) {
    const bool want_double = (request.dwFlags & PFD_DOUBLEBUFFER) != 0;
    const bool want_stereo = (request.dwFlags & PFD_STEREO) != 0;
    const int want_type = request.iPixelType == PFD_TYPE_COLORINDEX ? GLX_COLOR_INDEX_BIT : GLX_RGBA_BIT;
    auto shortfall = [](int have, int want) { return have < want ? 1 : 0; };
    auto distance = [](int have, int want) { return have > want ? have - want : want - have; };
    const PIXELFORMATDESCRIPTOR& p = f.pfd;
    const bool is_double = (p.dwFlags & PFD_DOUBLEBUFFER) != 0;
    // What cannot be done without: a window to draw in, the pixel type, and double buffering when it is
    // asked for (a single-buffered format would show every frame while it is drawn).
    if (!f.window_capable || !f.renderable || f.level != 0 || !(f.render_type & want_type)) return std::nullopt;
    if (want_double && !is_double) return std::nullopt;
    const int extras_short =
        shortfall(p.cAlphaBits, request.cAlphaBits) + shortfall(p.cStencilBits, request.cStencilBits) +
        shortfall(p.cAccumBits, request.cAccumBits) + shortfall(p.cAuxBuffers, request.cAuxBuffers);
    const int extras_excess = (p.cAlphaBits - std::min(p.cAlphaBits, request.cAlphaBits)) +
                              (p.cStencilBits - std::min(p.cStencilBits, request.cStencilBits)) +
                              (p.cAccumBits - std::min(p.cAccumBits, request.cAccumBits)) +
                              (p.cAuxBuffers - std::min(p.cAuxBuffers, request.cAuxBuffers));
    return FormatScore{
        f.visual != visual ? 1 : 0,
        is_double != want_double ? 1 : 0,
        shortfall(p.cColorBits, request.cColorBits),
        shortfall(p.cDepthBits, request.cDepthBits),
        f.samples > 0 ? 1 : 0,
        f.caveat == GLX_NONE ? 0 : (f.caveat == GLX_SLOW_CONFIG ? 1 : 2),
        ((p.dwFlags & PFD_STEREO) != 0) != want_stereo ? 1 : 0,
        extras_short,
        distance(p.cColorBits, request.cColorBits),
        distance(p.cDepthBits, request.cDepthBits),
        extras_excess,
        index,
    };
}

int choose_format(Display* dpy, std::vector<PixelFormat>& all, VisualID visual, const PIXELFORMATDESCRIPTOR& request) {
    std::optional<FormatScore> best;
    int best_index = 0;
    auto consider = [&](std::size_t i) {
        const int index = static_cast<int>(i) + 1;
        const std::optional<FormatScore> score = score_format(describe(dpy, all[i]), index, visual, request);
        if (score && (!best || *score < *best)) {
            best = score;
            best_index = index;
        }
    };
    // A format of the window's visual beats every other, so the others are described only when none of
    // those can draw what is asked.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (visual_of(dpy, all[i]) == visual) consider(i);
    }
    if (best_index != 0) return best_index;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (visual_of(dpy, all[i]) != visual) consider(i);
    }
    return best_index;
}

namespace {

// The book-keeping of a device context, or nullptr when it names no window of ours; `window`, when given,
// receives the window.
GlDeviceContext* device_context(HDC dc, Window* window = nullptr) {
    if (!display() || dc == 0) return nullptr;
    const Window w = dc_window(dc);
    if (w == 0) return nullptr;
    if (window != nullptr) *window = w;
    return &state().gl_dcs[dc];
}

}  // namespace

// The device context goes away with its window: forget its format and palette, and let go of a context
// that draws into that window, so GL never touches a window that no longer exists.
void forget_gl_device_context(HDC dc, Window window) {
    State& s = state();
    const auto d = s.gl_dcs.find(dc);
    if (d == s.gl_dcs.end()) return;
    if (display() && glXGetCurrentContext() && glXGetCurrentDrawable() == window) {
        ErrorTrap trap;
        glXMakeCurrent(display(), None, nullptr);
    }
    s.gl_dcs.erase(d);
}

namespace {

bool window_visual(Window window, VisualID* visual) {
    XWindowAttributes attributes{};
    if (!window_attributes(window, &attributes) || !attributes.visual) return false;
    *visual = XVisualIDFromVisual(attributes.visual);
    return true;
}

}  // namespace

namespace {

// Closing the display makes GLX unload the GL driver, which the next init loads again; the driver keeps a
// little memory each time, and a leak checker cannot name a library that is gone. So the libraries
// loaded now stay loaded for the life of the process, as they do when nothing terminates.
void keep_libraries_loaded() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

void release_gl() {
    State& s = state();
    if (s.dpy != nullptr) {
        if (glXGetCurrentContext() != nullptr) glXMakeCurrent(s.dpy, None, nullptr);
        for (auto& [handle, context] : s.contexts) glXDestroyContext(s.dpy, context.glx);
        if (s.formats_read) keep_libraries_loaded();
    }
    s.contexts.clear();
    s.gl_dcs.clear();
}

const LOGPALETTE* selected_palette(HDC dc) {
    const GlDeviceContext* d = device_context(dc);
    if (!d || d->palette == 0) return nullptr;
    const auto p = state().palettes.find(d->palette);
    return p == state().palettes.end() ? nullptr : &p->second;
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

// ---- Pixel formats -------------------------------------------------------------------------------

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
    if (!pfd) return 0;
    Window window = 0;
    const GlDeviceContext* d = device_context(dc, &window);
    std::vector<PixelFormat>* all = formats();
    VisualID visual = 0;
    if (!d || !all || !window_visual(window, &visual)) return 0;
    return choose_format(display(), *all, visual, *pfd);
}

BOOL SetPixelFormat(HDC dc, int index, const PIXELFORMATDESCRIPTOR*) {
    Window window = 0;
    GlDeviceContext* d = device_context(dc, &window);
    const PixelFormat* f = format_at(index);
    VisualID visual = 0;
    if (!d || !f || !window_visual(window, &visual)) return FALSE;
    // As on Win32, a window's pixel format is set once for its life.
    if (d->format != 0) return d->format == index ? TRUE : FALSE;
    if (!f->window_capable || visual != f->visual) return FALSE;
    {
        // GL draws the whole window; a background would make the server clear it on every expose. The
        // window was there a moment ago, so there is nothing to wait for.
        ErrorTrap trap;
        XSetWindowBackgroundPixmap(display(), window, None);
        if (trap.failed_so_far()) return FALSE;
    }
    d->format = index;
    return TRUE;
}

int GetPixelFormat(HDC dc) {
    const GlDeviceContext* d = device_context(dc);
    return d ? d->format : 0;
}

int DescribePixelFormat(HDC, int index, UINT bytes, PIXELFORMATDESCRIPTOR* pfd) {
    const std::vector<PixelFormat>* all = formats();
    if (!all) return 0;
    const int count = static_cast<int>(all->size());
    if (!pfd || bytes == 0) return count;
    const PixelFormat* f = format_at(index);
    if (!f) return 0;
    std::memcpy(pfd, &f->pfd, std::min<std::size_t>(bytes, sizeof(PIXELFORMATDESCRIPTOR)));
    return count;
}

// ---- Palettes ----------------------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return 0;
    State& s = state();
    const HPALETTE handle = s.handles.next_palette++;
    LOGPALETTE& copy = s.palettes[handle];
    copy.palVersion = palette->palVersion;
    copy.palNumEntries = palette->palNumEntries;
    std::copy_n(palette->palPalEntry, palette->palNumEntries, copy.palPalEntry);
    return handle;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    GlDeviceContext* d = device_context(dc);
    if (!d || !state().palettes.contains(palette)) return 0;
    const HPALETTE previous = d->palette;
    d->palette = palette;
    return previous;
}

UINT RealizePalette(HDC dc) {
    const LOGPALETTE* p = selected_palette(dc);
    return p ? p->palNumEntries : 0;
}

// ---- GL contexts -----------------------------------------------------------------------------------

HGLRC wglCreateContext(HDC dc) {
    const GlDeviceContext* d = device_context(dc);
    if (!d || d->format == 0) return 0;
    const PixelFormat* f = format_at(d->format);
    if (!f) return 0;
    const int type = (f->render_type & GLX_RGBA_BIT) ? GLX_RGBA_TYPE : GLX_COLOR_INDEX_TYPE;
    GLXContext glx = nullptr;
    {
        ErrorTrap trap;
        glx = glXCreateNewContext(display(), f->config, type, nullptr, True);
        if (trap.failed() && glx) {
            glXDestroyContext(display(), glx);
            glx = nullptr;
        }
    }
    if (!glx) return 0;
    State& s = state();
    const HGLRC handle = s.handles.next_context++;
    s.contexts[handle] = GlContext{glx, d->format};
    return handle;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    Display* dpy = display();
    if (!dpy) return FALSE;
    if (context == 0) {
        ErrorTrap trap;
        const Bool ok = glXMakeCurrent(dpy, None, nullptr);
        return ok && !trap.failed() ? TRUE : FALSE;
    }
    const auto c = state().contexts.find(context);
    Window window = 0;
    const GlDeviceContext* d = device_context(dc, &window);
    if (c == state().contexts.end() || !d || d->format != c->second.format) return FALSE;
    // A direct context binds without asking the server, so ask whether the window is still there.
    VisualID visual = 0;
    if (!window_visual(window, &visual)) return FALSE;
    ErrorTrap trap;
    const Bool ok = glXMakeCurrent(dpy, window, c->second.glx);
    return ok && !trap.failed() ? TRUE : FALSE;
}

// A frame costs no round trip beyond the swap's own: the swap fails where an error of its requests has
// already come back (the software path waits for the server inside the swap, so its errors have); one that
// comes later is dropped, and a window that went away is noticed by its DestroyNotify.
BOOL SwapBuffers(HDC dc) {
    Window window = 0;
    const GlDeviceContext* d = device_context(dc, &window);
    if (!d || d->format == 0) return FALSE;
    ErrorTrap trap;
    glXSwapBuffers(display(), window);
    return trap.failed_so_far() ? FALSE : TRUE;
}

void glGetIntegerv(unsigned int pname, int* params) {
    // With no current context GL would do nothing anyway; say so rather than call into nothing.
    if (!params || !glXGetCurrentContext()) return;
    ::glGetIntegerv(pname, params);
}

}  // namespace platform::impl
