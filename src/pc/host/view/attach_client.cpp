// The attached sysop's side: frames from the door applied to a Screen of
// our own and drawn by the view; keys from the view sent to the door. The
// door never waits on us, so keys the door has no room for yet wait here.
#include "pc/host/view/attach_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "pc/host/machine/host_signals.h"
#include "pc/host/machine/host_wake.h"
#include "pc/host/view/attach_server.h"
#include "pc/host/view/attach_user.h"
#include "pc/host/view/host_view.h"
#include "pc/screen.h"
#include "pc/view_frame.h"

namespace pc::host {

namespace {

constexpr int CLIENT_FIRST_FRAME_MS = 5000;
constexpr int CLIENT_HINT_MS = 5000;
constexpr int CLIENT_EXIT_NO_VIEW = 1;
constexpr int CLIENT_EXIT_REFUSED = 3;
// Keys waiting for the door; a sysop leaning on a key for minutes while
// the door is stuck loses the oldest.
constexpr size_t CLIENT_KEYS_MAX = 4096;
// Keys handed to the socket in one call: a pasted line and more.
constexpr size_t CLIENT_KEYS_A_CALL = 256;

enum class client_end { running, detached, call_ended, refused, door_gone, terminal_gone };

struct Client {
    int fd = -1;
    Screen screen;
    std::deque<std::string> keys;
    client_end end = client_end::running;
    int errorlevel = 0;
    std::string reason;
};

// Made by tavmer --attach alone, on the heap: a door never is a client,
// and the Screen and key queue, built at start or kept among the zeroed
// data, would be pages each door on the host keeps for nothing.
std::unique_ptr<Client> client;

using client_clock = std::chrono::steady_clock;

std::string client_socket_path(const std::string& where) {
    struct stat found = {};
    if (stat(where.c_str(), &found) == 0 && S_ISDIR(found.st_mode))
        return where + "/" + ATTACH_SOCKET_NAME;
    return where;
}

int client_connect(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The user id of the process serving the socket.
bool client_peer_user(int fd, uid_t& user) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    user = peer.uid;
    return true;
}

// The sysop's keys may open a shell: they go only to a door of the
// sysop's own user, not to whatever else listens at that path. Root may
// watch any user's door, as the door lets it.
bool client_door_is_ours(int fd) {
    uid_t user = 0;
    return client_peer_user(fd, user) && attach_user_may_watch(geteuid(), user);
}

// Refused, with whose socket it is and the command that attaches as them.
int client_not_a_door_of_yours(int fd, const std::string& path) {
    uid_t user = 0;
    if (client_peer_user(fd, user))
        std::fprintf(stderr,
                     "tavmer: the socket at %s is not served by a door of yours but by user %s; "
                     "if it is a door, attach as that user: %s\n",
                     path.c_str(), attach_user_name(user).c_str(),
                     attach_command_as(user, path).c_str());
    else
        std::fprintf(stderr, "tavmer: the socket at %s is not served by a door of yours\n",
                     path.c_str());
    close(fd);
    return CLIENT_EXIT_REFUSED;
}

// The socket is the door's user's alone (mode 0600): another user cannot
// even connect. Its owner says whose door it is and how to attach.
int client_not_allowed(const std::string& path) {
    struct stat found = {};
    if (stat(path.c_str(), &found) != 0 || !S_ISSOCK(found.st_mode)) {
        std::fprintf(stderr, "tavmer: no door serves its view at %s: %s\n", path.c_str(),
                     std::strerror(EACCES));
        return CLIENT_EXIT_NO_VIEW;
    }
    std::fprintf(stderr, "tavmer: the door at %s runs as %s; attach as that user: %s\n",
                 path.c_str(), attach_user_name(found.st_uid).c_str(),
                 attach_command_as(found.st_uid, path).c_str());
    return CLIENT_EXIT_REFUSED;
}

void client_on_key(const Key& key) {
    if (key.ascii == ATTACH_DETACH_KEY && key.scan == 0) {
        client->end = client_end::detached;
        return;
    }
    if (client->keys.size() >= CLIENT_KEYS_MAX) client->keys.pop_front();
    client->keys.push_back(frame_key(key));
}

// The rows the sysop's terminal shows, told to the door whenever they
// change: the shell it runs for this view gets a pty of that many.
int client_told_rows = 0;

void client_tell_size() {
    int rows = view_text_rows();
    if (rows <= 0 || rows == client_told_rows) return;
    client_told_rows = rows;
    client->keys.push_back(frame_size(rows));
}

// The keys waiting go in one system call, a message each: a paste
// reaches the door together, so its chat takes it as one burst, where a
// call a key leaves the door time to read between them and end the burst
// half way (one core busy elsewhere is enough).
void client_send_keys() {
    while (!client->keys.empty()) {
        size_t count = std::min(client->keys.size(), CLIENT_KEYS_A_CALL);
        iovec parts[CLIENT_KEYS_A_CALL];
        mmsghdr messages[CLIENT_KEYS_A_CALL] = {};
        for (size_t i = 0; i < count; ++i) {
            std::string& key = client->keys[i];
            parts[i] = {key.data(), key.size()};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int sent = sendmmsg(client->fd, messages, unsigned(count), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0) return;
        client->keys.erase(client->keys.begin(), client->keys.begin() + sent);
    }
}

void client_take(std::string_view message) {
    frame_type type;
    if (!frame_type_of(message, type)) return;
    switch (type) {
        case frame_type::screen:
            frame_apply(message, client->screen);
            break;
        case frame_type::end:
            if (frame_read_end(message, client->errorlevel, client->reason))
                client->end = client_end::call_ended;
            break;
        case frame_type::refused:
            if (frame_read_refused(message, client->reason)) client->end = client_end::refused;
            break;
        case frame_type::key:
        case frame_type::size:
            break;  // the view's own messages, never the door's
    }
}

// Everything the door has sent so far.
void client_receive() {
    char message[FRAME_MAX_SIZE];
    while (client->end == client_end::running) {
        ssize_t got = recv(client->fd, message, sizeof message, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            client->end = client_end::door_gone;
            return;
        }
        if (got < 0) return;
        client_take(std::string_view(message, size_t(got)));
    }
}

// The door answers a new view at once: a full frame, or why not.
bool client_first_message() {
    pollfd in = {client->fd, POLLIN, 0};
    if (poll(&in, 1, CLIENT_FIRST_FRAME_MS) <= 0) return false;
    client_receive();
    return true;
}

int client_wait_ms(client_clock::time_point hint_ends) {
    if (!client->keys.empty()) return -1;  // POLLOUT wakes us
    if (hint_ends == client_clock::time_point{}) return -1;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(hint_ends - client_clock::now());
    return int(std::max<long>(left.count(), 0));
}

void client_loop() {
    auto hint_ends = client_clock::now() + std::chrono::milliseconds(CLIENT_HINT_MS);
    enum { DOOR, KEYS, WAKE, COUNT };
    while (client->end == client_end::running) {
        view_refresh();
        client_tell_size();
        if (host_hangup_pending()) {
            client->end = client_end::detached;
            break;
        }
        if (view_input_fd() < 0) {
            client->end = client_end::terminal_gone;
            break;
        }
        pollfd fds[COUNT] = {
            {client->fd, short(POLLIN | (client->keys.empty() ? 0 : POLLOUT)), 0},
            {view_input_fd(), POLLIN, 0},
            {host_wake_fd(), POLLIN, 0},
        };
        int ready = poll(fds, COUNT, client_wait_ms(hint_ends));
        if (ready < 0 && errno != EINTR) break;
        if (fds[WAKE].revents != 0) host_wake_drain();
        if (fds[DOOR].revents != 0) client_receive();
        if (fds[KEYS].revents != 0) view_read_keys();
        client_send_keys();
        if (hint_ends != client_clock::time_point{} && client_clock::now() >= hint_ends) {
            view_set_hint("");
            hint_ends = {};
        }
    }
}

int client_report(const std::string& path) {
    switch (client->end) {
        case client_end::call_ended:
            std::printf("tavmer: the call has ended: %s (errorlevel %d)\n", client->reason.c_str(),
                        client->errorlevel);
            return 0;
        case client_end::refused:
            std::fprintf(stderr, "tavmer: %s\n", client->reason.c_str());
            return CLIENT_EXIT_REFUSED;
        case client_end::door_gone:
            std::fprintf(stderr, "tavmer: the door at %s has gone without saying how\n",
                         path.c_str());
            return CLIENT_EXIT_NO_VIEW;
        case client_end::terminal_gone:
            return CLIENT_EXIT_NO_VIEW;
        case client_end::detached:
        case client_end::running:
            break;
    }
    std::printf("tavmer: detached; the door goes on (tavmer --attach=%s to come back)\n",
                path.c_str());
    return 0;
}

}  // namespace

int attach_run(const std::string& where) {
    client = std::make_unique<Client>();
    std::string path = client_socket_path(where);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "tavmer: --attach needs a terminal to show the view on\n");
        return CLIENT_EXIT_NO_VIEW;
    }
    client->fd = client_connect(path);
    if (client->fd < 0 && errno == EACCES) return client_not_allowed(path);
    if (client->fd < 0) {
        std::fprintf(stderr, "tavmer: no door serves its view at %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return CLIENT_EXIT_NO_VIEW;
    }
    if (!client_door_is_ours(client->fd)) return client_not_a_door_of_yours(client->fd, path);
    if (!client_first_message()) {
        std::fprintf(stderr, "tavmer: the door at %s does not answer\n", path.c_str());
        return CLIENT_EXIT_NO_VIEW;
    }
    if (client->end != client_end::running) return client_report(path);

    host_signals_install();
    host_wake_init();
    if (!view_start()) {
        std::fprintf(stderr, "tavmer: %s\n", view_start_failure().c_str());
        return CLIENT_EXIT_NO_VIEW;
    }
    view_show(&client->screen);
    view_set_key_sink(client_on_key);
    view_set_hint(std::string(" tavmer: attached to ") + path + "; " + ATTACH_DETACH_NAME +
                  " detaches ");
    client_loop();
    view_stop();
    close(client->fd);
    return client_report(path);
}

}  // namespace pc::host
