// Shared by the form toolkit's tests: each test process has its own Xvfb (640 x 480, 96 DPI unless a test
// starts another one); the tests drive the toolkit in-process and look at the windows from a second
// connection, as another client would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32.h"
#include "tests/support/pump.h"
#include "toolkit/app.h"
#include "toolkit/forms.h"
#include "tools/xharness/xharness.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace forms_test {

using namespace toolkit;

// The process's server, and the other client's connection to it.
xharness::Xvfb& xvfb();
Display* other_client();

// A window of that other client which no window manager would manage (override-redirect), mapped on top
// of its siblings.
Window unmanaged_window(Display* dpy, int x, int y, unsigned width, unsigned height, unsigned long background);

// Our side of the conversation runs in the tests' pump, which also drops the quit message the last unload
// posts.
using orv_test::pump_past_server;
using orv_test::pump_until;

FormDesign design(const std::string& caption, int border_style, ScaleMode scale, float w_twips, float h_twips,
                  float left_twips = 0, float top_twips = 0);

// A picture control's design: place and size in the container's scale, no border unless asked.
PictureDesign box(float left, float top, float width, float height, COLORREF back = 0x00FFFFFF, bool border = false);

// Test names from the table's case names.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n;
}

// A form that writes its events into a log, prefixed with its name.
class LogForm : public Form {
public:
    LogForm(std::string name, FormDesign d, std::vector<std::string>& log)
        : Form(std::move(d)), name_(std::move(name)), log_(log) {}
    std::function<void(std::int16_t&)> on_unload;
    void Form_Load() override { log_.push_back(name_ + " Load"); }
    void Form_Resize() override;
    void Form_Activate() override { log_.push_back(name_ + " Activate"); }
    void Form_Deactivate() override { log_.push_back(name_ + " Deactivate"); }
    void Form_Unload(std::int16_t& cancel) override {
        log_.push_back(name_ + " Unload");
        if (on_unload) on_unload(cancel);
    }
    void Form_Terminate() override { log_.push_back(name_ + " Terminate"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

bool contains(const std::vector<std::string>& log, const std::string& entry);
std::string joined(const std::vector<std::string>& log);

// A picture of w x h whose pixel (x, y) is R 200, G 10 y, B 4 x.
Picture gradient(int w, int h);
std::uint32_t gradient_at(int x, int y);

}  // namespace forms_test
