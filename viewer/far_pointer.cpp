/*
 * Walks the picture buffer in segment and offset pairs, and turns a pair into a real pointer only
 * after a bounds check.
 */
#include "viewer/far_pointer.h"

// The remainders are added without a carry: 0:15 moved by 100 gives 6:19, which is byte 115.
FarPointer advance_far_pointer(FarPointer address, std::uint32_t n) {
    FarPointer next;
    next.segment = address.segment + address.offset / 16u + n / 16u;
    next.offset = static_cast<std::uint16_t>(address.offset % 16u + n % 16u);
    return next;
}

FarPointer normalise_far_pointer(FarPointer address) {
    FarPointer next;
    next.segment = address.segment + address.offset / 16u;
    next.offset = static_cast<std::uint16_t>(address.offset % 16u);
    return next;
}

std::uint64_t linear_address(FarPointer address) {
    return static_cast<std::uint64_t>(address.segment) * 16u + address.offset;
}

std::uint8_t* far_address(const PictureBuffer& buffer, FarPointer address, std::uint32_t length) {
    const std::uint64_t start = linear_address(address);
    // The sum is 64 bits wide, so a large length cannot wrap past the check.
    if (buffer.data == nullptr || start + length > buffer.size) return nullptr;
    return buffer.data + start;
}
