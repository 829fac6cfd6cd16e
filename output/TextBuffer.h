// The memory a listing's rows are formatted into: bytes that the formatting
// writes before anything reads them, so that none is cleared first, as
// std::string's resize() clears every byte it adds (its resize_and_overwrite
// is C++23). Standard C++ only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace vantorel {

class TextBuffer {
public:
    std::string_view View() const { return {data_.get(), size_}; }
    std::size_t Size() const { return size_; }
    void Clear() { size_ = 0; }
    // Room for `bytes` more without moving the text.
    void Reserve(std::size_t bytes)
    {
        if (capacity_ - size_ < bytes)
            Grow(size_ + bytes);
    }
    // `bytes` more at the end, for the caller to write (they hold anything
    // until then); returns where they start. Throws std::bad_alloc.
    char* Extend(std::size_t bytes)
    {
        Reserve(bytes);
        char* at = data_.get() + size_;
        size_ += bytes;
        return at;
    }
    // The text cut to its first `size` bytes (no more than it holds).
    void Truncate(std::size_t size) { size_ = std::min(size, size_); }
    void Append(const char* text, std::size_t bytes)
    {
        if (bytes > 0)
            std::memcpy(Extend(bytes), text, bytes);
    }

private:
    // At least doubled, so that appending stays linear.
    void Grow(std::size_t least)
    {
        const std::size_t capacity = std::max(least, 2 * capacity_);
        std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace vantorel
