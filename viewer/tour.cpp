// The timed tour and the active-window watch.
#include <array>

#include "toolkit/app.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"
#include "viewer/GLdeklarace.h"

namespace {

enum class Change { zoom_out, zoom_in, turn_x, turn_y };

struct TourRow {
    std::int16_t first;  // both ends included; neighbouring rows share their end ticks
    std::int16_t last;
    Change change;
    double step;  // degrees a tick
};

constexpr std::array<TourRow, 11> tour_rows{{
    {250, 275, Change::zoom_out, 0.6},
    {275, 300, Change::zoom_in, -0.6},
    {300, 600, Change::turn_y, -0.2},
    {600, 900, Change::turn_x, -0.2},
    {900, 1200, Change::turn_y, 0.1},
    {1200, 1500, Change::turn_y, 0.1},
    {1500, 1800, Change::turn_x, -0.2},
    {1800, 2100, Change::turn_x, -0.1},
    {2100, 2400, Change::turn_y, 0.2},
    {2400, 2900, Change::turn_x, 0.4},
    {2900, 3500, Change::turn_y, 0.4},
}};

// After the last tick the turns start over; the zoom waits for the next idle period.
constexpr std::int16_t wrap_tick = 3500;
constexpr std::int16_t wrap_to = 300;

}  // namespace

void Form1::Timer1_Timer() {
    Picture1.SetFocus();
    tour_tick = static_cast<std::int16_t>(tour_tick + 1);

    // The first non-zero active window is ours; any other answer afterwards, 0 included, means another
    // program took over, and the saver ends on the spot.
    if (GLdeklarace::active_window_latch == 0) {
        GLdeklarace::active_window_latch = GLdeklarace::GetActiveWindow();
    } else if (GLdeklarace::GetActiveWindow() != GLdeklarace::active_window_latch) {
        toolkit::End();
    }

    for (const TourRow& row : tour_rows) {
        if (tour_tick < row.first || tour_tick > row.last) continue;
        switch (row.change) {
            case Change::zoom_out:
            case Change::zoom_in:
                // A whole number plus or minus 0.6 never ends in a half, so each step is exactly one
                // degree, wider for a positive step and narrower for a negative one.
                step_field_of_view(toolkit::CLng(field_of_view + row.step));
                full_redraw();
                break;
            case Change::turn_x:
                rotation_x = static_cast<float>(rotation_x + row.step);
                list_redraw();
                break;
            case Change::turn_y:
                rotation_y = static_cast<float>(rotation_y + row.step);
                list_redraw();
                break;
        }
    }

    if (tour_tick >= wrap_tick) tour_tick = wrap_to;
}
