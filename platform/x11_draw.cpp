// Device contexts (one per window for its life) and drawing on them: filled rectangles, borders, BGR
// pixels, Xft text; the window icon.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/impl.h"
#include "platform/x11_internal.h"

namespace platform::x11 {

using namespace win32;

namespace {

// A handle counts only while its window is still recorded and still holds that same handle. A
// stale handle resolves to null, and every drawing call on it fails with FALSE.
WindowDC* context(HDC dc) {
    auto& dcs = state().dcs;
    auto it = dcs.find(dc);
    if (it == dcs.end()) return nullptr;
    const WindowData* w = own(it->second.hwnd);
    return w != nullptr && w->dc == dc ? &it->second : nullptr;
}

// The device context's GC, made on first use.
GC gc_of(WindowDC& dc) {
    // The GC lives in the context until free_dc.
    if (dc.gc == nullptr) dc.gc = XCreateGC(display(), to_window(dc.hwnd), 0, nullptr);
    return dc.gc;
}

bool true_colour(const Visual* vis) {
    const int c = vis->c_class;  // "class" in C
    // TrueColor and DirectColor pixels carry the channel bits themselves; every other class
    // indexes a colormap.
    return c == TrueColor || c == DirectColor;
}

// Scales an 8-bit channel to the mask's width, rounding to nearest, and shifts it into place. For
// mask 0xF800 (5 bits, shift 11), max is 31: v 255 gives 31, or 0xF800; v 128 gives (3968 + 127) /
// 255 = 16, or 0x8000. A zero mask gives 0 before mask_shift sees it.
unsigned long scale_channel(unsigned v, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = mask_shift(mask);
    const unsigned long max = mask >> shift;
    return ((v * max + 127) / 255) << shift;
}

XftFont* font_for(const FontSpec& spec) {
    Display* dpy = display();
    // The size key is the size in hundredths of a point, so 10.004 and 10.0 points share key 1000
    // and one font. Fonts stay cached until release_fonts.
    const long size_key = std::lround(spec.points * 100.0);
    auto key = std::make_tuple(spec.face, size_key, spec.bold, spec.italic);
    auto& fonts = state().fonts;
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    // A size of 0 or less, or one that is not finite, opens at 10 points, while the key keeps the
    // size as given.
    const double points = spec.points > 0 && std::isfinite(spec.points) ? spec.points : 10.0;
    // On a screen with a colormap the text is drawn by Xft itself (X RENDER blends there with colours it read
    // from the colormap before ours were allocated, which paints glyphs on our colours as black boxes).
    const FcBool render = true_colour(visual()) ? FcTrue : FcFalse;
    XftFont* font = XftFontOpen(dpy, screen(), XFT_FAMILY, XftTypeString, spec.face.c_str(), XFT_SIZE, XftTypeDouble,
                                points, XFT_DPI, XftTypeDouble, static_cast<double>(dpi()), XFT_WEIGHT, XftTypeInteger,
                                spec.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, XFT_SLANT, XftTypeInteger,
                                spec.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, XFT_RENDER, XftTypeBool, render,
                                nullptr);
    // A failed open is cached as null too, so such a font is not tried again; callers check for
    // null.
    fonts.emplace(key, font);
    return font;
}

XftColor xft_color(COLORREF color, bool* ok) {
    XRenderColor rc{};
    // A COLORREF holds red in its low byte, then green, then blue. Multiplying by 257 widens 8
    // bits to 16 exactly: 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    rc.red = static_cast<unsigned short>((color & 0xFF) * 257);
    rc.green = static_cast<unsigned short>(((color >> 8) & 0xFF) * 257);
    rc.blue = static_cast<unsigned short>(((color >> 16) & 0xFF) * 257);
    rc.alpha = 0xFFFF;
    XftColor xc{};
    *ok = XftColorAllocValue(display(), visual(), DefaultColormap(display(), screen()), &rc, &xc) != 0;
    return xc;
}

// The sizes are computed in 64 bits so that right minus left cannot overflow; for left -10 and
// right 5 the width is 15. An empty or inverted rectangle gives false, which callers answer with
// TRUE and nothing drawn. Sizes clamp to 0x7FFF.
bool rect_size(const RECT* r, int* w, int* h) {
    if (r == nullptr) return false;
    const long long width = static_cast<long long>(r->right) - r->left;
    const long long height = static_cast<long long>(r->bottom) - r->top;
    if (width <= 0 || height <= 0) return false;
    *w = static_cast<int>(std::min<long long>(width, 0x7FFF));
    *h = static_cast<int>(std::min<long long>(height, 0x7FFF));
    return true;
}

}  // namespace

Window dc_window(HDC dc) {
    WindowDC* c = context(dc);
    return c != nullptr ? to_window(c->hwnd) : 0;
}

void free_dc(WindowData& w) {
    if (w.dc == 0) return;
    State& s = state();
    const HDC handle = w.dc;
    // GL lets go of the device context before its Xft draw and GC are freed.
    forget_gl_device_context(handle, to_window(w.hwnd));
    const auto it = s.dcs.find(handle);
    if (it != s.dcs.end()) {
        Display* dpy = display();
        if (dpy != nullptr && (it->second.xft != nullptr || it->second.gc != nullptr)) {
            // The window may be gone already (another program destroyed it or its parent), and the
            // server freed its Xft picture with it.
            ErrorTrap trap;
            if (it->second.xft != nullptr) XftDrawDestroy(it->second.xft);
            if (it->second.gc != nullptr) XFreeGC(dpy, it->second.gc);
        }
        // The entry is erased even when freeing raised an error. Resetting w.dc then makes the
        // next GetDC hand out a new handle.
        s.dcs.erase(it);
    }
    w.dc = 0;
}

void release_fonts() {
    State& s = state();
    for (auto& [key, font] : s.fonts) {
        // The cache is cleared even with no display, and its fonts are then not closed.
        if (font != nullptr && s.dpy != nullptr) XftFontClose(s.dpy, font);
    }
    s.fonts.clear();
}

namespace {

// The screen's colormap as it is now, every entry.
std::vector<XColor> colormap_entries() {
    // At least one entry is queried, so nearest_entry always has a real pixel to return.
    const int n = std::max(1, visual()->map_entries);
    std::vector<XColor> entries(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) entries[static_cast<std::size_t>(i)].pixel = static_cast<unsigned long>(i);
    XQueryColors(display(), DefaultColormap(display(), screen()), entries.data(), n);
    return entries;
}

// The entry nearest to the colour (squared distance).
unsigned long nearest_entry(const std::vector<XColor>& entries, COLORREF color) {
    // Compared on the XColor 16-bit scale. The strict less-than keeps the earliest entry on a tie.
    const long r = static_cast<long>(color & 0xFF) * 257, g = static_cast<long>((color >> 8) & 0xFF) * 257,
               b = static_cast<long>((color >> 16) & 0xFF) * 257;
    unsigned long best = 0;
    double best_distance = -1;
    for (const XColor& e : entries) {
        const double dr = static_cast<double>(e.red - r), dg = static_cast<double>(e.green - g),
                     db = static_cast<double>(e.blue - b);
        const double distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = e.pixel;
        }
    }
    return best;
}

}  // namespace

unsigned long pixel_of(COLORREF color) {
    Visual* vis = visual();
    if (vis == nullptr) return 0;
    // Only 24 bits count, so colours that differ only in the top byte share one cache entry and
    // one pixel.
    color &= 0xFFFFFF;
    if (true_colour(vis)) {
        // On a visual with red 0xFF0000, green 0xFF00 and blue 0xFF, RGB(0x12, 0x34, 0x56) gives
        // pixel 0x123456.
        return scale_channel(color & 0xFF, vis->red_mask) | scale_channel((color >> 8) & 0xFF, vis->green_mask) |
               scale_channel((color >> 16) & 0xFF, vis->blue_mask);
    }
    // A screen with a colormap (8 bits, say): a cell is allocated for each colour, kept for the connection's
    // life; when the colormap is full, the nearest colour in it.
    State& s = state();
    const auto known = s.colormap_pixels.find(color);
    if (known != s.colormap_pixels.end()) return known->second;
    XColor cell{};
    cell.red = static_cast<unsigned short>((color & 0xFF) * 257);
    cell.green = static_cast<unsigned short>(((color >> 8) & 0xFF) * 257);
    cell.blue = static_cast<unsigned short>(((color >> 16) & 0xFF) * 257);
    cell.flags = DoRed | DoGreen | DoBlue;
    // The allocated or nearest pixel is cached per colour, so a full colormap is asked only once
    // for each colour.
    const unsigned long pixel = XAllocColor(display(), DefaultColormap(display(), screen()), &cell) != 0
                                    ? cell.pixel
                                    : nearest_entry(colormap_entries(), color);
    s.colormap_pixels.emplace(color, pixel);
    return pixel;
}

}  // namespace platform::x11

namespace platform::impl {

using namespace x11;

HDC GetDC(HWND hwnd) {
    WindowData* w = own(hwnd);
    if (w == nullptr || display() == nullptr) return 0;
    if (w->dc == 0) {
        State& s = state();
        // The counter lives in s.handles, which terminate carries over into the new state, so
        // handles are not reused after a restart. Repeated calls return the window's one handle;
        // with no display the result is 0.
        w->dc = s.handles.next_dc++;
        s.dcs.emplace(w->dc, WindowDC{hwnd, nullptr, nullptr});
    }
    return w->dc;
}

// Nothing is freed here: the context lasts until free_dc. The result is 1 only for a live context.
int ReleaseDC(HWND, HDC dc) { return context(dc) != nullptr ? 1 : 0; }

HWND WindowFromDC(HDC dc) {
    WindowDC* c = context(dc);
    return c != nullptr ? c->hwnd : 0;
}

BOOL FillRectColor(HDC dc, const RECT* rect, COLORREF color) {
    WindowDC* c = context(dc);
    if (c == nullptr || rect == nullptr) return FALSE;
    int w = 0, h = 0;
    if (!rect_size(rect, &w, &h)) return TRUE;
    GC gc = gc_of(*c);
    XSetForeground(display(), gc, pixel_of(color));
    XFillRectangle(display(), to_window(c->hwnd), gc, rect->left, rect->top, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
    return TRUE;
}

BOOL DrawBorder(HDC dc, const RECT* rect, COLORREF color) {
    WindowDC* c = context(dc);
    if (c == nullptr || rect == nullptr) return FALSE;
    int w = 0, h = 0;
    if (!rect_size(rect, &w, &h)) return TRUE;
    GC gc = gc_of(*c);
    XSetForeground(display(), gc, pixel_of(color));
    // Line width 0 draws thin one-pixel lines. XDrawRectangle covers width + 1 by height + 1
    // pixels, hence w - 1 and h - 1: rect (0,0)-(10,10) outlines pixels 0 through 9.
    XSetLineAttributes(display(), gc, 0, LineSolid, CapButt, JoinMiter);
    XDrawRectangle(display(), to_window(c->hwnd), gc, rect->left, rect->top, static_cast<unsigned>(w - 1),
                   static_cast<unsigned>(h - 1));
    return TRUE;
}

BOOL DrawPixelsBGR(HDC dc, int x, int y, int width, int height, const std::uint8_t* pixels, int stride) {
    WindowDC* c = context(dc);
    WindowData* w = c != nullptr ? own(c->hwnd) : nullptr;
    if (w == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
        static_cast<long long>(stride) < 3LL * width) {
        return FALSE;
    }
    // Only the part that lands inside the window is sent.
    const long long x0 = std::max(0LL, -static_cast<long long>(x));
    const long long y0 = std::max(0LL, -static_cast<long long>(y));
    const long long x1 = std::min<long long>(width, static_cast<long long>(w->width) - x);
    const long long y1 = std::min<long long>(height, static_cast<long long>(w->height) - y);
    if (x1 <= x0 || y1 <= y0) return TRUE;
    const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);

    Display* dpy = display();
    Visual* vis = visual();
    // Padding of 32 and bytes_per_line 0 let Xlib compute the row length used for the buffer
    // below.
    XImage* image = XCreateImage(dpy, vis, static_cast<unsigned>(depth()), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(cw), static_cast<unsigned>(ch), 32, 0);
    if (image == nullptr) return FALSE;
    // The buffer comes from malloc because XDestroyImage frees it with the image.
    image->data =
        static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(ch)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return FALSE;
    }
    const int rs = mask_shift(vis->red_mask), gs = mask_shift(vis->green_mask), bs = mask_shift(vis->blue_mask);
    // The fast path writes whole 32-bit words. It needs 32 bits per pixel, 8 bits per channel and
    // the host's byte order, or the channels would land in the wrong bytes.
    const bool fast = image->bits_per_pixel == 32 && vis->red_mask == (0xFFul << rs) &&
                      vis->green_mask == (0xFFul << gs) && vis->blue_mask == (0xFFul << bs) &&
                      image->byte_order == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst);
    // A picture on a screen with a colormap takes the nearest colours already in it: a cell for each of its
    // colours would cost a round trip each and soon fill the colormap.
    const bool colormap = !true_colour(vis);
    const std::vector<XColor> entries = colormap ? colormap_entries() : std::vector<XColor>{};
    // Caches the nearest entry per colour for this call only, so a repeated colour scans the
    // colormap once.
    std::unordered_map<COLORREF, unsigned long> nearest;
    for (int row = 0; row < ch; ++row) {
        const std::uint8_t* src = pixels + static_cast<std::size_t>(y0 + row) * static_cast<std::size_t>(stride) +
                                  static_cast<std::size_t>(x0) * 3;
        if (fast) {
            auto* dst = reinterpret_cast<std::uint32_t*>(
                image->data + static_cast<std::size_t>(row) * static_cast<std::size_t>(image->bytes_per_line));
            for (int col = 0; col < cw; ++col, src += 3) {
                // Source bytes are B, G, R, so src[2] is red.
                dst[col] = (static_cast<std::uint32_t>(src[2]) << rs) | (static_cast<std::uint32_t>(src[1]) << gs) |
                           (static_cast<std::uint32_t>(src[0]) << bs);
            }
        } else if (colormap) {
            for (int col = 0; col < cw; ++col, src += 3) {
                const COLORREF color = RGB(src[2], src[1], src[0]);
                auto it = nearest.find(color);
                if (it == nearest.end()) it = nearest.emplace(color, nearest_entry(entries, color)).first;
                XPutPixel(image, col, row, it->second);
            }
        } else {
            // Any other true-colour layout goes pixel by pixel through pixel_of.
            for (int col = 0; col < cw; ++col, src += 3)
                XPutPixel(image, col, row, pixel_of(RGB(src[2], src[1], src[0])));
        }
    }
    // Offsetting by x0 and y0 puts the clipped part where it would have landed unclipped.
    XPutImage(dpy, to_window(c->hwnd), gc_of(*c), image, 0, 0, static_cast<int>(x + x0), static_cast<int>(y + y0),
              static_cast<unsigned>(cw), static_cast<unsigned>(ch));
    XDestroyImage(image);  // frees the pixel buffer too
    return TRUE;
}

BOOL DrawTextUtf8(HDC dc, int x, int y, const std::string& text, const FontSpec& spec, COLORREF color) {
    WindowDC* c = context(dc);
    if (c == nullptr) return FALSE;
    XftFont* font = font_for(spec);
    if (font == nullptr) return FALSE;
    // The XftDraw is kept in the context and freed by free_dc.
    if (c->xft == nullptr) {
        c->xft = XftDrawCreate(display(), to_window(c->hwnd), visual(), DefaultColormap(display(), screen()));
        if (c->xft == nullptr) return FALSE;
    }
    bool ok = false;
    XftColor xc = xft_color(color, &ok);
    if (!ok) return FALSE;
    // Xft places text by its baseline; adding the ascent puts the top at y.
    XftDrawStringUtf8(c->xft, &xc, font, x, y + font->ascent, reinterpret_cast<const FcChar8*>(text.data()),
                      static_cast<int>(text.size()));
    // The colour is released after each call, so each call allocates it anew.
    XftColorFree(display(), visual(), DefaultColormap(display(), screen()), &xc);
    return TRUE;
}

BOOL MeasureTextUtf8(const std::string& text, const FontSpec& spec, int* width, int* height) {
    if (display() == nullptr) return FALSE;
    XftFont* font = font_for(spec);
    if (font == nullptr) return FALSE;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display(), font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()),
                       &extents);
    // The width is the advance. The height comes from the font alone, so even empty text has one.
    if (width != nullptr) *width = extents.xOff;
    if (height != nullptr) *height = font->ascent + font->descent;
    return TRUE;
}

BOOL SetWindowIcon(HWND hwnd, int width, int height, const std::uint32_t* argb) {
    Display* dpy = display();
    // Sizes above 1024 are refused, which also keeps the element count below int's range for
    // XChangeProperty.
    if (dpy == nullptr || hwnd == 0 || argb == nullptr || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return FALSE;
    // Format-32 property data is handed to Xlib as longs.
    std::vector<long> data(2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    data[0] = width;
    data[1] = height;
    // Each ARGB value is widened into a long.
    for (std::size_t i = 2; i < data.size(); ++i) data[i] = static_cast<long>(argb[i - 2]);
    ErrorTrap trap;
    XChangeProperty(dpy, to_window(hwnd), atoms().net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    // A window of ours is there; another program's may be gone.
    const bool failed = is_own_window(hwnd) ? trap.failed_so_far() : trap.failed();
    return failed ? FALSE : TRUE;
}

}  // namespace platform::impl
