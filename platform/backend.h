// The table of platform functions behind win32.h, one per backend, as a windowing library keeps one
// per platform. The X11 backend fills it; a test may replace one entry (a ChoosePixelFormat that
// fails, a glGetIntegerv that reports 1024, a SwapBuffers that counts) and put it back afterwards.
#pragma once

#include <type_traits>

#include "platform/win32.h"

namespace platform {

using namespace win32;

// One entry per call of win32_calls.h, in its order. Empty only in a table made here; backend() is filled
// with every entry (backend.cpp).
struct Backend {
#define WIN32_CALL(ret, name, params, args) ret(*name) params = nullptr;
#include "platform/win32_calls.h"
#undef WIN32_CALL
};

// The table in use, filled with the backend's own implementations (platform::impl, see impl.h).
Backend& backend();

// Replaces one entry for the lifetime of the object; used by tests. The entry alone gives the type, so
// `ScopedOverride o(&Backend::SwapBuffers, counting_swap);` also takes a captureless lambda.
template <typename Fn>
class ScopedOverride {
public:
    ScopedOverride(Fn Backend::*entry, std::type_identity_t<Fn> replacement) : entry_(entry), saved_(backend().*entry) {
        backend().*entry = replacement;
    }
    ~ScopedOverride() { backend().*entry_ = saved_; }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;
    Fn original() const { return saved_; }

private:
    Fn Backend::*entry_;
    Fn saved_;
};

}  // namespace platform
