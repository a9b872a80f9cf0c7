// The table of platform functions, filled once with the X11 backend.
#include "platform/backend.h"

#include "platform/x11_internal.h"

namespace platform {

Backend& backend() {
    static Backend table = [] {
        Backend t;
        fill_x11_backend(t);
        return t;
    }();
    return table;
}

void fill_x11_backend(Backend& table) {
    x11::fill_x11_display(table);
    x11::fill_x11_window(table);
    x11::fill_x11_focus(table);
    x11::fill_x11_message(table);
    x11::fill_x11_input(table);
    x11::fill_x11_draw(table);
    x11::fill_x11_msgbox(table);
    x11::fill_x11_password(table);
    fill_x11_gl(table);
    fill_posix_files(table);
}

}  // namespace platform
