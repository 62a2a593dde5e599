/* Linked against the C library only, so its accept is the socket call, bound through the
 * C library's symbol version whatever else the process has loaded. */
#define _POSIX_C_SOURCE 200809L

#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/* A listening socket on 127.0.0.1 with a port the kernel picks, written to ADDRESS. */
static int listen_on_loopback(struct sockaddr_in* address, int* listener) {
    *listener = socket(AF_INET, SOCK_STREAM, 0);
    if (*listener < 0) return LOOPBACK_NO_SOCKET;
    struct sockaddr_in wanted = {0};
    wanted.sin_family = AF_INET;
    wanted.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    wanted.sin_port = 0;
    if (bind(*listener, (const struct sockaddr*)&wanted, sizeof wanted) != 0 ||
        listen(*listener, 1) != 0) {
        return LOOPBACK_NO_LISTEN;
    }
    socklen_t length = sizeof *address;
    if (getsockname(*listener, (struct sockaddr*)address, &length) != 0) {
        return LOOPBACK_NO_PORT;
    }
    return LOOPBACK_OK;
}

/* Sends one byte from CLIENT and reads it back on the accepted SERVED end. */
static int pass_one_byte(int client, int served) {
    const char sent = 'd';
    if (send(client, &sent, 1, 0) != 1) return LOOPBACK_NO_SEND;
    char received = 0;
    if (recv(served, &received, 1, 0) != 1 || received != sent) return LOOPBACK_WRONG_BYTE;
    return LOOPBACK_OK;
}

static void close_if_open(int fd) {
    if (fd >= 0) close(fd);
}

int serve_one_loopback_connection(void) {
    int listener = -1;
    int client = -1;
    int served = -1;
    struct sockaddr_in address = {0};
    int result = listen_on_loopback(&address, &listener);
    if (result == LOOPBACK_OK) {
        client = socket(AF_INET, SOCK_STREAM, 0);
        /* A loopback connect completes into the listen backlog before accept runs. */
        if (client < 0 || connect(client, (const struct sockaddr*)&address, sizeof address) != 0) {
            result = LOOPBACK_NO_CONNECT;
        }
    }
    if (result == LOOPBACK_OK) {
        served = accept(listener, NULL, NULL);
        if (served < 0) result = LOOPBACK_NO_ACCEPT;
    }
    if (result == LOOPBACK_OK) result = pass_one_byte(client, served);
    close_if_open(served);
    close_if_open(client);
    close_if_open(listener);
    return result;
}
