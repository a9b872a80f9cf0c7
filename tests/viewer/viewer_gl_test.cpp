// The viewer's start-up on real Mesa in a private Xvfb: matrices, viewport, redraws, the choice of the
// panorama, the error boxes, the temporary folder and the texture's orientation.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/backend.h"
#include "surface/GLinicializace.h"
#include "tests/support/pump.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/viewer_harness.h"
#include "toolkit/app.h"
#include "toolkit/picture.h"
#include "tools/xharness/xharness.h"
#include "viewer/Form1.h"
#include "viewer/settings.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace viewer_harness;
using platform::Backend;
using platform::ScopedOverride;

// ---- Recording platform entries -------------------------------------------------------------------

int swaps = 0;
decltype(Backend::SwapBuffers) real_swap = nullptr;
win32::BOOL counting_swap(win32::HDC dc) {
    ++swaps;
    return real_swap(dc);
}

int reported_max_texture_size = 0;
decltype(Backend::glGetIntegerv) real_get_integer = nullptr;
void reporting_get_integer(unsigned int pname, int* params) {
    if (pname == GL_MAX_TEXTURE_SIZE) {
        *params = reported_max_texture_size;
        return;
    }
    real_get_integer(pname, params);
}

std::vector<win32::BOOL> cursor_calls;
decltype(Backend::ShowCursor) real_show_cursor = nullptr;
int recording_show_cursor(win32::BOOL show) {
    cursor_calls.push_back(show);
    return real_show_cursor(show);
}

struct Box {
    std::string text, caption;
    win32::UINT type;
    std::vector<win32::BOOL> cursor_calls_before;  // the ShowCursor calls made before the box came up
};
std::vector<Box> boxes;
int recording_box(win32::HWND, const char* text, const char* caption, win32::UINT type) {
    boxes.push_back({text, caption, type, cursor_calls});
    return win32::IDOK;
}

struct Armed {
    win32::HWND hwnd;
    win32::UINT interval_ms;
};
std::vector<Armed> armed;
decltype(Backend::SetTimer) real_set_timer = nullptr;
std::uintptr_t recording_set_timer(win32::HWND hwnd, std::uintptr_t id, win32::UINT interval_ms,
                                   win32::TIMERPROC proc) {
    armed.push_back({hwnd, interval_ms});
    return real_set_timer(hwnd, id, interval_ms, proc);
}
int no_format(win32::HDC, const win32::PIXELFORMATDESCRIPTOR*) { return 0; }

using orv_test::read_file;
using orv_test::write_file;

// ---- Right after start-up -------------------------------------------------------------------------

// The projection the camera should give: the perspective (vertical angle, aspect, near 1, far 100000)
// times the look from (0, 0, 18) at the origin, which is a translation by -18 along z. Column-major.
std::vector<double> expected_projection(double fov_degrees, double aspect) {
    const double f = 1.0 / std::tan(fov_degrees * 3.14159265358979323846 / 360.0);
    const double near_plane = 1, far_plane = 100000;
    double p[16] = {};
    p[0] = f / aspect;
    p[5] = f;
    p[10] = (far_plane + near_plane) / (near_plane - far_plane);
    p[11] = -1;
    p[14] = 2 * far_plane * near_plane / (near_plane - far_plane);
    // P * T(0, 0, -18): only the last column changes, by -18 times the third.
    std::vector<double> m(p, p + 16);
    for (int row = 0; row < 4; ++row) m[12 + row] = p[12 + row] - 18 * p[8 + row];
    return m;
}

TEST(ViewerStart, MatricesViewportAndViewStateOnTheScreenSize) {
    const struct { int width, height; } screens[] = {{1024, 768}, {768, 1024}, {1365, 700}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(::testing::Message() << screen.width << "x" << screen.height);
        Drive drive;
        in_child(screen.width, screen.height, drive.root(), [&] {
            Form1& form = form1();
            form.Show();

            GLint viewport[4] = {-1, -1, -1, -1};
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(viewport[0], 0);
            EXPECT_EQ(viewport[1], 0);
            EXPECT_EQ(viewport[2], screen.width);
            EXPECT_EQ(viewport[3], screen.height);

            GLdouble projection[16], model_view[16];
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
            glGetDoublev(GL_MODELVIEW_MATRIX, model_view);
            const std::vector<double> want = expected_projection(100,
                                                                 static_cast<double>(screen.width) / screen.height);
            for (int i = 0; i < 16; ++i) {
                EXPECT_NEAR(projection[i], want[i], 1e-5 * (1 + std::abs(want[i]))) << "projection element " << i;
                const double scale = (i == 0 || i == 5 || i == 10) ? 0.6 : (i == 15 ? 1.0 : 0.0);
                EXPECT_NEAR(model_view[i], scale, 1e-6) << "model-view element " << i;
            }

            EXPECT_EQ(form.field_of_view, 100);
            EXPECT_EQ(form.sphere_scale, 0.6f);
            EXPECT_EQ(form.rotation_x, 0.0f);
            EXPECT_EQ(form.rotation_y, 0.0f);
            EXPECT_EQ(form.rotation_z, 0.0f);
            EXPECT_EQ(form.eye_position.z, 18.0f);

            // The drawing area covers the client area; both notices sit at its centre, hidden or not.
            EXPECT_EQ(form.Picture1.Width(), static_cast<float>(screen.width));
            EXPECT_EQ(form.Picture1.Height(), static_cast<float>(screen.height));
            for (toolkit::PictureBox* notice : {&form.Foto_Orta_Mesaj, &form.Foto_Dusuk_Mesaj}) {
                EXPECT_NEAR(notice->Left(), screen.width / 2.0 - 305, 0.5);
                EXPECT_NEAR(notice->Top(), screen.height / 2.0 - 40, 0.5);
                EXPECT_EQ(notice->Width(), 610.0f);
                EXPECT_EQ(notice->Height(), 80.0f);
            }
            EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
            EXPECT_FALSE(form.Foto_Dusuk_Mesaj.Visible());

            const TextureSize texture = bound_texture_size();
            EXPECT_EQ(texture.width, 2048);
            EXPECT_EQ(texture.height, 2048);
            EXPECT_FALSE(fs::exists(drive.sembrid())) << "the temporary folder is left behind";
        });
    }
}

struct Placement {
    win32::HWND hwnd, after;
    int x, y, cx, cy;
    win32::UINT flags;
};
std::vector<Placement> placements;
decltype(Backend::SetWindowPos) real_set_window_pos = nullptr;
win32::BOOL recording_set_window_pos(win32::HWND hwnd, win32::HWND after, int x, int y, int cx, int cy,
                                     win32::UINT flags) {
    placements.push_back({hwnd, after, x, y, cx, cy, flags});
    return real_set_window_pos(hwnd, after, x, y, cx, cy, flags);
}

// The start hides the cursor and the task-list entry, covers the screen and goes topmost; the ending puts
// the drawing area's procedure back, shows the cursor and ends.
TEST(ViewerStart, StartAndEndingSequence) {
    Drive drive;
    in_child(800, 600, drive.root(), [] {
        ScopedOverride cursor(&Backend::ShowCursor, recording_show_cursor);
        real_show_cursor = cursor.original();
        ScopedOverride place(&Backend::SetWindowPos, recording_set_window_pos);
        real_set_window_pos = place.original();
        Form1& form = form1();
        form.Show();
        const win32::LONG own_procedure = GLinicializace::saved_wheel_proc;
        EXPECT_NE(own_procedure, win32::ProcHandle(GLinicializace::wheel_window_proc));
        EXPECT_EQ(cursor_calls, std::vector<win32::BOOL>{win32::FALSE});
        EXPECT_FALSE(toolkit::App.TaskVisible());
        EXPECT_EQ(form.Left(), 0.0f);
        EXPECT_EQ(form.Top(), 0.0f);
        EXPECT_EQ(form.Width(), toolkit::Screen.Width());
        EXPECT_EQ(form.Height(), toolkit::Screen.Height());
        bool topmost = false;
        for (const Placement& p : placements) {
            if (p.hwnd == form.hWnd() && p.after == win32::HWND_TOPMOST) {
                topmost = true;
                EXPECT_EQ(p.flags, 0x53u);
                EXPECT_EQ(p.x, 0);
                EXPECT_EQ(p.cy, 0);
            }
        }
        EXPECT_TRUE(topmost) << "Activate did not make the window topmost";
        EXPECT_EQ(win32::GetFocus(), form.Picture1.hWnd());

        bool ended = false;
        try {
            form.ending_sequence();
        } catch (const orv_test::ProgramEnded& e) {
            ended = true;
            EXPECT_EQ(e.code, 0u);
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(cursor_calls, (std::vector<win32::BOOL>{win32::FALSE, win32::TRUE}));
        EXPECT_EQ(win32::GetWindowLongA(form.Picture1.hWnd(), win32::GWL_WNDPROC), own_procedure);
    });
}

// The load starts both timers at their design intervals: the tour timer on the form at 1 ms, the notice
// timer on the drawing area at 5000 ms, so the notice goes five seconds after the load.
TEST(ViewerStart, TheLoadStartsTheTourTimerAt1MsAndTheNoticeTimerAt5000Ms) {
    Drive drive;
    in_child(640, 480, drive.root(), [] {
        ScopedOverride timers(&Backend::SetTimer, recording_set_timer);
        real_set_timer = timers.original();
        Form1& form = form1();
        form.Show();
        int on_form = 0, on_drawing_area = 0;
        for (const Armed& a : armed) {
            if (a.hwnd == form.hWnd()) {
                ++on_form;
                EXPECT_EQ(a.interval_ms, 1u) << "the tour timer";
            } else if (a.hwnd == form.Picture1.hWnd()) {
                ++on_drawing_area;
                EXPECT_EQ(a.interval_ms, 5000u) << "the notice timer";
            } else {
                ADD_FAILURE() << "a timer on another window, at " << a.interval_ms << " ms";
            }
        }
        EXPECT_GE(on_form, 1);
        EXPECT_GE(on_drawing_area, 1);
        EXPECT_TRUE(form.Timer1.Enabled());
        EXPECT_TRUE(form.Timer2.Enabled());
    });
}

// A resize to no height sets no camera (nothing to divide by: the projection stays as Pohled reset it)
// but still fits the drawing area and places the notices.
TEST(ViewerStart, ResizeToNoHeightSkipsOnlyTheCamera) {
    Drive drive;
    in_child(640, 480, drive.root(), [] {
        Form1& form = form1();
        form.Show();
        GLdouble after[16];
        form.Move(0, 0, form.Width(), 0);
        orv_test::pump_past_server();
        ASSERT_EQ(form.ScaleHeight(), 0.0f) << "the form did not lose its height";
        form.Form_Resize();  // also directly, whether or not the toolkit raised it
        EXPECT_EQ(form.Picture1.Height(), 0.0f);
        EXPECT_NEAR(form.Foto_Orta_Mesaj.Top(), -40.0f, 0.5);
        EXPECT_NEAR(form.Foto_Dusuk_Mesaj.Top(), -40.0f, 0.5);
        glGetDoublev(GL_PROJECTION_MATRIX, after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], i % 5 == 0 ? 1.0 : 0.0) << "projection element " << i;
    });
}

TEST(ViewerStart, FullRedrawPresentsTwoFramesAndListRedrawOne) {
    Drive drive;
    in_child(640, 480, drive.root(), [] {
        ScopedOverride counter(&Backend::SwapBuffers, counting_swap);
        real_swap = counter.original();
        Form1& form = form1();
        form.Show();
        swaps = 0;
        form.full_redraw();
        EXPECT_EQ(swaps, 2);
        swaps = 0;
        form.list_redraw();
        EXPECT_EQ(swaps, 1);
    });
}

TEST(ViewerStart, MaximumTextureSizePicksThePanoramaAndTheNotice) {
    const struct {
        int reported;
        int texture_side;
        bool low_notice;
    } cases[] = {{1024, 1024, true}, {2048, 2048, false}, {4096, 2048, false}, {0, 2048, false}, {512, 2048, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reported maximum " << c.reported);
        Drive drive;
        in_child(640, 480, drive.root(), [&] {
            reported_max_texture_size = c.reported;
            ScopedOverride report(&Backend::glGetIntegerv, reporting_get_integer);
            real_get_integer = report.original();
            Form1& form = form1();
            form.Show();
            // The reported value only chooses; this Mesa takes the upload whatever was reported.
            const TextureSize texture = bound_texture_size();
            EXPECT_EQ(texture.width, c.texture_side);
            EXPECT_EQ(texture.height, c.texture_side);
            EXPECT_EQ(form.Foto_Dusuk_Mesaj.Visible(), c.low_notice);
            EXPECT_EQ(form.Foto_Orta_Mesaj.Visible(), !c.low_notice);
        });
    }
}

// Shows Form1 with its message boxes and ShowCursor calls recorded; true when the program ended.
bool show_recording_boxes() {
    ScopedOverride box(&Backend::MessageBoxA, recording_box);
    ScopedOverride cursor(&Backend::ShowCursor, recording_show_cursor);
    real_show_cursor = cursor.original();
    try {
        form1().Show();
    } catch (const orv_test::ProgramEnded&) {
        return true;
    }
    return false;
}

TEST(ViewerStart, NoPixelFormatShowsTheFatalBoxAndEndsWithoutTheStartUpBox) {
    Drive drive;
    in_child(640, 480, drive.root(), [] {
        ScopedOverride choose(&Backend::ChoosePixelFormat, no_format);
        EXPECT_TRUE(show_recording_boxes());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Fatal Error: Could not retrieve pixel format!");
        EXPECT_EQ(boxes[0].caption, "Fatal Error In " + application_title());
        EXPECT_EQ(boxes[0].type, 16u);
        // The user needs the pointer for the box: the cursor is hidden only after the start-up.
        EXPECT_TRUE(boxes[0].cursor_calls_before.empty()) << "the pointer was hidden before the box";
        EXPECT_TRUE(cursor_calls.empty()) << "the end has nothing to restore";
    });
}

// What the program writes to standard error (file descriptor 2) while `body` runs.
std::string standard_error_of(const std::function<void()>& body) {
    orv_test::StderrCapture capture;
    body();
    return capture.text();
}

// The start-up box names the contact number and bears the application title: those set in the
// environment, else the defaults.
TEST(ViewerStart, AnErrorDuringStartUpShowsTheStartUpBox) {
    const struct {
        const char* phone;  // nullptr: not set
        const char* title;
        const char* text;
        const char* caption;
    } rows[] = {
        {"0123 456", "Viewer Test", "Hata Oluştu - 0123 456 Telefona bildire bildirebilirsiniz?", "Viewer Test"},
        {nullptr, nullptr, "Hata Oluştu - 0000 000 00 00 Telefona bildire bildirebilirsiniz?", "Orvelanto"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        Drive drive;
        in_child(640, 480, drive.root(), [&] {
            const auto set = [](const char* name, const char* value) {
                if (value != nullptr) ::setenv(name, value, 1);
                else ::unsetenv(name);
            };
            set("ORVELANTO_CONTACT_PHONE", row.phone);
            set("ORVELANTO_APPLICATION_TITLE", row.title);
            // An index beyond 16 bits is an overflow error inside the pixel-format request.
            ScopedOverride choose(&Backend::ChoosePixelFormat,
                                  [](win32::HDC, const win32::PIXELFORMATDESCRIPTOR*) { return 40000; });
            bool ended = false;
            const std::string said = standard_error_of([&] { ended = show_recording_boxes(); });
            EXPECT_TRUE(ended);
            // The box ends the program, so its text is on standard error too, as one line.
            EXPECT_EQ(said, std::string("orvelanto: ") + row.caption + ": " + row.text + "\n");
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].cursor_calls_before.empty()) << "the pointer was hidden before the box";
            EXPECT_TRUE(cursor_calls.empty()) << "the end has nothing to restore";
            EXPECT_EQ(boxes[0].text, row.text);
            EXPECT_EQ(boxes[0].caption, row.caption);
            EXPECT_EQ(boxes[0].type, 0u);
        });
    }
}

// The hint on the form itself, under the drawing area: black serif text on the form's white, near the
// top-left corner. With the drawing area taken away the form's surface shows, and it must look exactly
// as the hint's text drawn there by hand.
TEST(ViewerStart, TheHintOnTheFormReadsF1HelpF10Exit) {
    Drive drive;
    in_child(640, 480, drive.root(), [] {
        Form1& form = form1();
        form.Show();
        form.Picture1.set_Visible(false);
        Display* dpy = xharness::open_display(std::getenv("DISPLAY"));
        ASSERT_NE(dpy, nullptr);
        const auto window = static_cast<Window>(form.hWnd());
        constexpr int width = 320, height = 40;  // the hint and room around it
        const auto inked = [](const xharness::Image& image) {
            return std::any_of(image.pixels.begin(), image.pixels.end(),
                               [](std::uint32_t p) { return p != 0xFFFFFFu; });
        };
        xharness::Image shown;
        ASSERT_TRUE(orv_test::pump_until([&] {
            win32::IsWindow(form.hWnd());  // a round trip: the paint's drawing has reached the server
            shown = xharness::grab(dpy, window, 0, 0, width, height);
            return inked(shown);
        })) << "the form shows no hint";

        const win32::HDC dc = win32::GetDC(form.hWnd());
        const win32::RECT all{0, 0, width, height};
        win32::FillRectColor(dc, &all, 0x00FFFFFF);
        win32::DrawTextUtf8(dc, 0, 8, "F1 = Yardım - F10 Çıkış", win32::FontSpec{}, 0x00000000);
        win32::IsWindow(form.hWnd());
        const xharness::Image expected = xharness::grab(dpy, window, 0, 0, width, height);
        ASSERT_TRUE(inked(expected));
        EXPECT_TRUE(shown.pixels == expected.pixels) << "the hint differs from its text drawn by hand";
        if (::testing::Test::HasFailure()) {
            xharness::save_png(shown, xharness::artifact_path("viewer-hint-shown.png"));
            xharness::save_png(expected, xharness::artifact_path("viewer-hint-expected.png"));
        }
        XCloseDisplay(dpy);
    });
}

// A picture control with the single border as it shows at w x h pixels (0x00RRGGBB): a one-pixel black
// frame, the picture from the frame's inside corner and cut by it, white where the picture does not reach.
std::vector<std::uint32_t> framed(const toolkit::Picture& picture, int w, int h) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0xFFFFFFu);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t& p = out[static_cast<std::size_t>(y) * w + x];
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                p = 0;
            } else if (x - 1 < picture.width() && y - 1 < picture.height()) {
                const std::uint8_t* bgr =
                    &picture.pixels()[(static_cast<std::size_t>(y - 1) * picture.width() + (x - 1)) * 3];
                p = (std::uint32_t{bgr[2]} << 16) | (std::uint32_t{bgr[1]} << 8) | bgr[0];
            }
        }
    }
    return out;
}

// The quality notices and the help show their pictures in a black frame, at their size on the screen.
TEST(ViewerStart, NoticesAndHelpShowTheirPictureInABlackFrame) {
    const struct {
        const char* what;
        int reported_max_texture_size;  // 0: as the GL reports it
        bool press_f1;
        toolkit::PictureBox Form1::*control;
        const char* picture;
        int width, height;
    } rows[] = {
        {"medium-quality notice", 0, false, &Form1::Foto_Orta_Mesaj, "notice_medium", 610, 80},
        {"low-quality notice", 1024, false, &Form1::Foto_Dusuk_Mesaj, "notice_low", 610, 80},
        {"help after F1", 0, true, &Form1::Picture2, "help_picture", 650, 290},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Drive drive;
        in_child(1024, 768, drive.root(), [&] {
            std::optional<ScopedOverride<decltype(Backend::glGetIntegerv)>> report;
            if (row.reported_max_texture_size != 0) {
                reported_max_texture_size = row.reported_max_texture_size;
                report.emplace(&Backend::glGetIntegerv, reporting_get_integer);
                real_get_integer = report->original();
            }
            Form1& form = form1();
            form.Show();
            if (row.press_f1) {
                std::int16_t key = win32::VK_F1;
                form.key_isle(key);
            }
            toolkit::PictureBox& control = form.*row.control;
            ASSERT_TRUE(control.Visible());
            Display* dpy = xharness::open_display(std::getenv("DISPLAY"));
            ASSERT_NE(dpy, nullptr);
            const std::vector<std::uint32_t> want = framed(toolkit::Picture::from_jpeg(assets::find(row.picture)),
                                                           row.width, row.height);
            xharness::Image shown;
            const bool drawn = orv_test::pump_until([&] {
                win32::IsWindow(control.hWnd());  // a round trip: the paint's drawing has reached the server
                shown = xharness::grab(dpy, static_cast<Window>(control.hWnd()), 0, 0, row.width, row.height);
                return shown.pixels == want;
            });
            EXPECT_TRUE(drawn) << "the control shows something else";
            if (!drawn)
                xharness::save_png(shown, xharness::artifact_path(std::string("viewer-") + row.picture + ".png"));
            XCloseDisplay(dpy);
        });
    }
}

// ---- The temporary folder on drive C: ---------------------------------------------------------------

TEST(ViewerTexture, TemporaryFolderCases) {
    struct Case {
        const char* what;
        std::function<void(const Drive&)> prepare;
        int texture_side;  // 0: no picture
        std::function<void(const Drive&)> check;
    };
    const Case cases[] = {
        {"nothing left over", [](const Drive&) {}, 2048, [](const Drive& d) { EXPECT_FALSE(fs::exists(d.sembrid())); }},
        {"a leftover folder holding only the temporary file",
         [](const Drive& d) {
             fs::create_directory(d.sembrid());
             write_file(d.sembrid() / "panorama.com", "old");
         },
         2048, [](const Drive& d) { EXPECT_FALSE(fs::exists(d.sembrid())); }},
        {"a leftover folder holding another file",
         [](const Drive& d) {
             fs::create_directory(d.sembrid());
             write_file(d.sembrid() / "keep.txt", "mine");
         },
         2048,
         [](const Drive& d) {
             EXPECT_EQ(read_file(d.sembrid() / "keep.txt"), "mine");
             EXPECT_FALSE(fs::exists(d.sembrid() / "panorama.com"));
         }},
        {"a plain file where the folder should be", [](const Drive& d) { write_file(d.sembrid(), "a file"); }, 0,
         [](const Drive& d) { EXPECT_EQ(read_file(d.sembrid()), "a file"); }},
        {"a symbolic link in place of the folder",
         [](const Drive& d) {
             fs::create_directory(d.root() / "elsewhere");
             fs::create_directory_symlink(d.root() / "elsewhere", d.sembrid());
         },
         0, [](const Drive& d) { EXPECT_TRUE(fs::is_empty(d.root() / "elsewhere")) << "written through the link"; }},
        {"a symbolic link in place of the file",
         [](const Drive& d) {
             fs::create_directory(d.sembrid());
             write_file(d.root() / "target.txt", "untouched");
             fs::create_symlink(d.root() / "target.txt", d.sembrid() / "panorama.com");
         },
         2048,
         [](const Drive& d) {
             EXPECT_EQ(read_file(d.root() / "target.txt"), "untouched");
             EXPECT_FALSE(fs::exists(d.sembrid()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drive drive;
        c.prepare(drive);
        in_child(640, 480, drive.root(), [&] {
            Form1& form = form1();
            form.Show();
            EXPECT_EQ(bound_texture_size().width, c.texture_side);
            EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
        });
        c.check(drive);
    }
}

TEST(ViewerTexture, UnusableDriveGivesNoPictureButTheStartGoesOn) {
    Drive drive;
    write_file(drive.root() / "not-a-folder", "");
    // A drive C: folder that cannot exist: below a plain file.
    in_child(640, 480, drive.root() / "not-a-folder" / "drive", [] {
        Form1& form = form1();
        form.Show();
        EXPECT_EQ(bound_texture_size().width, 0);
        EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
        EXPECT_TRUE(form.LoadGLTextures());
        EXPECT_EQ(bound_texture_size().width, 0);
    });
}

// ---- Why the panorama's file failed, on stderr ------------------------------------------------------

// A small file system (tmpfs) of its own over `root`, seen only by this process (a mount namespace of its
// own, inside a user namespace when not root). False when the system allows neither.
bool own_file_system(const fs::path& root, unsigned long flags, const char* options) {
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("orv-test", root.c_str(), "tmpfs", flags, options) == 0;
}

// Whether this machine lets a test mount a file system of its own (asked in a child, which then ends).
bool can_mount() {
    Drive drive;
    const pid_t pid = ::fork();
    if (pid == 0) _exit(own_file_system(drive.root(), 0, "size=64k,mode=0700") ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// At the read-back the saved file is found replaced by a symbolic link (to a file of the drive).
decltype(Backend::GetDriveRootA) real_drive_root = nullptr;
win32::BOOL drive_root_linking(char letter, std::string* path, int* folder) {
    const win32::BOOL ok = real_drive_root(letter, path, folder);
    const fs::path file = fs::path(*path) / "Sembrid" / "panorama.com";
    std::error_code ec;
    if (ok && fs::is_regular_file(fs::symlink_status(file, ec))) {
        write_file(fs::path(*path) / "elsewhere.bmp", "not the panorama");
        fs::remove(file, ec);
        fs::create_symlink(fs::path(*path) / "elsewhere.bmp", file, ec);
    }
    return ok;
}

TEST(ViewerTexture, AFileThatCannotBeWrittenOrReadBackSaysWhyOnce) {
    const std::string file = "orvelanto: the panorama's file C:\\Sembrid\\panorama.com could not be ";
    struct Case {
        const char* what;
        std::function<void(const Drive&)> prepare;   // in the test, before the child
        std::function<bool(const Drive&)> in_child;  // in the child before the start; false: cannot here
        std::string line;                            // what stderr says ("": nothing)
    };
    const auto nothing = [](const Drive&) {};
    const auto as_is = [](const Drive&) { return true; };
    const auto mounted = [](unsigned long flags, const char* options) {
        return [flags, options](const Drive& d) { return own_file_system(d.root(), flags, options); };
    };
    const Case cases[] = {
        {"nothing wrong", nothing, as_is, ""},
        {"a leftover folder holding another file", [](const Drive& d) { write_file(d.sembrid() / "keep.txt", "mine"); },
         as_is, ""},
        {"the drive full", nothing, mounted(0, "size=1m,mode=0700"),
         file + "written: Disk full: cannot make room for 'C:\\Sembrid\\panorama.com' (No space left on device)\n"},
        {"the drive read-only", nothing, mounted(MS_RDONLY, "size=1m,mode=0700"),
         file + "written: Permission denied: cannot make the folder 'C:\\Sembrid' (Read-only file system)\n"},
        {"the drive out of inodes", nothing, mounted(0, "size=64m,nr_inodes=3,mode=0700"),
         file + "written: Disk full: cannot create 'C:\\Sembrid\\panorama.com' (No space left on device)\n"},
        {"Sembrid a file", [](const Drive& d) { write_file(d.sembrid(), "a file"); }, as_is,
         file + "written: Path not found: cannot open the folder \"Sembrid\" of 'C:\\Sembrid\\panorama.com' (Not a "
                "directory)\n"},
        {"Sembrid a symbolic link", [](const Drive& d) { fs::create_directory_symlink(d.root() / "..", d.sembrid()); },
         as_is,
         file + "written: Path/File access error: a symbolic link at \"Sembrid\" is refused in "
                "'C:\\Sembrid\\panorama.com'\n"},
        {"panorama.com a folder", [](const Drive& d) { fs::create_directories(d.sembrid() / "panorama.com"); }, as_is,
         file + "written: Path/File access error: cannot replace 'C:\\Sembrid\\panorama.com' (Is a directory)\n"},
        {"panorama.com a link when it is read back", nothing,
         [](const Drive&) {
             static ScopedOverride hook(&Backend::GetDriveRootA, drive_root_linking);
             real_drive_root = hook.original();
             return true;
         },
         file + "read back: Path/File access error: a symbolic link is refused at 'C:\\Sembrid\\panorama.com'\n"},
    };
    const bool mounts = can_mount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drive drive;
        c.prepare(drive);
        in_child(640, 480, drive.root(), [&] {
            if (!c.in_child(drive)) {
                EXPECT_FALSE(mounts) << "no file system of its own";
                return;
            }
            Form1& form = form1();
            const std::string said = standard_error_of([&] { form.Show(); });
            EXPECT_EQ(said, c.line);
            // The screen as before: the notice, and a white sphere where the file failed.
            EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
            EXPECT_EQ(bound_texture_size().width, c.line.empty() ? 2048 : 0);
        });
    }
    if (!mounts) GTEST_SKIP() << "the drive full, read-only or out of inodes needs a file system of the test's own";
}

// ---- What the texture load reads back ---------------------------------------------------------------

std::vector<std::uint8_t> header_only(std::int32_t width, std::int32_t height, std::int16_t bit_count,
                                      std::int32_t colours_used, std::size_t pixel_bytes) {
    std::vector<std::uint8_t> out(54 + pixel_bytes, 0x5A);
    const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, static_cast<std::uint32_t>(out.size()), 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint16_t>(bit_count), 2);
    put(30, 0, 4);
    put(46, static_cast<std::uint32_t>(colours_used), 4);
    return out;
}

// The texels a square 24-bit file gives: its rows as stored (bottom row first, which is texel row 0), B,G,R
// turned to R,G,B, each row's padding to four bytes skipped; what a file cut short does not hold is black.
std::vector<std::uint8_t> texels_of(const std::vector<std::uint8_t>& file, int side) {
    const std::size_t row = (static_cast<std::size_t>(side) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(side) * side * 3);
    for (std::size_t y = 0; y < static_cast<std::size_t>(side); ++y)
        for (std::size_t x = 0; x < static_cast<std::size_t>(side); ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t at = 54 + y * row + x * 3 + (2 - c);
                texels[(y * side + x) * 3 + c] = at < file.size() ? file[at] : 0;
            }
    return texels;
}

std::vector<std::uint8_t> counting_up(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

TEST(ViewerTexture, OddFilesNeverReadPastTheBufferAndTheStartGoesOn) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int texture_side;
    } cases[] = {
        {"a good 64 x 64 file (the replacement works)", bmp_file(64, 64, std::vector<std::uint8_t>(64 * 64 * 3, 200)),
         64},
        // Rows of 9 bytes padded to 12: the upload reads more than width x height x 3 bytes.
        {"rows padded to four bytes", bmp_file(3, 3, counting_up(3 * 3 * 3)), 3},
        {"8 bits with a palette", header_only(64, 64, 8, 255, 1024 + 64 * 64), 0},
        {"8 bits with a huge palette", header_only(64, 64, 8, 0x7FFFFFFF, 64 * 64), 0},
        {"8 bits with a negative palette", header_only(64, 64, 8, -5, 64 * 64), 0},
        {"32 bits", header_only(64, 64, 32, 0, 64 * 64 * 4), 0},
        {"negative height", header_only(64, -64, 24, 0, 64 * 64 * 3), 0},
        {"negative width and height", header_only(-64, -64, 24, 0, 64 * 64 * 3), 0},
        {"huge sizes", header_only(100000, 100000, 24, 0, 4096), 0},
        {"a product beyond 32 bits", header_only(65536, 65536, 24, 0, 4096), 0},
        // A short read is no error: what the file held is uploaded, the rest of the buffer is black.
        {"pixels cut short", header_only(64, 64, 24, 0, 1000), 64},
        {"headers cut short",
         std::vector<std::uint8_t>{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0x40, 0},
         0},
        {"an empty file", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drive drive;
        in_child(320, 240, drive.root(), [&] {
            replace_saved_file(c.bytes);
            Form1& form = form1();
            form.Show();
            const TextureSize texture = bound_texture_size();
            EXPECT_EQ(texture.width, c.texture_side);
            EXPECT_EQ(texture.height, c.texture_side);
            if (c.texture_side > 0 && texture.width == c.texture_side && texture.height == c.texture_side) {
                const std::vector<std::uint8_t> want = texels_of(c.bytes, c.texture_side);
                std::vector<std::uint8_t> got(want.size());
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
                const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin());
                EXPECT_TRUE(w == want.end()) << "texel " << (w - want.begin()) / 3 << ", component "
                                             << (w - want.begin()) % 3 << ": want " << int{*w} << ", got " << int{*g};
            }
            EXPECT_TRUE(form.Foto_Orta_Mesaj.Visible());
            EXPECT_FALSE(fs::exists(drive.sembrid()));
        });
    }
}

// The picture's bottom-left pixel becomes texel (0, 0), and seen from inside the panorama reads the
// right way round: a picture in eight coloured fields, four columns of a quarter turn each, top and
// bottom half.
TEST(ViewerTexture, BottomLeftPixelIsTexelZeroAndTheViewIsNotMirrored) {
    constexpr int side = 64;
    struct Rgb {
        std::uint8_t r, g, b;
    };
    const Rgb top[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    const Rgb bottom[4] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {128, 128, 128}};
    const Rgb bottom_left = {10, 20, 30};
    const Rgb top_left = {40, 50, 60};
    std::vector<std::uint8_t> bgr(side * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Through a pointer: g++ 12 with the sanitizers misreads a conditional between two arrays.
            const Rgb* half = y < side / 2 ? top : bottom;
            Rgb c = half[x / (side / 4)];
            if (x == 0 && y == side - 1) c = bottom_left;
            if (x == 0 && y == 0) c = top_left;
            std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * side + x) * 3];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    Drive drive;
    in_child(1024, 768, drive.root(), [&] {
        replace_saved_file(bmp_file(side, side, bgr));
        Form1& form = form1();
        form.Show();
        ASSERT_EQ(bound_texture_size().width, side);

        std::vector<std::uint8_t> texels(side * side * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels[0], bottom_left.r);
        EXPECT_EQ(texels[1], bottom_left.g);
        EXPECT_EQ(texels[2], bottom_left.b);
        const std::size_t last_row = static_cast<std::size_t>(side - 1) * side * 3;
        EXPECT_EQ(texels[last_row + 0], top_left.r);
        EXPECT_EQ(texels[last_row + 1], top_left.g);
        EXPECT_EQ(texels[last_row + 2], top_left.b);

        // Turned a quarter about y, the seam (s = 0) lies straight ahead: s grows to the right of the
        // centre and the top half of the picture lies above it.
        form.rotation_y = 90;
        form.otoc();
        glCallList(1);
        glFinish();
        const int w = 1024, h = 768;
        const struct {
            const char* where;
            int x, y;  // window pixels, y down
            Rgb want;
        } looks[] = {
            {"right of the seam, above", w / 2 + w / 8, h / 2 - h / 8, top[0]},
            {"left of the seam, above", w / 2 - w / 8, h / 2 - h / 8, top[3]},
            {"right of the seam, below", w / 2 + w / 8, h / 2 + h / 8, bottom[0]},
            {"left of the seam, below", w / 2 - w / 8, h / 2 + h / 8, bottom[3]},
        };
        for (const auto& look : looks) {
            std::uint8_t px[3] = {};
            glReadPixels(look.x, h - 1 - look.y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[0], look.want.r) << look.where;
            EXPECT_EQ(px[1], look.want.g) << look.where;
            EXPECT_EQ(px[2], look.want.b) << look.where;
        }
    });
}

// The panorama is sampled smoothly both ways: zoomed in, a texel's edge blends into its neighbour instead
// of showing as a step; seen from afar, neighbouring texels are mixed instead of one of them standing
// for all. A picture of alternating black and white texels shows it: smooth sampling gives greys between
// them on the screen, sampling the nearest texel only black and white.
TEST(ViewerTexture, ThePanoramaIsSampledSmoothlyZoomedInAndZoomedOut) {
    const struct {
        const char* what;
        int side;           // the test picture's texels a side
        int width, height;  // the screen
        std::int32_t field_of_view;
    } views[] = {
        {"zoomed in: a texel covers many pixels", 64, 1024, 768, Form1::min_field_of_view},
        {"zoomed out: a pixel covers several texels", 2048, 320, 240, Form1::max_field_of_view},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.what);
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(view.side) * view.side * 3);
        for (int y = 0; y < view.side; ++y)
            for (int x = 0; x < view.side; ++x)
                if ((x + y) % 2 == 0)
                    std::fill_n(&bgr[(static_cast<std::size_t>(y) * view.side + x) * 3], 3, std::uint8_t{255});
        const std::vector<std::uint8_t> file = bmp_file(view.side, view.side, bgr);
        Drive drive;
        in_child(view.width, view.height, drive.root(), [&] {
            replace_saved_file(file);
            Form1& form = form1();
            form.Show();
            ASSERT_EQ(bound_texture_size().width, view.side);
            form.field_of_view = view.field_of_view;
            form.full_redraw();
            // The frame once more, kept in the back buffer to be read.
            glCallList(1);
            glFinish();
            std::vector<std::uint8_t> row(static_cast<std::size_t>(view.width) * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, view.height / 2, view.width, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data());
            int black = 0, white = 0, grey = 0;
            for (std::size_t i = 0; i < row.size(); i += 3) {
                const int v = row[i];
                (v < 16 ? black : v > 239 ? white : grey)++;
            }
            EXPECT_GT(grey, view.width / 4) << black << " black and " << white << " white pixels";
        });
    }
}

}  // namespace
