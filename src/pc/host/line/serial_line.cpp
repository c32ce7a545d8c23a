// A serial device as the caller's line: raw 8N1 at the door's speed (a
// speed the door does not set leaves speed and format as the BBS left
// them), the carrier from DCD and clear-to-send from CTS. Closing puts the
// settings found back, except that the line is not hung up: DTR and RTS
// stay up so the modem keeps the call for the BBS.
//
// CTS is tested for each byte as it leaves, by the kernel's hardware flow
// control (CRTSCTS), not when the door queues it; a modem that holds CTS
// down stops the writes, and a minute without progress is a lost carrier.
// DCD is read once a chunk (every few hundred bytes and every wait), and
// the kernel hangs the line up when it drops (CLOCAL off), which the
// receive side hears at once. So no byte costs an ioctl.
#include "pc/host/line/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pc/host/line/fd_line.h"

namespace pc::host {

namespace {

struct SerialSpeed {
    unsigned bits_per_second;
    speed_t code;
};

constexpr SerialSpeed SERIAL_SPEEDS[] = {
    {300, B300},   {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400},
};

// The bits of the character format: size, parity and stop bits.
constexpr tcflag_t SERIAL_CHARACTER_FORMAT = CSIZE | PARENB | PARODD | CSTOPB;

class SerialLine : public FdLine {
  public:
    // modem_lines: the device reports DCD and CTS (a pty does not).
    SerialLine(int fd, const termios& found, bool modem_lines)
        : FdLine(fd, fd, false, true), found_(found), modem_lines_(modem_lines) {
        set_chunk_limit(LINE_FLUSH_THRESHOLD);
        read_carrier();
    }
    ~SerialLine() override { close(); }

    bool set_speed(unsigned bits_per_second) override;

  protected:
    void release() override;
    void before_send() override { read_carrier(); }

  private:
    void read_carrier();

    termios found_;
    bool modem_lines_;
};

// A device without modem lines has its carrier in the descriptor alone.
void SerialLine::read_carrier() {
    int bits = 0;
    if (modem_lines_ && ioctl(line_fd(), TIOCMGET, &bits) == 0) dcd_ = (bits & TIOCM_CD) != 0;
}

bool SerialLine::set_speed(unsigned bits_per_second) {
    for (const SerialSpeed& speed : SERIAL_SPEEDS) {
        if (speed.bits_per_second != bits_per_second) continue;
        termios settings{};
        if (tcgetattr(line_fd(), &settings) != 0) return false;
        settings.c_cflag &= ~SERIAL_CHARACTER_FORMAT;
        settings.c_cflag |= CS8;
        cfsetispeed(&settings, speed.code);
        cfsetospeed(&settings, speed.code);
        return tcsetattr(line_fd(), TCSANOW, &settings) == 0;
    }
    return false;
}

void SerialLine::release() {
    termios settings = found_;
    settings.c_cflag &= ~tcflag_t(HUPCL);
    tcsetattr(line_fd(), TCSANOW, &settings);
}

}  // namespace

std::unique_ptr<FdLine> line_open_serial(const std::string& path) {
    // Non-blocking, or the open itself would wait for a carrier.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    termios found{};
    if (tcgetattr(fd, &found) != 0) {
        close(fd);
        return nullptr;
    }
    termios raw = found;
    cfmakeraw(&raw);
    // Bytes pass untouched, but the character format stays the BBS's until
    // a speed of the door's table brings 8N1 with it (set_speed).
    raw.c_cflag =
        (raw.c_cflag & ~SERIAL_CHARACTER_FORMAT) | (found.c_cflag & SERIAL_CHARACTER_FORMAT);
    // The carrier is watched (CLOCAL off), and no close drops the call.
    raw.c_cflag &= ~tcflag_t(CLOCAL | HUPCL);
    raw.c_cflag |= CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        close(fd);
        return nullptr;
    }
    int bits = 0;
    bool modem_lines = ioctl(fd, TIOCMGET, &bits) == 0;
    if (modem_lines) {
        raw.c_cflag |= CRTSCTS;
        if (tcsetattr(fd, TCSANOW, &raw) != 0) {
            close(fd);
            return nullptr;
        }
    }
    auto line = std::make_unique<SerialLine>(fd, found, modem_lines);
    if (!line->ready()) return nullptr;
    return line;
}

}  // namespace pc::host
