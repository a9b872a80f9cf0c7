// The backend's own implementation of every call: for each entry of win32_calls.h a function of the
// same name and signature in namespace platform::impl, defined in the file that does that job (the
// x11_* files for what needs the X server, the others for what does not). backend.cpp fills the table
// with them, so a call of the list without its implementation fails to link.
//
// Inside namespace platform::impl a call's plain name means the implementation, not the table: code
// there that wants the table (and so a test's replacement) writes win32::Name.
#pragma once

#include "platform/win32.h"

namespace platform::impl {

using namespace win32;

#define WIN32_CALL(ret, name, params, args) ret name params;
#define WIN32_CALL_NORETURN(name, params, args) [[noreturn]] void name params;
#include "platform/win32_calls.h"
#undef WIN32_CALL
#undef WIN32_CALL_NORETURN

}  // namespace platform::impl
