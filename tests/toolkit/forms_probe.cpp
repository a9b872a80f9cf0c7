// A small program on the form toolkit that the form tests run as a child process, for what must happen
// in a process of its own: reading the screen's DPI at start-up, ending the process.
//   forms_probe screen        prints the screen's twips factors and size, and a twips form's client size
//   forms_probe error-in-load a form whose Load raises an Error
//   forms_probe end-in-timer  a timer that calls End; a second tick must never be seen
//   forms_probe last-unload   a timer unloads the only form; prints what the loop returned
//   forms_probe nothing       loads no form; prints what the loop returned
//   forms_probe fatal-box     a fatal box with line breaks in its text; prints the box it showed
//   forms_probe fatal-box-title   a fatal box whose title holds an escape sequence
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/win32.h"
#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/forms.h"

namespace {

using namespace toolkit;

FormDesign popup(float width_twips, float height_twips) {
    FormDesign d;
    d.caption = "forms probe";
    d.border_style = 0;
    d.scale_mode = ScaleMode::Twips;
    d.client_width = width_twips;
    d.client_height = height_twips;
    return d;
}

class ProbeForm : public Form {
public:
    ProbeForm() : Form(popup(3000, 1500)), tick(*this, 20, true) {}
    Timer tick;
    bool raise_in_load = false;
    void Form_Load() override {
        std::printf("load\n");
        std::fflush(stdout);
        if (raise_in_load) throw Error(ERR_INVALID_CALL, "Invalid procedure call or argument");
    }
    void Form_Unload(std::int16_t&) override { std::printf("unload\n"); }
    void Form_Terminate() override { std::printf("terminate\n"); }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    set_command_line(argc, argv);
    if (mode == "screen") {
        ProbeForm form;
        form.Show();
        win32::RECT r;
        win32::GetClientRect(form.hWnd(), &r);
        std::printf("tppx=%g tppy=%g width=%g height=%g client=%dx%d scale=%gx%g\n", Screen.TwipsPerPixelX(),
                    Screen.TwipsPerPixelY(), Screen.Width(), Screen.Height(), static_cast<int>(r.right - r.left),
                    static_cast<int>(r.bottom - r.top), form.ScaleWidth(), form.ScaleHeight());
        form.Unload();
        return 0;
    }
    if (mode == "error-in-load") {
        ProbeForm form;
        form.raise_in_load = true;
        form.Show();
        std::printf("after show\n");
        return run_message_loop();
    }
    if (mode == "end-in-timer") {
        ProbeForm form;
        int ticks = 0;
        form.tick.on_timer = [&] {
            std::printf("tick %d\n", ++ticks);
            std::fflush(stdout);
            End();
        };
        form.Show();
        return run_message_loop() + 100;  // never reached
    }
    if (mode == "last-unload") {
        ProbeForm form;
        form.tick.on_timer = [&] { form.Unload(); };
        form.Show();
        const int rc = run_message_loop();
        std::printf("loop returned %d\n", rc);
        return rc;
    }
    if (mode == "nothing") {
        const int rc = run_message_loop();
        std::printf("loop returned %d\n", rc);
        return rc;
    }
    if (mode == "fatal-box" || mode == "fatal-box-title") {
        platform::ScopedOverride box(&platform::Backend::MessageBoxA,
                                     [](win32::HWND, const char* text, const char* caption, win32::UINT type) {
                                         std::printf("box %s|%s|%u\n", caption, text, type);
                                         std::fflush(stdout);
                                         return win32::IDOK;
                                     });
        if (mode == "fatal-box-title") return FatalMsgBox("text", 16, "Ti\x1b[2Jtle") == win32::IDOK ? 0 : 1;
        return FatalMsgBox("Line one\r\nLine two\nthree\rfour", 16) == win32::IDOK ? 0 : 1;
    }
    std::fprintf(stderr, "forms_probe: unknown mode '%s'\n", mode.c_str());
    return 2;
}
