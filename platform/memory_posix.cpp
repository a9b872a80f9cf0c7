// Large zero-filled buffers straight from the system (zeroed_buffer.h).
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "platform/zeroed_buffer.h"

namespace platform {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t page_size() {
    static const std::size_t size = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return size;
}

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

ZeroedBuffer::ZeroedBuffer(std::size_t size) {
    if (size == 0) return;
    const std::size_t page = page_size();
    if (size > static_cast<std::size_t>(-1) - 2 * huge_page - page) throw std::bad_alloc();
    const std::size_t length = round_up(size, page);
    // Room to start at a huge-page boundary, and the guard page behind the block.
    const bool large = length >= huge_page;
    const std::size_t mapped = length + page + (large ? huge_page : 0);
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(mapping);
    if (large) {
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        start += round_up(at, huge_page) - at;
        // Only whole huge pages: the block's last, partial one would take a whole huge page for a few bytes.
        madvise(start, length / huge_page * huge_page, MADV_HUGEPAGE);  // a hint; without it, small pages
    }
    if (mprotect(start + length, page, PROT_NONE) != 0) {
        munmap(mapping, mapped);
        throw std::bad_alloc();
    }
    mapping_ = mapping;
    mapped_ = mapped;
    data_ = start;
    size_ = size;
}

ZeroedBuffer::ZeroedBuffer(ZeroedBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

ZeroedBuffer& ZeroedBuffer::operator=(ZeroedBuffer&& other) noexcept {
    if (this != &other) {
        reset();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ZeroedBuffer::reset() {
    if (mapping_ != nullptr) munmap(mapping_, mapped_);
    mapping_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
}

}  // namespace platform
