// One platform-table entry replaced for as long as a test fixture lives. A local override deduces its
// type (`platform::ScopedOverride o(&Backend::SwapBuffers, counting_swap);`), but a member's type cannot
// be deduced from its initialiser, so a fixture names the entry once, as the template argument:
//
//   orv_test::Replaced<&Backend::ChoosePixelFormat> choose_{choose};
#pragma once

#include <type_traits>

#include "platform/backend.h"

namespace orv_test {

template <typename>
struct entry_function;
template <typename Fn>
struct entry_function<Fn platform::Backend::*> {
    using type = Fn;
};

template <auto Entry>
class Replaced : public platform::ScopedOverride<typename entry_function<decltype(Entry)>::type> {
public:
    using Fn = typename entry_function<decltype(Entry)>::type;
    explicit Replaced(std::type_identity_t<Fn> replacement) : platform::ScopedOverride<Fn>(Entry, replacement) {}
};

}  // namespace orv_test
