// Pixel format request, fatal error box, grey palette and the wheel hook's chaining, against a
// platform table whose entries the tests replace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "surface/GLinicializace.h"
#include "tests/support/program_ended.h"
#include "tests/support/replaced.h"
#include "tests/support/temp_folder.h"
#include "toolkit/errors.h"

namespace {

using namespace win32;
using orv_test::Replaced;
using platform::Backend;
using platform::ScopedOverride;

// ---- What the replaced entries saw -------------------------------------------------------------

struct Seen {
    int choose_result = 0;
    const PIXELFORMATDESCRIPTOR* chosen_with = nullptr;
    PIXELFORMATDESCRIPTOR chosen_copy{};
    int set_calls = 0;
    HDC set_dc = 0;
    int set_format = 0;
    const PIXELFORMATDESCRIPTOR* set_with = nullptr;
    struct Box {
        std::string text, caption;
        UINT type;
    };
    std::vector<Box> boxes;
    int exits = 0;

    PIXELFORMATDESCRIPTOR described{};
    int describe_result = 0;
    int create_calls = 0;
    LOGPALETTE created{};
    HPALETTE create_result = 0;
    std::vector<std::pair<HPALETTE, BOOL>> selected;
    int realized = 0;
};
// The replaced entries are plain functions with no context, so they write to this one global.
// SetUp resets it before each test.
Seen seen;

// Keeps both a copy of the descriptor and its address, so a test can check its bytes and also that
// SetPixelFormat receives the same pointer.
int choose(HDC, const PIXELFORMATDESCRIPTOR* pfd) {
    seen.chosen_with = pfd;
    seen.chosen_copy = *pfd;
    return seen.choose_result;
}
BOOL set_format(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd) {
    ++seen.set_calls;
    seen.set_dc = dc;
    seen.set_format = format;
    seen.set_with = pfd;
    return TRUE;
}
int message_box(HWND, const char* text, const char* caption, UINT type) {
    seen.boxes.push_back({text, caption, type});
    return IDOK;
}
// Counts the call, then throws, so the code under test cannot carry on past the fatal box.
void exit_process(UINT code) {
    ++seen.exits;
    orv_test::end_by_exception(code);
}
int get_format(HDC) { return 3; }
int describe(HDC, int, UINT bytes, PIXELFORMATDESCRIPTOR* pfd) {
    // Fills the descriptor only when describe_result is non-zero and the caller passed the full
    // structure size.
    if (seen.describe_result != 0 && bytes == sizeof(PIXELFORMATDESCRIPTOR)) *pfd = seen.described;
    return seen.describe_result;
}
HPALETTE create_palette(const LOGPALETTE* palette) {
    ++seen.create_calls;
    seen.created = *palette;
    return seen.create_result;
}
HPALETTE select_palette(HDC, HPALETTE palette, BOOL force_background) {
    seen.selected.emplace_back(palette, force_background);
    return 0;
}
UINT realize_palette(HDC) {
    ++seen.realized;
    return 0;
}

// Each Replaced member swaps one table entry while the fixture lives. Members are destroyed in
// reverse order, so every entry is put back after each test.
class Surface : public ::testing::Test {
protected:
    void SetUp() override { seen = Seen{}; }
    Replaced<&Backend::ChoosePixelFormat> choose_{choose};
    Replaced<&Backend::SetPixelFormat> set_{set_format};
    Replaced<&Backend::MessageBoxA> box_{message_box};
    Replaced<&Backend::ExitProcess> exit_{exit_process};
    Replaced<&Backend::GetPixelFormat> get_{get_format};
    Replaced<&Backend::DescribePixelFormat> describe_{describe};
    Replaced<&Backend::CreatePalette> create_{create_palette};
    Replaced<&Backend::SelectPalette> select_{select_palette};
    Replaced<&Backend::RealizePalette> realize_{realize_palette};
};

// ---- Pixel format ------------------------------------------------------------------------------

TEST_F(Surface, RequestCarriesTheDescriptorAndSetsTheChosenIndex) {
    // The chooser reports index 7, so SetPixelFormat must receive 7.
    seen.choose_result = 7;
    GLinicializace::request_pixel_format(1234);

    // Byte for byte: nSize 40, nVersion 1, dwFlags 0x21, RGBA, 24 colour bits, 24 depth bits, the main
    // plane, everything else zero.
    std::uint8_t expected[40] = {};
    // Offsets in the descriptor: 0 nSize, 2 nVersion, 4 the low byte of dwFlags, 9 cColorBits, 23
    // cDepthBits; byte 8, the pixel type, stays 0.
    expected[0] = 40;
    expected[2] = 1;
    expected[4] = 0x21;
    expected[9] = 24;
    expected[23] = 24;
    std::uint8_t got[40];
    // Comparing the raw 40 bytes also checks every field the request leaves at zero.
    std::memcpy(got, &seen.chosen_copy, sizeof got);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(got[i], expected[i]) << "byte " << i;

    EXPECT_EQ(seen.set_calls, 1);
    EXPECT_EQ(seen.set_dc, 1234);
    EXPECT_EQ(seen.set_format, 7);
    EXPECT_EQ(seen.set_with, seen.chosen_with) << "SetPixelFormat gets the very descriptor";
    EXPECT_TRUE(seen.boxes.empty());
}

TEST_F(Surface, NoFormatShowsTheFatalBoxAndEnds) {
    seen.choose_result = 0;
    {
        // Scoped to this call, so the variable is back to its old value before the checks.
        const orv_test::ScopedEnv title("ORVELANTO_APPLICATION_TITLE", "Testtitel");
        EXPECT_THROW(GLinicializace::request_pixel_format(1234), orv_test::ProgramEnded);
    }

    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].text, "Fatal Error: Could not retrieve pixel format!");
    EXPECT_EQ(seen.boxes[0].caption, "Fatal Error In Testtitel");
    EXPECT_EQ(seen.boxes[0].type, 16u);
    EXPECT_EQ(seen.exits, 1);
    EXPECT_EQ(seen.set_calls, 0);
}

TEST_F(Surface, IndexBeyondSixteenBitsRaisesOverflow) {
    // 40000 is above 32767, the largest signed 16-bit value, so the error must come before
    // SetPixelFormat or any box.
    seen.choose_result = 40000;
    try {
        GLinicializace::request_pixel_format(1234);
        FAIL() << "no error raised";
    } catch (const toolkit::Error& e) {
        EXPECT_EQ(e.number(), toolkit::ERR_OVERFLOW);
    }
    EXPECT_EQ(seen.set_calls, 0);
    EXPECT_TRUE(seen.boxes.empty());
}

// ---- Grey palette ------------------------------------------------------------------------------

TEST_F(Surface, GreyPalette) {
    struct Case {
        const char* what;
        int describe_result;
        DWORD flags;
        BYTE colour_bits;
        HPALETTE create_result;
        int entries;  // palNumEntries of the palette created; -1: none created
        int error;    // the error raised, 0 for none
        bool selected;
    };
    // The entry count is 2 to the power of the colour bits: 8 bits give 256 and 4 bits give 16. 9
    // bits would need 512, more than the 256 entries checked below, and 15 bits need 32768, one
    // past the signed 16-bit range.
    const Case cases[] = {
        {"8-bit format with a palette", 1, PFD_NEED_PALETTE, 8, 77, 256, 0, true},
        {"4-bit format with a palette", 1, PFD_NEED_PALETTE, 4, 77, 16, 0, true},
        {"24-bit format", 1, PFD_SUPPORT_OPENGL, 24, 77, -1, 0, false},
        {"32-bit format", 1, 0, 32, 77, -1, 0, false},
        {"no format to describe", 0, PFD_NEED_PALETTE, 8, 77, -1, 0, false},
        {"palette not created", 1, PFD_NEED_PALETTE, 8, 0, 256, 0, false},
        {"9 bits: more entries than room", 1, PFD_NEED_PALETTE, 9, 77, -1, toolkit::ERR_SUBSCRIPT, false},
        {"15 bits: the count overflows 16 bits", 1, PFD_NEED_PALETTE, 15, 77, -1, toolkit::ERR_OVERFLOW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test, so each case resets the record itself.
        seen = Seen{};
        seen.describe_result = c.describe_result;
        seen.described.dwFlags = c.flags;
        seen.described.cColorBits = c.colour_bits;
        seen.create_result = c.create_result;

        int error = 0;
        try {
            // The value 99 is the device context passed on; these checks never compare it.
            GLinicializace::build_grey_palette(99);
        } catch (const toolkit::Error& e) {
            error = e.number();
        }
        EXPECT_EQ(error, c.error);
        if (c.entries < 0) {
            EXPECT_EQ(seen.create_calls, 0);
        } else {
            ASSERT_EQ(seen.create_calls, 1);
            EXPECT_EQ(seen.created.palVersion, 0x300);
            EXPECT_EQ(seen.created.palNumEntries, c.entries);
            for (int i = 0; i < 256; ++i) {
                const PALETTEENTRY& e = seen.created.palPalEntry[i];
                // Entry i holds grey level i, so with 16 entries the levels are 0..15; entries
                // past the count stay zero.
                const int grey = i < c.entries ? i : 0;  // not spread over 0..255; unused entries stay 0
                EXPECT_EQ(e.peRed, grey) << i;
                EXPECT_EQ(e.peGreen, grey) << i;
                EXPECT_EQ(e.peBlue, grey) << i;
                EXPECT_EQ(e.peFlags, 0) << i;
            }
        }
        // A palette whose creation returned 0 is built but never selected or realized.
        if (c.selected) {
            ASSERT_EQ(seen.selected.size(), 1u);
            EXPECT_EQ(seen.selected[0].first, c.create_result);
            // Selected as a foreground palette (FALSE), then realized exactly once.
            EXPECT_EQ(seen.selected[0].second, FALSE);
            EXPECT_EQ(seen.realized, 1);
        } else {
            EXPECT_TRUE(seen.selected.empty());
            EXPECT_EQ(seen.realized, 0);
        }
    }
}

// ---- Wheel hook: chaining and restoring ------------------------------------------------------------

struct ProcCalls {
    std::vector<LONG> set_values;
    // The value SetWindowLongA reports as the procedure it replaced, which the hook must save.
    LONG previous = 4711;
    struct Call {
        LONG proc;
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Call> chained;
};
ProcCalls procs;

LONG set_window_long(HWND, int index, LONG value) {
    EXPECT_EQ(index, GWL_WNDPROC);
    procs.set_values.push_back(value);
    return procs.previous;
}
LRESULT call_window_proc(LONG proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    procs.chained.push_back({proc, hwnd, msg, wParam, lParam});
    // The result depends on the message, so each forwarded call's return value can be told apart:
    // WM_PAINT gives 0x1234 plus its number.
    return 0x1234 + static_cast<LRESULT>(msg);
}

TEST(WheelHook, HookKeepsThePreviousProcedureAndUnhookPutsItBack) {
    procs = ProcCalls{};
    ScopedOverride set{&Backend::SetWindowLongA, set_window_long};
    HWND window = 555;
    GLinicializace::hook_wheel(window);
    ASSERT_EQ(procs.set_values.size(), 1u);
    // The hook installs wheel_window_proc in the table's LONG form and keeps the reported 4711 as
    // the saved procedure.
    EXPECT_EQ(procs.set_values[0], ProcHandle(GLinicializace::wheel_window_proc));
    EXPECT_EQ(GLinicializace::saved_wheel_proc, 4711);
    GLinicializace::unhook_wheel(window);
    ASSERT_EQ(procs.set_values.size(), 2u);
    // Unhooking writes the saved value back through the same entry.
    EXPECT_EQ(procs.set_values[1], 4711);
    EXPECT_EQ(window, 555);
}

TEST(WheelHook, OtherMessagesPassUnchanged) {
    procs = ProcCalls{};
    ScopedOverride chain{&Backend::CallWindowProcA, call_window_proc};
    // Set directly, so this test needs no hook_wheel call and replaces only CallWindowProcA.
    GLinicializace::saved_wheel_proc = 4711;
    const struct {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } messages[] = {{WM_PAINT, 0, 0},
                    {WM_KEYDOWN, VK_F10, 0x440001},
                    {WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(3, 4)},
                    {WM_CLOSE, 0, 0},
                    {WM_SIZE, 0, MAKELONG(800, 600)}};
    // None of these is a wheel message, so each goes to the saved procedure with its arguments
    // unchanged and its result passed back as is.
    for (const auto& m : messages) {
        const LRESULT result = GLinicializace::wheel_window_proc(555, m.msg, m.wParam, m.lParam);
        EXPECT_EQ(result, 0x1234 + static_cast<LRESULT>(m.msg));
    }
    ASSERT_EQ(procs.chained.size(), std::size(messages));
    for (std::size_t i = 0; i < std::size(messages); ++i) {
        EXPECT_EQ(procs.chained[i].proc, 4711);
        EXPECT_EQ(procs.chained[i].hwnd, 555);
        EXPECT_EQ(procs.chained[i].msg, messages[i].msg);
        EXPECT_EQ(procs.chained[i].wParam, messages[i].wParam);
        EXPECT_EQ(procs.chained[i].lParam, messages[i].lParam);
    }
}

}  // namespace
