#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Linux stand-ins for the socket details that differ from the BSD layer the
// runtime was shaped on. A BSD socket address carries a length byte before a
// one-byte family; Linux keeps a 16-bit family and no length, so the family and
// the port of an address in the system layout are read and written here only.
// Linux has no per-socket option that keeps SIGPIPE away; every send of the
// runtime's sockets goes through the functions below, which pass MSG_NOSIGNAL.

// Family of a socket address in the system layout (AF_INET, AF_INET6, ...).
int platformSocketAddressFamily(const void* address);

// Stores the family (and, where the layout has one, the length byte).
void platformSetSocketAddressFamily(void* address, int family, size_t length);

// Port of an IPv4 or IPv6 address in host order; 0 for other families.
unsigned platformSocketAddressPort(const void* address);

// Stores the port (host order) of an IPv4 or IPv6 address; false for other families.
bool platformSetSocketAddressPort(void* address, unsigned port);

// Size of the address of the family in the system layout, 0 for other families.
size_t platformSocketAddressLength(int family);

// Per-socket protection against SIGPIPE. Linux has no such option, and the
// sends below never raise the signal, so this succeeds for every valid descriptor.
bool platformSetNoSigPipe(int fd);

ssize_t platformSocketSend(int fd, const void* data, size_t length);
ssize_t platformSocketSendTo(int fd, const void* data, size_t length, const void* address, size_t addressLength);
