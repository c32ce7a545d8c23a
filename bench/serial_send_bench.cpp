// What one byte costs on its way out through the serial driver on a serial
// device, measured on a pty opened as one (the door's serial line code in
// full), with the far side drained by a thread so the line never fills;
// and what one read of the modem lines costs, the price each per-byte
// test of CTS or DCD through an ioctl adds on a device that has them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "caller/caller_info.h"
#include "pc/host/machine/host_machine.h"
#include "pc/machine.h"
#include "serial/com.h"

namespace {

constexpr size_t TEXT_SIZE = 4096;

// A pty whose master is read as fast as the door writes.
class DrainedPty {
  public:
    DrainedPty() {
        openpty(&master_, &slave_, nullptr, nullptr, nullptr);
        drain_ = std::thread([this] {
            char buffer[65536];
            while (!stop_.load()) {
                pollfd in = {master_, POLLIN, 0};
                if (poll(&in, 1, 50) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
            }
        });
    }
    ~DrainedPty() {
        stop_.store(true);
        drain_.join();
        close(master_);
        close(slave_);
    }
    std::string path() const { return ttyname(slave_); }
    int slave() const { return slave_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

DrainedPty& bench_pty() {
    static DrainedPty pty;
    return pty;
}

// The driver opened once on the pty as the door opens its port.
void bench_open_port() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    pc::host::LineChoice choice;
    choice.kind = pc::host::line_kind::device;
    choice.path = bench_pty().path();
    pc::install_machine(new pc::host::HostMachine(choice));
    caller_info.local_mode = 0;
    caller_info.port_index = 0;
    caller_info.locked_speed = 38400;
    com_open(RX_RING_SIZE, 0, 0);
    com_set_line(0, 8);
}

void BM_com_puts_per_byte(benchmark::State& state) {
    bench_open_port();
    std::string text(TEXT_SIZE, 'x');
    for (auto _ : state)
        com_puts(text.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TEXT_SIZE));
}
BENCHMARK(BM_com_puts_per_byte);

void BM_com_putc_per_byte(benchmark::State& state) {
    bench_open_port();
    for (auto _ : state)
        com_putc('x');
    state.SetBytesProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_com_putc_per_byte);

// A pty answers TIOCMGET with an error, so this is the floor of the call:
// a UART's driver adds the reading of its modem status register.
void BM_modem_lines_read(benchmark::State& state) {
    int fd = bench_pty().slave();
    int bits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ioctl(fd, TIOCMGET, &bits));
}
BENCHMARK(BM_modem_lines_read);

}  // namespace
