/* Preloaded into the program by the kill test. At the first write past the middle of a file whose name
 * starts with $ORV_STOP_AT_WRITE_TO, the process stops itself (SIGSTOP) before writing, so the test can
 * kill it there: halfway through the file, however fast or slow the machine is. Likewise, at the first
 * open for reading of a file named $ORV_STOP_AT_READ_OF, it stops before opening it: the file has been
 * written and renamed into place, and is about to be read back. With $ORV_STOP_AT_UPLOAD set, it stops at
 * its first texture upload: the file has been read back, and is about to be removed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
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

static int stopped_at_read;

static void stop_if_read_of(const char* path, int flags) {
    const char* name = getenv("ORV_STOP_AT_READ_OF");
    if (stopped_at_read || name == NULL || name[0] == '\0' || (flags & (O_CREAT | O_ACCMODE)) != O_RDONLY) return;
    const char* slash = strrchr(path, '/');
    if (strcmp(slash != NULL ? slash + 1 : path, name) != 0) return;
    stopped_at_read = 1;
    raise(SIGSTOP);
}

typedef int (*openat_fn)(int, const char*, int, ...);

static int forward_openat(const char* name, openat_fn* real, int folder, const char* path, int flags, mode_t mode) {
    if (*real == NULL) {
        void* symbol = dlsym(RTLD_NEXT, name);
        memcpy(real, &symbol, sizeof *real);
    }
    stop_if_read_of(path, flags);
    return (*real)(folder, path, flags, mode);
}

static mode_t mode_of(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
}

int openat(int folder, const char* path, int flags, ...) {
    static openat_fn real;
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return forward_openat("openat", &real, folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    static openat_fn real;
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return forward_openat("openat64", &real, folder, path, flags, mode);
}

typedef void (*tex_image_fn)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);

/* The program's texture upload (OpenGL's glTexImage2D), which comes after the read-back and before the
 * file is removed. */
void glTexImage2D(unsigned target, int level, int internal_format, int width, int height, int border, unsigned format,
                  unsigned type, const void* pixels) {
    static tex_image_fn real;
    static int stopped_at_upload;
    if (real == NULL) {
        void* symbol = dlsym(RTLD_NEXT, "glTexImage2D");
        memcpy(&real, &symbol, sizeof real);
    }
    const char* stop = getenv("ORV_STOP_AT_UPLOAD");
    if (!stopped_at_upload && stop != NULL && stop[0] != '\0') {
        stopped_at_upload = 1;
        raise(SIGSTOP);
    }
    real(target, level, internal_format, width, height, border, format, type, pixels);
}
