// Preloaded into a program under test: every host-name lookup waits as a name server that does
// not answer makes it wait, for KELVANE_TEST_LOOKUP_SECONDS (600 without it), and then fails.
#define _GNU_SOURCE
#include <netdb.h>
#include <stdlib.h>
#include <unistd.h>

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    (void)node;
    (void)service;
    (void)hints;
    const char* seconds = getenv("KELVANE_TEST_LOOKUP_SECONDS");
    unsigned left = seconds ? (unsigned)strtoul(seconds, NULL, 10) : 600u;
    while (left > 0)
        left = sleep(left);
    *result = NULL;
    return EAI_AGAIN;
}
