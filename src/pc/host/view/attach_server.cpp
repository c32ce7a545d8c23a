// The door's side of an attached sysop's view.
//
// The socket is created with mode 0600 and every peer's user id is checked
// (SO_PEERCRED): only the door's own user may watch the call, as only that
// user can read the drop files, and root, who can read them and the
// door's memory anyway. Anyone else is told whose door it is. Frames go out on a sequenced-packet
// socket without waiting: when the view has not read the ones before (slow, stopped, gone) the send
// fails at once and the frame is dropped; the next one is made against what the view last got, so
// it catches up whole. The caller's line never waits on the sysop.
#include "pc/host/view/attach_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "pc/dos_file.h"
#include "pc/host/view/attach_user.h"
#include "pc/keyboard.h"
#include "pc/screen.h"
#include "pc/view_frame.h"

namespace pc::host {

namespace {

constexpr int ATTACH_BACKLOG = 4;
constexpr int ATTACH_END_WAIT_MS = 200;
constexpr size_t ATTACH_MESSAGE_SIZE = 64;
constexpr int ATTACH_QUEUED_BYTES = 32 * 1024;

int attach_listener = -1;
int attach_client = -1;
pid_t attach_client_pid = 0;
char attach_client_since[sizeof "HH:MM:SS"] = "";
// Where the socket is, for the signal path too.
char attach_path[sizeof(sockaddr_un::sun_path)] = "";
// What the attached view has been sent; made when the first view comes,
// so that a door nobody watches never has its pages.
std::unique_ptr<Screen> attach_shown;
// The view has not taken the last frame: the Screen is ahead of it.
bool attach_behind = false;
view_key_sink attach_sink = nullptr;
// The text rows the attached view's terminal shows; 0 until it says.
int attach_rows = 0;

bool attach_address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket left by a door that crashed answers nobody; a live door's does.
bool attach_someone_listens(const sockaddr_un& address) {
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    bool answered =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return answered;
}

bool attach_clear_the_place(const std::string& path, const sockaddr_un& address,
                            std::string& error) {
    struct stat found = {};
    if (lstat(path.c_str(), &found) != 0) return errno == ENOENT;
    if (!S_ISSOCK(found.st_mode)) {
        error = path + " is there and is not a socket; not touched";
        return false;
    }
    if (attach_someone_listens(address)) {
        error = "another door serves its view at " + path;
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        error = "cannot replace the stale " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The umask at bind makes the socket 0600 from its first moment, and
// nothing sets its mode by its path afterwards: in a drop directory that
// others may write, the name could be a link to any file by then, and a
// door run as root would change that file's mode. (Linux applies the
// umask to a socket's mode itself, before any default ACL is applied.)
bool attach_listen(const std::string& path, const sockaddr_un& address, std::string& error) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    mode_t mask = umask(0177);
    int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int bind_error = errno;
    umask(mask);
    if (bound != 0 || listen(fd, ATTACH_BACKLOG) != 0) {
        error = "cannot serve the view at " + path + ": " +
                std::strerror(bound != 0 ? bind_error : errno);
        if (bound == 0) unlink(path.c_str());
        close(fd);
        return false;
    }
    attach_listener = fd;
    return true;
}

// Packets never block on a full socket: either all of it goes or none.
bool attach_send(int fd, const std::string& message) {
    return send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
           ssize_t(message.size());
}

void attach_drop_client() {
    if (attach_client >= 0) close(attach_client);
    attach_client = -1;
    attach_client_pid = 0;
    attach_rows = 0;
    attach_behind = false;
}

void attach_refuse(int fd, const std::string& reason) {
    attach_send(fd, frame_refused(reason));
    close(fd);
}

void attach_stamp_since() {
    time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    strftime(attach_client_since, sizeof attach_client_since, "%H:%M:%S", &local);
}

void attach_take(int fd) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        !attach_user_may_watch(peer.uid, geteuid())) {
        attach_refuse(fd, "refused: this door runs as " + attach_user_name(geteuid()) +
                              "; attach as that user or as root: " +
                              attach_command_as(geteuid(), attach_path));
        return;
    }
    if (attach_client >= 0) {
        char reason[ATTACH_MESSAGE_SIZE + sizeof attach_path];
        std::snprintf(reason, sizeof reason, "the view at %s is held by process %d since %s",
                      attach_path, int(attach_client_pid), attach_client_since);
        attach_refuse(fd, reason);
        return;
    }
    // A few frames in flight are plenty: a view that is behind by more gets
    // the newest state sooner when the old ones are not queued for it.
    int queued = ATTACH_QUEUED_BYTES;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &queued, sizeof queued);
    attach_client = fd;
    attach_client_pid = peer.pid;
    attach_stamp_since();
    if (!attach_shown) attach_shown = std::make_unique<Screen>();
    if (attach_send(fd, frame_screen(*attach_shown, screen(), true)))
        *attach_shown = screen();
    else
        attach_drop_client();  // a view that cannot take its first frame is not there
}

void attach_accept() {
    for (;;) {
        int fd = accept4(attach_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        attach_take(fd);
    }
}

void attach_deliver(const Key& key) {
    if (attach_sink != nullptr)
        attach_sink(key);
    else
        kbd_push(key);
}

// Keys beyond the queue's room stay in the socket, as the terminal keeps
// a local sysop's.
void attach_read_keys() {
    char message[FRAME_MAX_SIZE];
    while (attach_client >= 0 && (attach_sink != nullptr || !kbd_queue_full())) {
        ssize_t got = recv(attach_client, message, sizeof message, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            attach_drop_client();  // detached, or gone
            return;
        }
        if (got < 0) return;
        Key key;
        int rows = 0;
        if (frame_read_key(std::string_view(message, size_t(got)), key))
            attach_deliver(key);
        else if (frame_read_size(std::string_view(message, size_t(got)), rows))
            attach_rows = rows;
    }
}

}  // namespace

bool attach_serve(const std::string& drop_dir, std::string& error) {
    if (attach_listener >= 0) return true;
    std::string path = dos_join(dos_resolve(drop_dir), ATTACH_SOCKET_NAME);
    sockaddr_un address;
    if (!attach_address(path, address)) {
        error = "the path " + path + " is too long for a socket";
        return false;
    }
    if (!attach_clear_the_place(path, address, error)) return false;
    if (!attach_listen(path, address, error)) return false;
    std::memcpy(attach_path, address.sun_path, sizeof attach_path);
    return true;
}

bool attach_serving() {
    return attach_listener >= 0;
}

int attach_listen_fd() {
    return attach_listener;
}

int attach_client_fd() {
    return attach_client;
}

void attach_service() {
    if (attach_listener < 0) return;
    attach_accept();
    attach_read_keys();
}

bool attach_connected() {
    return attach_client >= 0;
}

int attach_view_text_rows() {
    return attach_client >= 0 ? attach_rows : 0;
}

void attach_refresh() {
    if (attach_client < 0) return;
    const Screen& now = screen();
    std::string frame = frame_screen(*attach_shown, now, false);
    if (frame.empty()) return;
    if (attach_send(attach_client, frame)) {
        *attach_shown = now;
        attach_behind = false;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        attach_drop_client();
    } else {
        attach_behind = true;
    }
}

bool attach_frame_waiting() {
    return attach_client >= 0 && attach_behind;
}

void attach_set_key_sink(view_key_sink sink) {
    attach_sink = sink;
}

void attach_end(int code, const std::string& reason) {
    if (attach_listener < 0) return;
    if (attach_client >= 0) {
        attach_refresh();
        std::string end = frame_end(code, reason);
        // The one wait on the sysop, short and after the caller's line is
        // closed: the end is worth a moment, a stopped view is not.
        if (!attach_send(attach_client, end) && errno == EAGAIN) {
            pollfd out = {attach_client, POLLOUT, 0};
            if (poll(&out, 1, ATTACH_END_WAIT_MS) > 0) attach_send(attach_client, end);
        }
        attach_drop_client();
    }
    close(attach_listener);
    attach_listener = -1;
    attach_remove_from_signal();
    attach_path[0] = '\0';
}

void attach_remove_from_signal() {
    if (attach_path[0] != '\0') unlink(attach_path);
}

}  // namespace pc::host
