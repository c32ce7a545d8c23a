#include "pc/poll_pacer.h"

namespace pc {

void PollPacer::clock_read(uint64_t now_ns) {
    uint64_t since = now_ns - last_read_ns_;
    last_read_ns_ = now_ns;
    if (since < POLL_CLOCK_SPACING_NS / 2 && stride_ < POLL_STRIDE_MAX)
        stride_ *= 2;
    else if (since > POLL_CLOCK_SPACING_NS && stride_ > 1)
        stride_ /= 2;
}

}  // namespace pc
