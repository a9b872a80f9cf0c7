// The preview form in this process, started by Main with /P and a host window of our own: the picture
// fills the host's client area with the labels where their table puts them, the hook passes every message
// but WM_CLOSE on unchanged, WM_CLOSE takes the picture back without destroying it, and the watchdog
// unloads the form and puts the picture's procedure back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32.h"
#include "shell/EkranKoruYordam.h"
#include "shell/FrmOnizleme.h"
#include "tests/support/process_xvfb.h"
#include "tests/support/pump.h"
#include "tests/support/replaced.h"
#include "toolkit/app.h"
#include "toolkit/forms.h"
#include "toolkit/text.h"
#include "tools/xharness/xharness.h"

namespace {

using namespace win32;
namespace shell = EkranKoruYordam;

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;

LRESULT recorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    seen.push_back({hwnd, msg, wParam, lParam});
    return 1000 + static_cast<LRESULT>(msg);
}

// One server for the whole process (at 96 DPI, 15 twips a pixel): the platform opens its connection once
// and keeps it.
[[maybe_unused]] const bool xvfb_started = orv_test::use_process_xvfb(640, 480);

// A quit with this code means the watchdog never unloaded the form.
void give_up(HWND, UINT, std::uintptr_t, DWORD) { PostQuitMessage(99); }

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        host = CreateWindowExA(0, "host", WS_CAPTION | WS_SYSMENU, 0, 0, 200, 150, 0, nullptr);
        ASSERT_NE(host, 0);
        ShowWindow(host, SW_SHOW);
        std::string program = "orvelanto", switch_text = "/P", handle = std::to_string(host);
        char* argv[] = {program.data(), switch_text.data(), handle.data()};
        toolkit::set_command_line(3, argv);
        shell::Main();
        ASSERT_EQ(shell::host_window, host);
        ASSERT_EQ(shell::twip_factor_x, 15);
        ASSERT_EQ(shell::twip_factor_y, 15);
        form = &frm_önizleme();
        ASSERT_TRUE(form->is_loaded());
        picture = form->Picture1.hWnd();
    }
    // A form still loaded would talk to the server after it is gone; the watchdog ends it once the host
    // window goes.
    void TearDown() override {
        if (form == nullptr || !form->is_loaded()) return;
        DestroyWindow(host);
        EXPECT_EQ(run_until_unloaded(), 0);
    }
    // Runs the program's loop until the watchdog has unloaded the form (or a generous limit passes).
    int run_until_unloaded() {
        const HWND guard = CreateWindowExA(0, "guard", WS_POPUP, 0, 0, 1, 1, 0, nullptr);
        SetTimer(guard, 1, 20000, give_up);
        return toolkit::run_message_loop();
    }

    HWND host = 0;
    FrmÖnizleme* form = nullptr;
    HWND picture = 0;
};

TEST_F(Preview, FillsTheHostAndPassesEveryMessageButWmCloseOn) {
    EXPECT_EQ(GetParent(picture), host);
    RECT r;
    ASSERT_TRUE(GetClientRect(picture, &r));
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_EQ(shell::preview_attached, shell::True);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), ProcHandle(shell::preview_window_proc));
    ASSERT_NE(shell::saved_preview_proc, 0);

    // Every other message goes on unchanged to the procedure the hook replaced, and its result comes back.
    const LONG toolkit_proc = shell::saved_preview_proc;
    shell::saved_preview_proc = ProcHandle(recorder);
    const std::vector<Seen> sent = {{picture, WM_USER + 7, -3, 0x12345678},
                                    {picture, WM_PAINT, 0, 0},
                                    {picture, WM_DESTROY, 1, 2},
                                    {picture, WM_NCDESTROY, 3, 4}};
    for (const Seen& s : sent)
        EXPECT_EQ(SendMessageA(s.hwnd, s.msg, s.wParam, s.lParam), 1000 + static_cast<LRESULT>(s.msg));
    ASSERT_EQ(seen.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(seen[i].hwnd, sent[i].hwnd);
        EXPECT_EQ(seen[i].msg, sent[i].msg);
        EXPECT_EQ(seen[i].wParam, sent[i].wParam);
        EXPECT_EQ(seen[i].lParam, sent[i].lParam);
    }

    // WM_CLOSE is taken by the hook: the picture goes back onto the hidden form and lives on.
    seen.clear();
    EXPECT_EQ(SendMessageA(picture, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(seen.empty());
    shell::saved_preview_proc = toolkit_proc;
    EXPECT_EQ(GetParent(picture), form->hWnd());
    EXPECT_TRUE(IsWindow(picture));
    EXPECT_EQ(shell::preview_attached, shell::False);

    // The next watchdog tick unloads the form, which puts the picture's own procedure back.
    EXPECT_EQ(run_until_unloaded(), 0);
    EXPECT_FALSE(form->is_loaded());
    EXPECT_EQ(shell::saved_preview_proc, 0);
}

TEST_F(Preview, EndsWhenTheHostWindowGoes) {
    ASSERT_EQ(GetParent(picture), host);
    DestroyWindow(host);  // the picture goes with it
    EXPECT_FALSE(IsWindow(picture));
    EXPECT_EQ(run_until_unloaded(), 0);
    EXPECT_FALSE(form->is_loaded());
    EXPECT_EQ(shell::saved_preview_proc, 0);
}

// The timers' clock, standing still unless the test moves it (in 100 ns units), from the real time on.
class TestClock {
public:
    TestClock() : override_(read) { override_.original()(&now_); }
    void advance(ULONGLONG units) { now_ += units; }

private:
    static BOOL read(ULONGLONG* time) {
        *time = now_;
        return TRUE;
    }
    static inline ULONGLONG now_ = 0;
    orv_test::Replaced<&platform::Backend::QueryUnbiasedInterruptTime> override_;
};

// The preview started while the test's clock stands still; the real clock is back before the base
// fixture ends the form.
class PreviewOnTheTestClock : public Preview {
protected:
    void SetUp() override {
        clock.emplace();
        Preview::SetUp();
    }
    void TearDown() override {
        clock.reset();
        Preview::TearDown();
    }
    std::optional<TestClock> clock;
};

// The watch looks at the host every 400 ms from the load: a host that goes away takes the preview with it
// at the next look, not before and not later.
TEST_F(PreviewOnTheTestClock, TheHostGoingEndsThePreviewAtTheWatchsNextLookEvery400Ms) {
    constexpr ULONGLONG interval = 400 * 10000;
    ASSERT_TRUE(IsWindow(host));
    DestroyWindow(host);
    clock->advance(interval - 1);
    orv_test::dispatch_waiting();
    EXPECT_TRUE(form->is_loaded()) << "ended before the watch's first look";
    clock->advance(1);
    orv_test::dispatch_waiting();
    EXPECT_FALSE(form->is_loaded()) << "still there at the watch's first look";
}

constexpr COLORREF white = 0x00FFFFFF;
constexpr COLORREF red = 0x000000FF;

struct LabelRow {
    int index;  // in Label1
    const char* text;
    float left, top;  // twips from the container's top-left corner
    double points;
    bool bold, italic;
    COLORREF colour;
};

// Label1(2) lies on the form, which is never shown; the others lie on the picture.
const LabelRow label_rows[] = {
    {0, "Orvelanto", 480, 0, 14.25, false, false, white},
    {1, "", 480, 240, 14.25, false, false, white},
    {3, "Ekran Koruyucu", 480, 720, 9.75, false, false, white},
    {5, "( Ver.1.0.0.3 )", 600, 960, 9.75, false, false, white},
    {4, "Orvelanto", 240, 1320, 14.25, true, false, red},
    {2, "", 0, 0, 14.25, true, true, white},
};

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void add(int x, int y) {
        if (empty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1),
        bottom = std::max(bottom, y + 1);
    }
};

// Where a row's text lies on the picture at 15 twips a pixel: its place from the table, its size measured
// with the row's font.
Box text_box(const LabelRow& row) {
    FontSpec font;
    font.face = "Liberation Serif";
    font.points = row.points;
    font.bold = row.bold;
    font.italic = row.italic;
    int width = 0, height = 0;
    EXPECT_TRUE(MeasureTextUtf8(row.text, font, &width, &height));
    const int x = static_cast<int>(row.left) / 15, y = static_cast<int>(row.top) / 15;
    return {x, y, x + width, y + height};
}

// Text is drawn smoothed on black: white text leaves greys down to the faintest, red text dark reds.
// Ink that counts as seen is brighter than the faint edges.
bool grey_ink(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::abs(r - g) < 0x10 && std::abs(r - b) < 0x10;
}
bool red_ink(std::uint32_t p) { return ((p >> 8) & 0xFF) < 0x10 && (p & 0xFF) < 0x10; }
bool bright(std::uint32_t p) { return ((p >> 16) & 0xFF) > 0x30; }

TEST_F(Preview, LabelsShowTheirTextsWhereTheirTablePutsThem) {
    for (const LabelRow& row : label_rows) {
        SCOPED_TRACE("Label1(" + std::to_string(row.index) + ")");
        const toolkit::LabelDesign& d = form->Label1[static_cast<std::size_t>(row.index)].design();
        EXPECT_EQ(d.caption, row.text);
        EXPECT_EQ(d.left, row.left);
        EXPECT_EQ(d.top, row.top);
        EXPECT_EQ(d.font.points, row.points);
        EXPECT_EQ(d.font.bold, row.bold);
        EXPECT_EQ(d.font.italic, row.italic);
        EXPECT_EQ(d.fore_color, row.colour);
        EXPECT_EQ(d.font.face, "Liberation Serif");  // metrically the serif face of the design
        EXPECT_TRUE(d.auto_size);
        EXPECT_TRUE(d.transparent);
    }

    // On the screen, once a whole paint has reached the server: each text's ink lies inside the box its
    // row gives, in its colour, and nothing else is drawn on the black.
    Display* dpy = orv_test::process_xvfb().display();
    xharness::Image image;
    const bool painted = xharness::wait_until([&] {
        orv_test::dispatch_waiting();
        IsWindow(picture);  // a round trip: what the paint asked for has been done
        image = xharness::grab(dpy, picture, 0, 0, 200, 150);
        return std::any_of(image.pixels.begin(), image.pixels.end(), bright);
    });
    ASSERT_TRUE(painted);
    std::vector<Box> white_boxes;
    Box red_box, red_seen;
    std::vector<Box> white_seen;
    for (const LabelRow& row : label_rows) {
        if (*row.text == '\0') continue;
        if (row.colour == red) {
            red_box = text_box(row);
        } else {
            white_boxes.push_back(text_box(row));
            white_seen.emplace_back();
        }
    }
    long stray = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            if (p == 0) continue;
            bool placed = false;
            if (red_ink(p) && red_box.holds(x, y)) {
                if (bright(p)) red_seen.add(x, y);
                placed = true;
            }
            for (std::size_t i = 0; i < white_boxes.size() && !placed; ++i) {
                if (grey_ink(p) && white_boxes[i].holds(x, y)) {
                    if (bright(p)) white_seen[i].add(x, y);
                    placed = true;
                }
            }
            stray += !placed;
        }
    }
    EXPECT_EQ(stray, 0) << "pixels outside the labels' boxes, or of another colour";
    for (std::size_t i = 0; i < white_boxes.size(); ++i) EXPECT_FALSE(white_seen[i].empty()) << "white label " << i;
    // The red bold name fills its box: the ink starts at the box's left and reaches across it, and stands
    // from near the top to the baseline.
    ASSERT_FALSE(red_seen.empty());
    EXPECT_LE(red_seen.left - red_box.left, 2);
    EXPECT_LE(red_box.right - red_seen.right, 3);
    EXPECT_GE(red_seen.bottom - red_seen.top, (red_box.bottom - red_box.top) / 2);
    if (HasFailure()) xharness::save_png(image, xharness::artifact_path("shell-preview-labels.png"));
}

TEST(PreviewHook, UnhookPutsTheProcedureBackOnceAndAnUnhookedProcedureAnswersZero) {
    const HWND window = CreateWindowExA(0, "plain", WS_POPUP, 0, 0, 10, 10, 0, recorder);
    ASSERT_NE(window, 0);
    shell::hook_preview_close(window);
    EXPECT_EQ(shell::saved_preview_proc, ProcHandle(recorder));
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), ProcHandle(shell::preview_window_proc));
    shell::unhook_preview_close(window);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), ProcHandle(recorder));
    EXPECT_EQ(shell::saved_preview_proc, 0);
    // A second unhook changes nothing, and a message that reaches the hook now gets 0 and goes nowhere.
    SetWindowLongA(window, GWL_WNDPROC, ProcHandle(shell::preview_window_proc));
    shell::unhook_preview_close(window);
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), ProcHandle(shell::preview_window_proc));
    seen.clear();
    EXPECT_EQ(SendMessageA(window, WM_USER, 1, 2), 0);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
