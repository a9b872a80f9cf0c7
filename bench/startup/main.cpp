// Start-up of the full-screen viewer with the 2048 panorama on a 1920 x 1080 Xvfb: the time from the
// process start to the first presented frame, split into JPEG decode, BMP save, BMP read, texture upload
// and first frame; the peak resident memory; and beside them the floor: one JPEG decode plus one
// glTexImage2D. Printed, not asserted.
//
// Run without arguments. It starts its own Xvfb and runs itself again, in fresh processes, as
// "--start" (the program's own start-up, timed from inside through the platform table and by wrapping
// the libjpeg and glTexImage2D entry points the unchanged code calls) and as "--floor".
#include <GL/gl.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/backend.h"
#include "toolkit/picture.h"
#include "tools/xharness/xharness.h"
#include "viewer/Form1.h"
#include "jpeg_timing.h"

namespace {

using platform::Backend;
using platform::ScopedOverride;

using jpeg_timing::now_ms;

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// ---- Timestamps gathered during the start-up ----------------------------------------------------------

struct Marks {
    double texture_load = 0;         // the maximum-size query that opens the texture load
    std::vector<double> drive_calls; // each file statement below drive C: asks for the drive first
    double saved = 0;                // the first file statement that finds the saved file: the open
    double upload_begin = 0, upload_end = 0;
    double first_frame = 0;          // the first buffer swap after the upload
    double rss_at_first_frame = 0;
};
Marks marks;
bool in_texture_load = false;

decltype(Backend::glGetIntegerv) real_get_integer = nullptr;
void timed_get_integer(unsigned int pname, int* params) {
    if (pname == GL_MAX_TEXTURE_SIZE && marks.texture_load == 0) {
        marks.texture_load = now_ms();
        in_texture_load = true;
        jpeg_timing::timing = true;
    }
    real_get_integer(pname, params);
}

decltype(Backend::GetDriveRootA) real_drive_root = nullptr;
win32::BOOL timed_drive_root(char letter, std::string* path, int* folder) {
    const double t = now_ms();
    const win32::BOOL ok = real_drive_root(letter, path, folder);
    if (in_texture_load) {
        marks.drive_calls.push_back(t);
        std::error_code ec;
        if (ok && marks.saved == 0 && jpeg_timing::first_call_ms != 0 &&
            std::filesystem::exists(std::filesystem::path(*path) / "Sembrid" / "panorama.com", ec)) {
            marks.saved = t;
            jpeg_timing::timing = false;
        }
    }
    return ok;
}

decltype(Backend::SwapBuffers) real_swap = nullptr;
win32::BOOL timed_swap(win32::HDC dc) {
    const win32::BOOL ok = real_swap(dc);
    if (marks.upload_end != 0 && marks.first_frame == 0) {
        glFinish();
        marks.first_frame = now_ms();
        marks.rss_at_first_frame = peak_rss_mb();
    }
    return ok;
}

}  // namespace

// glTexImage2D as the program's code calls it by name; the bench's definition stands in front of
// libGL's and passes the call on.
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    static auto real = reinterpret_cast<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                                 const void*)>(dlsym(RTLD_NEXT, "glTexImage2D"));
    const bool timed = in_texture_load && marks.upload_begin == 0;
    if (timed) marks.upload_begin = now_ms();
    real(target, level, internal_format, width, height, border, format, type, pixels);
    if (timed) {
        glFinish();
        marks.upload_end = now_ms();
        in_texture_load = false;
    }
}

namespace {

int run_start(double spawned_at) {
    ScopedOverride<decltype(Backend::glGetIntegerv)> get(&Backend::glGetIntegerv, timed_get_integer);
    real_get_integer = get.original();
    ScopedOverride<decltype(Backend::GetDriveRootA)> drive(&Backend::GetDriveRootA, timed_drive_root);
    real_drive_root = drive.original();
    ScopedOverride<decltype(Backend::SwapBuffers)> swap(&Backend::SwapBuffers, timed_swap);
    real_swap = swap.original();

    const double main_at = now_ms();
    form1().Show();
    if (marks.first_frame == 0 || marks.saved == 0 || marks.upload_end == 0) {
        std::printf("start: incomplete marks (texture load %.1f, saved %.1f, upload %.1f, frame %.1f)\n",
                    marks.texture_load, marks.saved, marks.upload_end, marks.first_frame);
        return 1;
    }
    // The save begins with the file statement just before its first decoding call.
    double save_begin = marks.texture_load;
    for (double t : marks.drive_calls)
        if (t <= jpeg_timing::first_call_ms) save_begin = t;
    const double save = marks.saved - save_begin;
    std::printf("start %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", marks.first_frame - spawned_at,
                main_at - spawned_at, marks.texture_load - main_at, jpeg_timing::total_ms, save - jpeg_timing::total_ms,
                marks.upload_begin - marks.saved, marks.upload_end - marks.upload_begin,
                marks.first_frame - marks.upload_end, marks.rss_at_first_frame);
    return 0;
}

int run_floor() {
    using namespace win32;
    const double setup_begin = now_ms();
    const HWND window = CreateWindowExA(0, "floor", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, 0, nullptr);
    const HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    wglMakeCurrent(dc, wglCreateContext(dc));
    glEnable(GL_TEXTURE_2D);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glFinish();

    const double t0 = now_ms();
    const toolkit::Picture picture = toolkit::Picture::from_jpeg(assets::find("panorama_2048"));
    const std::vector<std::uint8_t>& pixels = picture.pixels();
    const double t1 = now_ms();
    glTexImage2D(GL_TEXTURE_2D, 0, 3, picture.width(), picture.height(), 0, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                 pixels.data());
    glFinish();
    const double t2 = now_ms();
    std::printf("floor %8.1f %8.1f %8.1f %8.1f %zu %8.1f\n", t2 - t0, t1 - t0, t2 - t1, peak_rss_mb(), pixels.size(),
                t0 - setup_begin);
    return 0;
}

std::vector<double> numbers_after(const std::string& output, const std::string& tag) {
    std::vector<double> out;
    const std::size_t at = output.find(tag + " ");
    if (at == std::string::npos) return out;
    const char* p = output.c_str() + at + tag.size();
    char* end = nullptr;
    for (;;) {
        const double v = std::strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
        p = end;
        if (*p == '\n') break;
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--start") return run_start(std::atof(argv[2]));
    if (argc >= 2 && std::string(argv[1]) == "--floor") return run_floor();

    constexpr int runs = 5;
    xharness::Xvfb xvfb(1920, 1080);
    xvfb.make_default();
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    std::vector<std::vector<double>> starts, floors;
    for (int i = 0; i < runs; ++i) {
        char pattern[] = "/tmp/orv-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        const double spawned_at = now_ms();
        xharness::Child start({self, "--start", std::to_string(spawned_at)}, {{"ORVELANTO_DRIVE_C", pattern}});
        int status = -1;
        start.wait_exit(120000, &status);
        // The viewer keeps running after its first frame; the figures are printed by then.
        starts.push_back(numbers_after(start.output(), "start"));
        if (starts.back().size() != 9) {
            std::printf("the start-up run failed (status %d):\n%s\n", status, start.output().c_str());
            return 1;
        }
        std::filesystem::remove_all(pattern);

        xharness::Child floor({self, "--floor"});
        floor.wait_exit(120000, &status);
        floors.push_back(numbers_after(floor.output(), "floor"));
        if (floors.back().size() != 6) {
            std::printf("the floor run failed (status %d):\n%s\n", status, floor.output().c_str());
            return 1;
        }
    }

    const auto column = [](const std::vector<std::vector<double>>& rows, std::size_t i) {
        std::vector<double> out;
        for (const auto& r : rows) out.push_back(r[i]);
        return median(out);
    };
    const double total = column(starts, 0), before_main = column(starts, 1), before_texture = column(starts, 2),
                 decode = column(starts, 3), save = column(starts, 4), read = column(starts, 5),
                 upload = column(starts, 6), frame = column(starts, 7), rss = column(starts, 8);
    const double floor_total = column(floors, 0), floor_decode = column(floors, 1), floor_upload = column(floors, 2),
                 floor_rss = column(floors, 3), decoded_mb = column(floors, 4) / (1024.0 * 1024.0),
                 floor_setup = column(floors, 5);
    const double texture_path = decode + save + read + upload;

    std::printf("Start-up with the 2048 panorama, 1920 x 1080 Xvfb, median of %d runs (ms)\n", runs);
    std::printf("  process start to first frame     %8.1f\n", total);
    std::printf("    process start to main()        %8.1f\n", before_main);
    std::printf("    main() to texture load         %8.1f  (X connection, windows, pixel format, context)\n",
                before_texture);
    std::printf("    JPEG decode                    %8.1f\n", decode);
    std::printf("    BMP save (write)               %8.1f\n", save);
    std::printf("    BMP read                       %8.1f\n", read);
    std::printf("    texture upload                 %8.1f\n", upload);
    std::printf("    first frame                    %8.1f  (hook, window moves, resize, sphere list, swap)\n", frame);
    std::printf("  floor: one decode + one upload   %8.1f  (decode %.1f, upload %.1f)\n", floor_total, floor_decode,
                floor_upload);
    std::printf("  floor's own window and context   %8.1f  (not part of the floor)\n", floor_setup);
    std::printf("  texture path / floor             %8.2f\n", texture_path / floor_total);
    std::printf("  first frame after main / floor   %8.2f\n", (total - before_main) / floor_total);
    std::printf("Memory (MB)\n");
    std::printf("  peak resident at first frame     %8.1f\n", rss);
    std::printf("  floor process peak resident      %8.1f\n", floor_rss);
    std::printf("  decoded panorama                 %8.1f\n", decoded_mb);
    std::printf("  peak / decoded panorama          %8.2f\n", rss / decoded_mb);
    std::printf("  (peak - floor peak) / decoded    %8.2f\n", (rss - floor_rss) / decoded_mb);
    return 0;
}
