// A library preloaded into the launcher by the fault sweep (never linked into it): it counts the calls that
// change files below the watched folders, in one sequence shared by every process that loads it, and fails
// or kills at one chosen call.
//
// FAULT_SHIM_DIRS      watched folders, ':'-separated, absolute and resolved
// FAULT_SHIM_SKIP      folders inside them that are not watched (a browser runtime's own cache), the same way
// FAULT_SHIM_COUNTER   a file of at least 8 bytes whose first 8 hold the shared count (mapped, atomic)
// FAULT_SHIM_AT        the call that faults (1-based); 0 or unset counts only
// FAULT_SHIM_ACTION    "enospc", "eio", "kill", or "delay": that call and every later one sleeps first
// FAULT_SHIM_DELAY_MS  how long a delayed call sleeps
// FAULT_SHIM_LOG       where each counted call is appended: "<n> <pid> <kind> <path>[ FAULT]"
// FAULT_SHIM_PROGRAMS  ':'-separated executable names that count; other programs that inherit the
//                      preload (a symbolizer, a shell) pass every call through untouched

#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define SHIM_PATH_MAX 4096

enum Verdict { PASS, FAIL, KILL };

static pthread_once_t setupOnce = PTHREAD_ONCE_INIT;
static int active;
static const char* watched;
static const char* skipped;
static _Atomic int64_t* counter;
static int64_t faultAt;
static int faultErrno = ENOSPC;
static int killAtFault;
static int delayFromFault;
static long delayMs;
static int logFd = -1;
static __thread int busy;  // a call made by the shim itself, or by libc on behalf of a counted call

static int NameListed(const char* list, const char* name) {
    size_t length = strlen(name);
    for (const char* at = list; at && *at;) {
        const char* end = strchr(at, ':');
        size_t part = end ? (size_t)(end - at) : strlen(at);
        if (part == length && strncmp(at, name, length) == 0) return 1;
        at = end ? end + 1 : NULL;
    }
    return 0;
}

static void Setup(void) {
    const char* dirs = getenv("FAULT_SHIM_DIRS");
    const char* counterPath = getenv("FAULT_SHIM_COUNTER");
    if (!dirs || !*dirs || !counterPath) return;
    const char* programs = getenv("FAULT_SHIM_PROGRAMS");
    if (programs && *programs) {
        char exe[SHIM_PATH_MAX];
        ssize_t length = syscall(SYS_readlinkat, AT_FDCWD, "/proc/self/exe", exe, sizeof exe - 1);
        if (length <= 0) return;
        exe[length] = 0;
        const char* base = strrchr(exe, '/');
        if (!NameListed(programs, base ? base + 1 : exe)) return;
    }
    int fd = (int)syscall(SYS_openat, AT_FDCWD, counterPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* shared = mmap(NULL, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    syscall(SYS_close, fd);
    if (shared == MAP_FAILED) return;
    counter = (_Atomic int64_t*)shared;
    watched = dirs;
    skipped = getenv("FAULT_SHIM_SKIP");
    const char* at = getenv("FAULT_SHIM_AT");
    faultAt = at ? strtoll(at, NULL, 10) : 0;
    const char* action = getenv("FAULT_SHIM_ACTION");
    if (action && strcmp(action, "eio") == 0) faultErrno = EIO;
    killAtFault = action && strcmp(action, "kill") == 0;
    delayFromFault = action && strcmp(action, "delay") == 0;
    const char* delay = getenv("FAULT_SHIM_DELAY_MS");
    delayMs = delay ? strtol(delay, NULL, 10) : 0;
    const char* logPath = getenv("FAULT_SHIM_LOG");
    if (logPath) logFd = (int)syscall(SYS_openat, AT_FDCWD, logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    active = 1;
}

// Drops the "." steps and doubled separators of a path in place ("./update" is the launcher's own spelling).
static void Tidy(char* path) {
    char* out = path;
    for (const char* in = path; *in;) {
        if (in[0] == '/' && (in[1] == '/' || (in[1] == '.' && (in[2] == '/' || in[2] == 0)))) {
            in += in[1] == '/' ? 1 : 2;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
}

// The absolute path of a name as the call sees it: relative names are taken from dirfd or the current folder.
static int Absolute(int dirfd, const char* name, char* out) {
    if (!name) return 0;
    if (name[0] == '/') {
        if (strlen(name) >= SHIM_PATH_MAX) return 0;
        strcpy(out, name);
        return 1;
    }
    char base[SHIM_PATH_MAX];
    ssize_t length;
    if (dirfd == AT_FDCWD) {
        if (syscall(SYS_getcwd, base, sizeof base) <= 0) return 0;
        length = (ssize_t)strlen(base);
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        length = syscall(SYS_readlinkat, AT_FDCWD, link, base, sizeof base - 1);
        if (length <= 0) return 0;
        base[length] = 0;
    }
    size_t baseLength = strlen(base);
    size_t nameLength = strlen(name);
    if (baseLength + 1 + nameLength >= SHIM_PATH_MAX) return 0;
    memcpy(out, base, baseLength);
    out[baseLength] = '/';
    memcpy(out + baseLength + 1, name, nameLength + 1);
    return 1;
}

static int FdPath(int fd, char* out) {
    if (fd < 0) return 0;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = syscall(SYS_readlinkat, AT_FDCWD, link, out, SHIM_PATH_MAX - 1);
    if (length <= 0) return 0;
    out[length] = 0;
    return 1;
}

static int Below(const char* list, const char* path) {
    for (const char* at = list; at && *at;) {
        const char* end = strchr(at, ':');
        size_t part = end ? (size_t)(end - at) : strlen(at);
        if (part > 0 && strncmp(path, at, part) == 0 && (path[part] == '/' || path[part] == 0)) return 1;
        at = end ? end + 1 : NULL;
    }
    return 0;
}

static int Watched(const char* path) { return Below(watched, path) && !Below(skipped, path); }

static enum Verdict Count(const char* kind, const char* path) {
    int64_t n = atomic_fetch_add(counter, 1) + 1;
    int fault = faultAt > 0 && (delayFromFault ? n >= faultAt : n == faultAt);
    if (logFd >= 0) {
        char line[SHIM_PATH_MAX + 96];
        int length = snprintf(line, sizeof line, "%lld %d %s %s%s\n", (long long)n, (int)getpid(), kind, path,
                              fault ? (killAtFault ? " KILL" : delayFromFault ? " DELAY" : " FAULT") : "");
        if (length > 0) syscall(SYS_write, logFd, line, (size_t)(length < (int)sizeof line ? length : (int)sizeof line));
    }
    if (!fault) return PASS;
    if (delayFromFault) {
        // A disk that answers late, or not at all: the call itself then goes through.
        struct timespec pause = {delayMs / 1000, (delayMs % 1000) * 1000000L};
        while (syscall(SYS_nanosleep, &pause, &pause) != 0 && errno == EINTR) {
        }
        return PASS;
    }
    return killAtFault ? KILL : FAIL;
}

static enum Verdict Judge(const char* kind, int dirfd, const char* name, int fd) {
    if (busy) return PASS;
    pthread_once(&setupOnce, Setup);
    if (!active) return PASS;
    char path[SHIM_PATH_MAX];
    int known = name ? Absolute(dirfd, name, path) : FdPath(fd, path);
    if (!known) return PASS;
    Tidy(path);
    if (!Watched(path)) return PASS;
    enum Verdict verdict = Count(kind, path);
    if (verdict == KILL) syscall(SYS_kill, getpid(), SIGKILL);
    return verdict;
}

static enum Verdict JudgeTwo(const char* kind, int fromDir, const char* from, int toDir, const char* to) {
    if (busy) return PASS;
    pthread_once(&setupOnce, Setup);
    if (!active) return PASS;
    char source[SHIM_PATH_MAX];
    char target[SHIM_PATH_MAX];
    int sourceWatched = Absolute(fromDir, from, source) && (Tidy(source), Watched(source));
    int targetWatched = Absolute(toDir, to, target) && (Tidy(target), Watched(target));
    if (!sourceWatched && !targetWatched) return PASS;
    enum Verdict verdict = Count(kind, targetWatched ? target : source);
    if (verdict == KILL) syscall(SYS_kill, getpid(), SIGKILL);
    return verdict;
}

static int Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
static int ModeWrites(const char* mode) { return mode && strpbrk(mode, "wa+") != NULL; }

#define NEXT(name) static __typeof__(name)* next_##name; if (!next_##name) next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)
#define FAILED(value) do { errno = faultErrno; return value; } while (0)

// Runs the next definition with the shim out of the way, so libc's own calls inside it are not counted twice.
#define CALL(result, expression) do { busy++; result = expression; busy--; } while (0)

static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

#define DEFINE_OPEN(name)                                                                   \
    int name(const char* path, int flags, ...) {                                            \
        va_list args;                                                                       \
        va_start(args, flags);                                                              \
        mode_t mode = ModeOf(flags, args);                                                  \
        va_end(args);                                                                       \
        NEXT(name);                                                                         \
        if (Writes(flags) && Judge("open", AT_FDCWD, path, -1) == FAIL) FAILED(-1);         \
        int fd;                                                                             \
        CALL(fd, next_##name(path, flags, mode));                                           \
        return fd;                                                                          \
    }
DEFINE_OPEN(open)
DEFINE_OPEN(open64)

#define DEFINE_OPENAT(name)                                                                 \
    int name(int dirfd, const char* path, int flags, ...) {                                 \
        va_list args;                                                                       \
        va_start(args, flags);                                                              \
        mode_t mode = ModeOf(flags, args);                                                  \
        va_end(args);                                                                       \
        NEXT(name);                                                                         \
        if (Writes(flags) && Judge("open", dirfd, path, -1) == FAIL) FAILED(-1);            \
        int fd;                                                                             \
        CALL(fd, next_##name(dirfd, path, flags, mode));                                    \
        return fd;                                                                          \
    }
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

int creat(const char* path, mode_t mode) {
    NEXT(creat);
    if (Judge("open", AT_FDCWD, path, -1) == FAIL) FAILED(-1);
    int fd;
    CALL(fd, next_creat(path, mode));
    return fd;
}

#define DEFINE_FOPEN(name)                                                                  \
    FILE* name(const char* path, const char* mode) {                                        \
        NEXT(name);                                                                         \
        if (ModeWrites(mode) && Judge("open", AT_FDCWD, path, -1) == FAIL) FAILED(NULL);    \
        FILE* file;                                                                         \
        CALL(file, next_##name(path, mode));                                                \
        return file;                                                                        \
    }
DEFINE_FOPEN(fopen)
DEFINE_FOPEN(fopen64)

#define DEFINE_FD_CALL(type, name, kind, params, args)                                     \
    type name params {                                                                      \
        NEXT(name);                                                                         \
        if (Judge(kind, AT_FDCWD, NULL, fd) == FAIL) FAILED(-1);                            \
        type result;                                                                        \
        CALL(result, next_##name args);                                                     \
        return result;                                                                      \
    }
DEFINE_FD_CALL(ssize_t, write, "write", (int fd, const void* data, size_t size), (fd, data, size))
DEFINE_FD_CALL(ssize_t, pwrite, "write", (int fd, const void* data, size_t size, off_t at), (fd, data, size, at))
DEFINE_FD_CALL(ssize_t, pwrite64, "write", (int fd, const void* data, size_t size, off64_t at), (fd, data, size, at))
DEFINE_FD_CALL(ssize_t, writev, "write", (int fd, const struct iovec* parts, int count), (fd, parts, count))
DEFINE_FD_CALL(ssize_t, pwritev, "write", (int fd, const struct iovec* parts, int count, off_t at),
               (fd, parts, count, at))
DEFINE_FD_CALL(int, fsync, "fsync", (int fd), (fd))
DEFINE_FD_CALL(int, fdatasync, "fsync", (int fd), (fd))
DEFINE_FD_CALL(int, ftruncate, "truncate", (int fd, off_t size), (fd, size))
DEFINE_FD_CALL(int, ftruncate64, "truncate", (int fd, off64_t size), (fd, size))

ssize_t copy_file_range(int in, off64_t* inAt, int fd, off64_t* outAt, size_t size, unsigned int flags) {
    NEXT(copy_file_range);
    if (Judge("copy", AT_FDCWD, NULL, fd) == FAIL) FAILED(-1);
    ssize_t result;
    CALL(result, next_copy_file_range(in, inAt, fd, outAt, size, flags));
    return result;
}

#define DEFINE_SENDFILE(name, offset)                                                       \
    ssize_t name(int fd, int in, offset* at, size_t size) {                                 \
        NEXT(name);                                                                         \
        if (Judge("copy", AT_FDCWD, NULL, fd) == FAIL) FAILED(-1);                          \
        ssize_t result;                                                                     \
        CALL(result, next_##name(fd, in, at, size));                                        \
        return result;                                                                      \
    }
DEFINE_SENDFILE(sendfile, off_t)
DEFINE_SENDFILE(sendfile64, off64_t)

#define DEFINE_PATH_CALL(name, kind, params, path, args)                                    \
    int name params {                                                                       \
        NEXT(name);                                                                         \
        if (Judge(kind, AT_FDCWD, path, -1) == FAIL) FAILED(-1);                            \
        int result;                                                                         \
        CALL(result, next_##name args);                                                     \
        return result;                                                                      \
    }
DEFINE_PATH_CALL(unlink, "unlink", (const char* path), path, (path))
DEFINE_PATH_CALL(rmdir, "unlink", (const char* path), path, (path))
DEFINE_PATH_CALL(remove, "unlink", (const char* path), path, (path))
DEFINE_PATH_CALL(mkdir, "mkdir", (const char* path, mode_t mode), path, (path, mode))
DEFINE_PATH_CALL(truncate, "truncate", (const char* path, off_t size), path, (path, size))
DEFINE_PATH_CALL(truncate64, "truncate", (const char* path, off64_t size), path, (path, size))

int unlinkat(int dirfd, const char* path, int flags) {
    NEXT(unlinkat);
    if (Judge("unlink", dirfd, path, -1) == FAIL) FAILED(-1);
    int result;
    CALL(result, next_unlinkat(dirfd, path, flags));
    return result;
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    NEXT(mkdirat);
    if (Judge("mkdir", dirfd, path, -1) == FAIL) FAILED(-1);
    int result;
    CALL(result, next_mkdirat(dirfd, path, mode));
    return result;
}

int rename(const char* from, const char* to) {
    NEXT(rename);
    if (JudgeTwo("rename", AT_FDCWD, from, AT_FDCWD, to) == FAIL) FAILED(-1);
    int result;
    CALL(result, next_rename(from, to));
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    NEXT(renameat);
    if (JudgeTwo("rename", fromDir, from, toDir, to) == FAIL) FAILED(-1);
    int result;
    CALL(result, next_renameat(fromDir, from, toDir, to));
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    NEXT(renameat2);
    if (JudgeTwo("rename", fromDir, from, toDir, to) == FAIL) FAILED(-1);
    int result;
    CALL(result, next_renameat2(fromDir, from, toDir, to, flags));
    return result;
}
