/* Other code in the same process that serves a socket with the C library's accept(2). */
#ifndef DORVANE_LOOPBACK_SERVER_H
#define DORVANE_LOOPBACK_SERVER_H

/* Outcomes of serve_one_loopback_connection: 0 or the step that went wrong. */
enum loopback_result {
    LOOPBACK_OK = 0,
    LOOPBACK_NO_SOCKET,
    LOOPBACK_NO_LISTEN,
    LOOPBACK_NO_PORT,
    LOOPBACK_NO_CONNECT,
    LOOPBACK_NO_ACCEPT,
    LOOPBACK_NO_SEND,
    LOOPBACK_WRONG_BYTE
};

/* Listens on 127.0.0.1 (any free port), connects to itself, takes the connection with
 * accept(2) and passes one byte through it. Returns a loopback_result. */
__attribute__((visibility("default"))) int serve_one_loopback_connection(void);

#endif
