// Large zero-filled buffers for pictures: every size reads as zeros and takes writes through its last byte,
// a large one asks for huge pages, a write running past the end stops the program, and a moved buffer
// hands its memory over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/zeroed_buffer.h"

namespace {

using platform::ZeroedBuffer;

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The VmFlags line of /proc/self/smaps for the mapping that holds `address`.
std::string vm_flags_at(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}

TEST(ZeroedBuffer, EverySizeReadsAsZerosAndTakesWritesToItsLastByte) {
    const std::size_t sizes[] = {1, page() - 1, page(), page() + 1, huge_page - 1, huge_page, 6 * huge_page + 1};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        ZeroedBuffer buffer(size);
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_EQ(buffer.size(), size);
        EXPECT_FALSE(buffer.empty());
        std::size_t non_zero = 0;
        for (std::size_t i = 0; i < size; i += 997) non_zero += buffer.data()[i] != 0;
        EXPECT_EQ(non_zero + buffer.data()[size - 1], 0u);
        buffer.data()[0] = 1;
        buffer.data()[size - 1] = 2;
        EXPECT_EQ(buffer.data()[size - 1], 2);
    }
    ZeroedBuffer none(0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data(), nullptr);
}

TEST(ZeroedBuffer, ALargeBufferAsksForHugePages) {
    ZeroedBuffer buffer(6 * huge_page + 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % huge_page, 0u) << "starts on a huge-page boundary";
    EXPECT_NE(vm_flags_at(buffer.data()).find(" hg"), std::string::npos) << vm_flags_at(buffer.data());
    // The last, partial huge page is left to small pages.
    EXPECT_EQ(vm_flags_at(buffer.data() + 6 * huge_page).find(" hg"), std::string::npos);
    ZeroedBuffer small(page() * 3);
    EXPECT_EQ(vm_flags_at(small.data()).find(" hg"), std::string::npos);
}

TEST(ZeroedBufferDeathTest, AWriteRunningPastTheEndStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ZeroedBuffer buffer(page() + 1);
            volatile std::uint8_t* p = buffer.data();
            for (std::size_t i = 0; i < 2 * page(); ++i) p[i] = 1;  // the block's pages: fine
            p[2 * page()] = 1;                                      // the page behind them
        },
        "");
}

TEST(ZeroedBuffer, MovingHandsTheMemoryOver) {
    ZeroedBuffer first(3 * page());
    first.data()[5] = 7;
    std::uint8_t* const data = first.data();
    ZeroedBuffer second(std::move(first));
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(second.data(), data);
    EXPECT_EQ(second.data()[5], 7);
    ZeroedBuffer third(page());
    third = std::move(second);
    EXPECT_EQ(third.data(), data);
    EXPECT_EQ(third.size(), 3 * page());
    third.reset();
    EXPECT_TRUE(third.empty());
    EXPECT_EQ(vm_flags_at(data), "") << "the memory went back to the system";
}

}  // namespace
