/* Preloaded into the program by the kill test. At the first write past the middle of a file whose name
 * starts with $ORV_STOP_AT_WRITE_TO, the process stops itself (SIGSTOP) before writing, so the test can
 * kill it there: halfway through the file, however fast or slow the machine is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int stopped_once;

static void stop_if_halfway(int fd, off_t offset) {
    const char* prefix = getenv("ORV_STOP_AT_WRITE_TO");
    if (stopped_once || prefix == NULL || prefix[0] == '\0') return;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = '\0';
    const char* slash = strrchr(target, '/');
    const char* name = slash != NULL ? slash + 1 : target;
    if (strncmp(name, prefix, strlen(prefix)) != 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || offset < st.st_size / 2) return;
    stopped_once = 1;
    raise(SIGSTOP);
}

typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

/* Stops where asked, then passes the write on to the next library's `name`. */
static ssize_t forward(const char* name, pwrite_fn* real, int fd, const void* buffer, size_t size, off_t offset) {
    if (*real == NULL) {
        void* symbol = dlsym(RTLD_NEXT, name);
        memcpy(real, &symbol, sizeof *real);
    }
    stop_if_halfway(fd, offset);
    return (*real)(fd, buffer, size, offset);
}

/* The program writes its files with pwrite; built with 64-bit file offsets (_FILE_OFFSET_BITS=64) the
 * same call reaches the C library as pwrite64. */
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    static pwrite_fn real;
    return forward("pwrite", &real, fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
    static pwrite_fn real;
    return forward("pwrite64", &real, fd, buffer, size, offset);
}
