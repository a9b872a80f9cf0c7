/* Preloaded into a program by the killed-save test. When the program is about to rename a file whose name
 * starts with $ORV_STOP_BEFORE_RENAME_OF, the process stops itself (SIGSTOP) first, so the test can kill it
 * there: its temporary file written, not yet in place. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void stop_if_asked(const char* from) {
    static int stopped_once;
    const char* prefix = getenv("ORV_STOP_BEFORE_RENAME_OF");
    if (stopped_once || prefix == NULL || prefix[0] == '\0' || from == NULL) return;
    const char* slash = strrchr(from, '/');
    const char* name = slash != NULL ? slash + 1 : from;
    if (strncmp(name, prefix, strlen(prefix)) != 0) return;
    stopped_once = 1;
    raise(SIGSTOP);
}

/* Points *real at the next library's `name`, once. */
static void find_next(const char* name, void* real, size_t size) {
    void* symbol = dlsym(RTLD_NEXT, name);
    memcpy(real, &symbol, size);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (real == NULL) find_next("rename", &real, sizeof real);
    stop_if_asked(from);
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (real == NULL) find_next("renameat", &real, sizeof real);
    stop_if_asked(from);
    return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (real == NULL) find_next("renameat2", &real, sizeof real);
    stop_if_asked(from);
    return real(from_dir, from, to_dir, to, flags);
}
