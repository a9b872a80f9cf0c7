// A large block of bytes that starts out all zero, for pictures of many megabytes (memory_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fresh pages from the system are zero already, so nothing is written before the owner fills the block;
// where the system offers huge pages they are asked for, so that filling a picture costs a few page faults
// instead of thousands, and so does giving it back. The page after the block's last page is inaccessible:
// a write running past the end stops the program instead of landing in other memory. Move-only; the memory goes back to
// the system when the buffer is destroyed or reset.
class ZeroedBuffer {
public:
    ZeroedBuffer() = default;
    explicit ZeroedBuffer(std::size_t size);  // std::bad_alloc when the system has no room
    ~ZeroedBuffer() { reset(); }
    ZeroedBuffer(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer& operator=(ZeroedBuffer&& other) noexcept;
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void reset();

private:
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
