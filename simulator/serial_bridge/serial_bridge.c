/*
 * The simulated controller's serial cable: a pseudo-terminal whose other end is a loopback TCP connection.
 * It is built for the machine that runs the tests, even when they are Windows programs.
 *
 *   serial_bridge --here NAME PORT   the terminal is the link NAME in the working directory
 *   serial_bridge --wine NAME PORT   it is the device NAME of $WINEPREFIX
 *
 * It connects once the link exists, and removes the link and ends when the connection does.
 */
#define _GNU_SOURCE

#include <arpa/inet.h>
#include <err.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int Open_Terminal(const char* name)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || unlockpt(master) != 0)
        err(1, "pseudo-terminal");

    /* The other side stays open here too, or the terminal would hang up whenever the library closes it. */
    const int port = open(ptsname(master), O_RDWR | O_NOCTTY);
    struct termios settings;
    if (tcgetattr(port, &settings) != 0)
        err(1, "%s", ptsname(master));
    cfmakeraw(&settings);
    tcsetattr(port, TCSANOW, &settings);

    unlink(name);
    if (symlink(ptsname(master), name) != 0)
        err(1, "%s", name);
    return master;
}

static int Connect(int port)
{
    const struct sockaddr_in address = {
        .sin_family = AF_INET, .sin_port = htons(port), .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(connection, (const struct sockaddr*)&address, sizeof address) != 0)
        err(1, "connect");
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &(int){1}, sizeof(int));
    return connection;
}

/* False when the source has ended. As on a real line, what nobody takes in time is lost. */
static bool Forward(int from, int to)
{
    enum { Patience_Ms = 1000 };
    char bytes[4096];
    const ssize_t count = read(from, bytes, sizeof bytes);
    struct pollfd room = {.fd = to, .events = POLLOUT};
    for (ssize_t done = 0, written = 1; done < count && written > 0 && poll(&room, 1, Patience_Ms) > 0; done += written)
        written = write(to, bytes + done, count - done);
    return count > 0;
}

int main(int argc, char** argv)
{
    if (argc != 4)
        errx(2, "usage: serial_bridge --here|--wine NAME PORT");
    const char* prefix = getenv("WINEPREFIX");
    if (strcmp(argv[1], "--wine") == 0 && (prefix == NULL || chdir(prefix) != 0 || chdir("dosdevices") != 0))
        errx(1, "no Wine prefix");

    closefrom(STDERR_FILENO + 1);
    signal(SIGPIPE, SIG_IGN);
    const int terminal = Open_Terminal(argv[2]);
    const int connection = Connect(atoi(argv[3]));
    if (daemon(true, false) != 0)
        err(1, "daemon");

    struct pollfd ends[] = {{.fd = terminal, .events = POLLIN}, {.fd = connection, .events = POLLIN}};
    while (poll(ends, 2, -1) > 0) {
        if (ends[0].revents != 0)
            Forward(terminal, connection);
        if (ends[1].revents != 0 && !Forward(connection, terminal))
            break;
    }
    return unlink(argv[2]);
}
