#include "tests/viewer/viewer_fixture.h"

#include <GL/glx.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/process_xvfb.h"
#include "tests/support/pump.h"
#include "tests/support/temp_folder.h"
#include "toolkit/forms_internal.h"
#include "tools/xharness/xharness.h"
#include "viewer/GLdeklarace.h"

namespace input_test {
namespace {

orv_test::TempFolder* drive_c = nullptr;

std::vector<win32::BOOL> show_cursor_log;
std::vector<int> show_cursor_results;
std::vector<win32::HWND> active_script;
std::size_t active_next = 0;
bool drawing = true;

platform::Backend& real() {
    static platform::Backend table = platform::backend();
    return table;
}

win32::BOOL marking_swap(win32::HDC dc) {
    recgl::mark_swap();
    return drawing ? real().SwapBuffers(dc) : win32::TRUE;
}

int recording_show_cursor(win32::BOOL show) {
    show_cursor_log.push_back(show);
    show_cursor_results.push_back(real().ShowCursor(show));
    return show_cursor_results.back();
}

// Run after each message the tests pump: the tour stays at its start, so no tick draws.
void hold_the_tour() { form1().tour_tick = 0; }

win32::HWND scripted_active_window() {
    if (active_script.empty()) return real().GetActiveWindow();
    const win32::HWND answer = active_script[std::min(active_next, active_script.size() - 1)];
    ++active_next;
    return answer;
}

// One X server and one loaded viewer for the whole test process. The server is never stopped: the viewer
// keeps its connection to it until the process ends, and the server goes with the process.
[[maybe_unused]] const bool xvfb_started = orv_test::use_process_xvfb(1024, 768, orv_test::XvfbEnd::with_the_process);

class ViewerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        drive_c = new orv_test::TempFolder("orv-input");
        // A drive C: the program makes itself, below the test's folder.
        setenv("ORVELANTO_DRIVE_C", (drive_c->path / "c").c_str(), 1);
        form1().Show();
        real();  // the platform's own table, before any test replaces an entry
    }
    void TearDown() override {
        delete drive_c;
        drive_c = nullptr;
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

}  // namespace

Display* test_display() { return orv_test::process_xvfb().display(); }
int screen_width() { return orv_test::process_xvfb().width(); }
int screen_height() { return orv_test::process_xvfb().height(); }

struct ViewerTest::Seams {
    orv_test::Replaced<&platform::Backend::SwapBuffers> swap{&marking_swap};
    orv_test::Replaced<&platform::Backend::ExitProcess> exit{&orv_test::end_by_exception};
    orv_test::Replaced<&platform::Backend::ShowCursor> show_cursor{&recording_show_cursor};
    orv_test::Replaced<&platform::Backend::GetActiveWindow> active_window{&scripted_active_window};
};

ViewerTest::ViewerTest() = default;
ViewerTest::~ViewerTest() = default;

void ViewerTest::SetUp() {
    // A test before may have ended the program (the end was turned into an exception); the toolkit,
    // which raises no event after an end, runs again for this one.
    toolkit::detail::registry().ended = false;
    show_cursor_log.clear();
    show_cursor_results.clear();
    script_active_window({own_window});
    GLdeklarace::active_window_latch = own_window;
    seams_ = std::make_unique<Seams>();

    Form1& form = f();
    form.field_of_view = 100;
    form.sphere_scale = 0.6f;
    form.rotation_x = 0;
    form.rotation_y = 0;
    form.rotation_z = 0;
    form.tour_tick = 0;
    form.Picture2.set_Visible(false);
    recgl::clear();
}

void ViewerTest::TearDown() { seams_.reset(); }

Form1& ViewerTest::f() { return form1(); }

const std::vector<win32::BOOL>& ViewerTest::show_cursor_calls() const { return show_cursor_log; }

const std::vector<int>& ViewerTest::show_cursor_counts() const { return show_cursor_results; }

void ViewerTest::press(std::int16_t code) { form1().key_isle(code); }

NoDrawing::NoDrawing()
    : display_(glXGetCurrentDisplay()), drawable_(glXGetCurrentDrawable()), context_(glXGetCurrentContext()) {
    if (display_) glXMakeCurrent(static_cast<Display*>(display_), None, nullptr);
    drawing = false;
}

NoDrawing::~NoDrawing() {
    drawing = true;
    if (display_) glXMakeCurrent(static_cast<Display*>(display_), drawable_, static_cast<GLXContext>(context_));
}

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    return orv_test::pump_until(done, timeout_ms, hold_the_tour);
}

void script_active_window(std::vector<win32::HWND> answers) {
    active_script = std::move(answers);
    active_next = 0;
}

}  // namespace input_test
