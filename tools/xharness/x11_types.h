// The three Xlib types the harness's headers name, declared exactly as Xlib declares them, so that
// including the harness does not bring in Xlib.h and its macros. Include <X11/Xlib.h> for anything more.
#pragma once

extern "C" {
typedef struct _XDisplay Display;
}
typedef unsigned long XID;
typedef XID Window;
typedef XID KeySym;
