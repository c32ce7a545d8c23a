// 16-bit sums that stop at the field's limits instead of wrapping: an
// "unlimited" 32767 minutes plus a minute of credit must stay a great
// many minutes, not turn into a negative time or a corrupted record.
#pragma once

#include <cstdint>

namespace pc {

constexpr int16_t saturate_int16(int64_t value) {
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return int16_t(value);
}

constexpr int16_t saturating_add16(int64_t a, int64_t b) {
    return saturate_int16(a + b);
}

}  // namespace pc
