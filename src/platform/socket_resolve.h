#pragma once
// Host name to IPv4 address, shared by the POSIX and Windows sockets: a dotted address is
// used as is, anything else goes through getaddrinfo (IPv4 results only). 0 and the address
// in network byte order, or -1. On Windows, sockets must have been started first.
#include <cstdint>

int socket_resolve_ipv4(const char* host, uint32_t* address);
