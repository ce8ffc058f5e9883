// Speaks to a program's link socket as any local process could: connects to the socket named by
// its first argument, sends the second and a newline, and prints what comes back. Exits 0 when
// the program said it took the link.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        return 2;
    }
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    const std::string message = std::string(argv[2]) + '\n';
    // A program that drops the connection at once is a refusal, not a signal that ends the peer.
    if (send(descriptor, message.data(), message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size())) {
        return 1;
    }
    std::string answer;
    char buffer[16];
    ssize_t count = 0;
    while ((count = read(descriptor, buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<size_t>(count));
    }
    std::fputs(answer.c_str(), stdout);
    return answer == "ok\n" ? 0 : 1;
}
