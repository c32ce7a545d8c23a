// Preloaded into the door by the attach socket's test: the moment bind()
// has made the socket `tavmer.sock`, it is swapped for a symbolic link to
// the file named by TAVMER_TEST_SWAP_TARGET, as another user who can write
// the drop directory could do. Whatever the door does to the socket by its
// path from then on, it does to that file.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int bind(int fd, const sockaddr* address, socklen_t size) {
    using bind_function = int (*)(int, const sockaddr*, socklen_t);
    static bind_function real = reinterpret_cast<bind_function>(dlsym(RTLD_NEXT, "bind"));
    int bound = real(fd, address, size);
    const char* target = std::getenv("TAVMER_TEST_SWAP_TARGET");
    if (bound != 0 || target == nullptr || address->sa_family != AF_UNIX) return bound;
    const char* path = reinterpret_cast<const sockaddr_un*>(address)->sun_path;
    const char* name = std::strrchr(path, '/');
    if (name == nullptr || std::strcmp(name, "/tavmer.sock") != 0) return bound;
    if (unlink(path) == 0 && symlink(target, path) == 0) {
        static const char said[] = "bind_swap: the socket is a link now\n";
        ssize_t written = write(STDERR_FILENO, said, sizeof said - 1);
        (void)written;
    }
    return bound;
}
