// bench-startup-floor: the least a program can do to put the panorama on a 1920 x 1080 screen the way
// the saver does, once each: open the display, make a full-screen window, choose a GLX configuration
// for its visual, make a context current, decode the built-in 2048 JPEG, upload it with one
// glTexImage2D, draw the same textured sphere with the same projection, swap. Then it waits for events
// until it is killed, as the saver goes on waiting. bench-startup times it from outside.
//
// With --renderer it prints the GL renderer after the frame.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "assets/assets.h"

namespace {

// The built-in JPEG as B,G,R rows, bottom row first: the layout the saver's BMP hands to the upload.
bool decode_bottom_up(std::vector<unsigned char>* pixels, int* width, int* height) {
    const auto jpeg = assets::find("panorama_2048");
    if (jpeg.empty()) return false;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // a built-in picture that fails to decode ends the floor
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    const std::size_t stride = static_cast<std::size_t>(*width) * 3;
    pixels->resize(stride * static_cast<std::size_t>(*height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels->data() + stride * (cinfo.output_height - 1 - cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The saver's sphere: 32 quad strips of 65 vertex pairs, radius 8000, the same numbers in the same order.
// A copy on purpose: the floor links none of the program, so its start-up and memory are the baseline.
void draw_sphere() {
    const double pi = 3.14159265358979;
    const int n = 64;
    const double two_pi = 2 * pi;
    const double half_pi = pi / 2;
    const int r = 80;
    const int scale = 100;
    const auto vertex = [&](double lat, double lon) {
        glVertex3f(static_cast<float>(scale * (r * (std::cos(lat) * std::cos(lon)))),
                   static_cast<float>(scale * (r * std::sin(lat))),
                   static_cast<float>(scale * (r * (std::cos(lat) * std::sin(lon)))));
    };
    for (int i = 0; i <= n / 2 - two_pi / n; ++i) {
        const double lat0 = (i * two_pi) / n - half_pi;
        const double lat1 = ((i + 1) * two_pi) / n - half_pi;
        glBegin(GL_QUAD_STRIP);
        glColor3f(1.0f, 1.0f, 1.0f);
        for (int j = 0; j <= n; ++j) {
            const double lon = (j * two_pi) / n;
            const double s = static_cast<double>(j) / n;
            glTexCoord2f(static_cast<float>(s), static_cast<float>(static_cast<double>(2 * (i + 1)) / n));
            vertex(lat1, lon);
            glTexCoord2f(static_cast<float>(s), static_cast<float>(static_cast<double>(2 * i) / n));
            vertex(lat0, lon);
        }
        glEnd();
    }
}

int fail(const char* what) {
    std::fprintf(stderr, "bench-startup-floor: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return fail("cannot open the display");
    const int screen = DefaultScreen(dpy);
    const int width = DisplayWidth(dpy, screen);
    const int height = DisplayHeight(dpy, screen);

    // A borderless window over the whole screen in the default visual, with no background for the server
    // to paint: GL draws all of it.
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixmap | CWOverrideRedirect | CWEventMask, &attributes);
    XStoreName(dpy, window, "bench-startup-floor");
    XMapWindow(dpy, window);

    // The first double-buffered RGBA configuration with 24 colour and 24 depth bits whose visual is the
    // window's.
    const int wanted[] = {GLX_X_RENDERABLE,
                          True,
                          GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,
                          True,
                          GLX_RED_SIZE,
                          8,
                          GLX_GREEN_SIZE,
                          8,
                          GLX_BLUE_SIZE,
                          8,
                          GLX_DEPTH_SIZE,
                          24,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, wanted, &count);
    const VisualID visual = XVisualIDFromVisual(DefaultVisual(dpy, screen));
    GLXFBConfig config = nullptr;
    for (int i = 0; i < count && !config; ++i) {
        int id = 0;
        if (glXGetFBConfigAttrib(dpy, configs[i], GLX_VISUAL_ID, &id) == Success && static_cast<VisualID>(id) == visual)
            config = configs[i];
    }
    if (configs) XFree(configs);
    if (!config) return fail("no GLX configuration for the default visual");

    const GLXContext context = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True);
    if (!context || !glXMakeCurrent(dpy, window, context)) return fail("cannot make a GL context current");
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);

    std::vector<unsigned char> pixels;
    int picture_width = 0, picture_height = 0;
    if (!decode_bottom_up(&pixels, &picture_width, &picture_height)) return fail("no built-in panorama");
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, picture_width, picture_height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char>().swap(pixels);

    // The saver's view: field of view 100 degrees, the eye at z = 18 looking at the centre, the sphere
    // scaled by 0.6 and not turned.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(100.0, static_cast<double>(width) / height, 1, 100000);
    gluLookAt(0, 0, 18, 0, 0, 0, 0, 1, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.6f, 0.6f, 0.6f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_sphere();
    glXSwapBuffers(dpy, window);
    XFlush(dpy);

    if (argc > 1 && std::strcmp(argv[1], "--renderer") == 0) {
        std::printf("renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        std::fflush(stdout);
    }
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
    }
}
