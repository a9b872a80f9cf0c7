/*
 * Reads a rectangle of a window with XGetImage under an ErrorTrap and turns each pixel into
 * 0xRRGGBB, stored row by row in the Image. A 32-bit little-endian image with 8-bit channels is
 * copied directly, while any other format goes through XGetPixel with each channel scaled to
 * 0..255. grab_window reads the window's size and grabs all of it. A non-positive size or a failed
 * request gives an empty Image.
 */
#include "tools/xharness/grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "tools/xharness/error_trap.h"

namespace xharness {

using detail::ErrorTrap;

Image grab(Display* display, Window window, int x, int y, int width, int height) {
    Image image;
    if (width <= 0 || height <= 0) return image;
    XImage* ximage = nullptr;
    {
        ErrorTrap trap(display);
        ximage = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           AllPlanes, ZPixmap);
        // If the request failed but an image still came back, it is dropped so the caller gets the
        // empty Image.
        if (trap.failed() && ximage) {
            XDestroyImage(ximage);
            ximage = nullptr;
        }
    }
    if (!ximage) return image;

    auto shift_of = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    auto channel = [](unsigned long pixel, unsigned long mask, int shift) -> std::uint32_t {
        unsigned long max = mask >> shift;
        if (max == 0) return 0;
        unsigned long v = (pixel & mask) >> shift;
        // Scales with rounding: a 5-bit channel has max 31, so v = 16 gives (4080 + 15) / 31 =
        // 132.
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    };
    const unsigned long rm = ximage->red_mask, gm = ximage->green_mask, bm = ximage->blue_mask;
    const int rs = shift_of(rm), gs = shift_of(gm), bs = shift_of(bm);
    // Only this layout matches 0xRRGGBB byte for byte, so a plain copy is enough.
    const bool direct32 = ximage->bits_per_pixel == 32 && rm == 0xFF0000 && gm == 0xFF00 && bm == 0xFF &&
                          ximage->byte_order == LSBFirst;

    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        std::uint32_t* out = &image.pixels[static_cast<std::size_t>(row) * width];
        if (direct32) {
            const char* in = ximage->data + static_cast<std::ptrdiff_t>(row) * ximage->bytes_per_line;
            for (int col = 0; col < width; ++col) {
                std::uint32_t v;
                std::memcpy(&v, in + col * 4, 4);
                // The top byte is dropped, so pixels never carry anything above the colour.
                out[col] = v & 0xFFFFFF;
            }
        } else {
            for (int col = 0; col < width; ++col) {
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
        // Without the window's attributes there is no size to grab, so the result is empty.
        if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return {};
    }
    return grab(display, window, 0, 0, attributes.width, attributes.height);
}

}  // namespace xharness
