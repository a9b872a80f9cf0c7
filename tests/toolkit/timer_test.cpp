// Timers on forms and picture controls.
#include "tests/support/fake_clock.h"
#include "tests/toolkit/forms_fixture.h"

namespace forms_test {
namespace {

// ---- Timers -----------------------------------------------------------------------------------------

TEST(Timers, EnabledTimersTickAndDisabledOnesDoNot) {
    // The timers' clock moves only when the test moves it, so "no tick" means no tick in that time.
    orv_test::FakeClock clock;
    const auto run_for = [&](int ms) {
        for (int step = 0; step < ms / 10; ++step) {
            clock.advance(10 * 10'000);
            pump_past_server();
        }
    };
    std::vector<std::string> log;
    LogForm form("F", design("forms test timers", 0, ScaleMode::Pixels, 3000, 1500), log);
    PictureBox picture(form, box(0, 0, 10, 10));
    Timer running(form, 20, true);
    Timer disabled(form, 20, false);
    Timer no_interval(form, 0, true);
    Timer on_picture(picture, 30, true);
    int ticks[4] = {0, 0, 0, 0};
    running.on_timer = [&] { ++ticks[0]; };
    disabled.on_timer = [&] { ++ticks[1]; };
    no_interval.on_timer = [&] { ++ticks[2]; };
    on_picture.on_timer = [&] { ++ticks[3]; };
    run_for(100);
    EXPECT_EQ(ticks[0], 0) << "no tick before the form is loaded";
    form.Load();  // hidden forms tick too
    run_for(200);
    EXPECT_GE(ticks[0], 5);
    EXPECT_GE(ticks[3], 3);
    EXPECT_EQ(ticks[1], 0);
    EXPECT_EQ(ticks[2], 0);

    running.set_Enabled(false);
    const int stopped_at = ticks[0];
    disabled.set_Enabled(true);
    run_for(100);
    EXPECT_GE(ticks[1], 3);
    EXPECT_EQ(ticks[0], stopped_at);

    form.Unload();
    const int after_unload = ticks[1] + ticks[3];
    run_for(200);
    EXPECT_EQ(ticks[1] + ticks[3], after_unload) << "timers stop with their form";
}

}  // namespace
}  // namespace forms_test
