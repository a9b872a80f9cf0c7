// Wheel messages to the viewer's drawing area, on a started viewer in a private Xvfb: each reaches
// scroll_move once with its whole wParam, and only then the drawing area's own procedure with nothing
// changed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"
#include "surface/GLinicializace.h"
#include "tests/support/viewer_harness.h"
#include "viewer/Form1.h"

namespace {

using namespace win32;
using platform::Backend;
using platform::ScopedOverride;

// One call through Backend::CallWindowProcA, with the form's field of view read when the call was
// made.
struct Chained {
    LONG proc;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int field_of_view;  // when the message went on
};
std::vector<Chained> chained;
decltype(Backend::CallWindowProcA) real_call = nullptr;
LRESULT recording_call(LONG proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Reading field_of_view here, before forwarding, shows whether the zoom already happened when
    // the message went on.
    chained.push_back({proc, msg, wParam, lParam, form1().field_of_view});
    return real_call(proc, hwnd, msg, wParam, lParam);
}

// Each row starts from the field of view the row before left, from 100: a negative high word of
// wParam widens it by 4, any other high word narrows it by 4, whatever its size or the key flags,
// so -120 gives 104, Ctrl and -120 give 108, 120 gives 104, 240 gives 100 and 0 gives 96.
TEST(WheelHook, EachWheelMessageZoomsOnceThenGoesOnUnchanged) {
    viewer_harness::Drive drive;
    viewer_harness::in_child(640, 480, drive.root(), [] {
        Form1& form = form1();
        form.Show();
        const HWND area = form.Picture1.hWnd();
        ASSERT_EQ(GetWindowLongA(area, GWL_WNDPROC), ProcHandle(GLinicializace::wheel_window_proc))
            << "the start-up hooks the drawing area";
        ASSERT_NE(GLinicializace::saved_wheel_proc, 0);

        ScopedOverride chain(&Backend::CallWindowProcA, recording_call);
        // Must be set before any message is sent, or recording_call forwards through a null
        // pointer.
        real_call = chain.original();
        const struct {
            const char* what;
            WPARAM wParam;
            int field_of_view_after;
        } wheel[] = {
            {"a notch towards the user", MAKELONG(0, static_cast<WORD>(-120)), 104},
            {"the same with Ctrl held", MAKELONG(MK_CONTROL, static_cast<WORD>(-120)), 108},
            {"a notch away from the user", MAKELONG(0, 120), 104},
            {"two notches at once: one step", MAKELONG(MK_SHIFT, 240), 100},
            {"button flags only: not negative", MAKELONG(0xFFFF, 0), 96},
        };
        form.field_of_view = 100;
        for (const auto& w : wheel) {
            chained.clear();
            const LPARAM where = MAKELONG(320, 240);
            SendMessageA(area, WM_MOUSEWHEEL, w.wParam, where);
            EXPECT_EQ(form.field_of_view, w.field_of_view_after) << w.what;
            // Only the first chained call is checked; later calls are not bounded.
            ASSERT_GE(chained.size(), 1u) << w.what;
            EXPECT_EQ(chained[0].proc, GLinicializace::saved_wheel_proc) << w.what;
            EXPECT_EQ(chained[0].msg, WM_MOUSEWHEEL) << w.what;
            EXPECT_EQ(chained[0].wParam, w.wParam) << w.what;
            EXPECT_EQ(chained[0].lParam, where) << w.what;
            EXPECT_EQ(chained[0].field_of_view, w.field_of_view_after) << w.what << ": passed on before the zoom";
        }

        // Other messages pass without a zoom.
        chained.clear();
        SendMessageA(area, WM_MOUSEMOVE, 0, MAKELONG(5, 5));
        // 96 is what the last wheel row left; a mouse move must not change it.
        EXPECT_EQ(form.field_of_view, 96);
        ASSERT_GE(chained.size(), 1u);
        EXPECT_EQ(chained[0].msg, WM_MOUSEMOVE);

        // Unhooking gives the drawing area its own procedure back.
        HWND window = area;
        GLinicializace::unhook_wheel(window);
        // The saved procedure is the one the hook forwarded every message to above.
        EXPECT_EQ(GetWindowLongA(area, GWL_WNDPROC), GLinicializace::saved_wheel_proc);
    });
}

}  // namespace
