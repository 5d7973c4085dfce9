// A library preloaded into the launcher by the fault sweep (never linked into it): it counts the calls that
// change files below the watched folders, in one record shared by every process that loads it, and fails,
// kills or cuts the power at one chosen call.
//
// A call is named by what it meets: its kind, its path (a temporary's ".tmp.<pid>.<n>" as ".tmp.#") and which
// call of that kind on that path it is. Threads that write other files meanwhile do not move the name.
//
// FAULT_SHIM_DIRS      watched folders, ':'-separated, absolute and resolved
// FAULT_SHIM_SKIP      folders inside them that are not watched (a browser runtime's own cache), the same way
// FAULT_SHIM_COUNTER   the shared record (mapped; grown to its size here): the first 8 bytes hold the count
// FAULT_SHIM_AT        the call that faults by its number in the whole sequence (1-based); 0 or unset: none
// FAULT_SHIM_POINT_KIND, FAULT_SHIM_POINT_NTH, FAULT_SHIM_POINT_PATH   the call that faults by its name
// FAULT_SHIM_ACTION    "enospc", "eio", "kill", "power" (the process dies and what was not flushed is lost),
//                      "lostbytes" (the same, but every name made, moved or removed stays, as a disk may write
//                      its folders before the files' bytes), or "delay": that call and every later one sleeps first
// FAULT_SHIM_PERSIST   "1": from the faulting call on, every call of its kind fails the same way
// FAULT_SHIM_DELAY_MS  how long a delayed call sleeps
// FAULT_SHIM_JOURNAL   a folder where the shim keeps what a power cut takes back: each file's bytes as of its
//                      last flush and each name made, moved or removed since its folder's last flush; a cut
//                      writes there "lost.txt", a line "bytes <path>" or "name <path>" for each path whose
//                      bytes or name it took back
// FAULT_SHIM_LOG       where each counted call is appended: "<n> <pid> <kind> <path> <nth>[ FAULT]"
// FAULT_SHIM_PROGRAMS  ':'-separated executable names that count; other programs that inherit the
//                      preload (a symbolizer, a shell) pass every call through untouched
//
// fault_shim_cut_power() takes back what the journal holds; a test calls it after a run whose flush failed.

#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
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
#define SITE_SLOTS 8192
#define INODE_SLOTS 4096
#define PROCESS_SLOTS 64

enum Verdict { PASS, FAIL, KILL, POWER };

struct Slot {
    _Atomic uint64_t key;
    _Atomic int64_t value;
};

// The record every process of a run shares.
struct Shared {
    _Atomic int64_t count;
    _Atomic int32_t tripped;  // the point has been met
    _Atomic int32_t cut;      // the power is going: no watched call starts any more
    _Atomic int32_t cutter;   // the process that takes back what was not durable
    _Atomic int32_t inFlight;
    _Atomic int32_t journalSequence;
    _Atomic int32_t processes[PROCESS_SLOTS];
    _Atomic int64_t processStarts[PROCESS_SLOTS];  // so that a process id taken over by another is never killed
    struct Slot sites[SITE_SLOTS];    // calls per kind and path
    struct Slot inodes[INODE_SLOTS];  // 1 while a file has bytes its last flush did not cover
};

static pthread_once_t setupOnce = PTHREAD_ONCE_INIT;
static int active;
static const char* watched;
static const char* skipped;
static struct Shared* shared;
static int64_t faultAt;
static const char* pointKind;
static int64_t pointNth;
static const char* pointPath;
static int faultErrno = ENOSPC;
static int killAtFault;
static int powerAtFault;
static int namesKeptAtFault;
static int delayFromFault;
static int persist;
static long delayMs;
static int logFd = -1;
static const char* journal;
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

static int ProgramCounts(void) {
    const char* programs = getenv("FAULT_SHIM_PROGRAMS");
    if (!programs || !*programs) return 1;
    char exe[SHIM_PATH_MAX];
    ssize_t length = syscall(SYS_readlinkat, AT_FDCWD, "/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return 0;
    exe[length] = 0;
    const char* base = strrchr(exe, '/');
    return NameListed(programs, base ? base + 1 : exe);
}

static struct Shared* MapShared(void) {
    const char* counterPath = getenv("FAULT_SHIM_COUNTER");
    if (!counterPath) return NULL;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, counterPath, O_RDWR | O_CLOEXEC);
    if (fd < 0) return NULL;
    struct stat info;
    if (syscall(SYS_fstat, fd, &info) != 0 || (info.st_size < (off_t)sizeof(struct Shared) &&
                                               syscall(SYS_ftruncate, fd, (off_t)sizeof(struct Shared)) != 0)) {
        syscall(SYS_close, fd);
        return NULL;
    }
    void* map = mmap(NULL, sizeof(struct Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    syscall(SYS_close, fd);
    return map == MAP_FAILED ? NULL : (struct Shared*)map;
}

static void ReadAction(void) {
    const char* action = getenv("FAULT_SHIM_ACTION");
    if (!action) return;
    if (strcmp(action, "eio") == 0) faultErrno = EIO;
    killAtFault = strcmp(action, "kill") == 0;
    namesKeptAtFault = strcmp(action, "lostbytes") == 0;
    powerAtFault = strcmp(action, "power") == 0 || namesKeptAtFault;
    delayFromFault = strcmp(action, "delay") == 0;
    const char* again = getenv("FAULT_SHIM_PERSIST");
    persist = again && strcmp(again, "1") == 0;
}

// A process's start time in clock ticks since boot (the 22nd field of its stat), 0 when it is gone.
static int64_t StartOf(int32_t pid) {
    char path[64];
    char text[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t got = syscall(SYS_read, fd, text, sizeof text - 1);
    syscall(SYS_close, fd);
    if (got <= 0) return 0;
    text[got] = 0;
    const char* field = strrchr(text, ')');
    for (int i = 2; field && i < 22; ++i) field = strchr(field + 1, ' ');
    return field ? strtoll(field + 1, NULL, 10) : 0;
}

static void Register(void) {
    int32_t pid = (int32_t)getpid();
    for (int i = 0; i < PROCESS_SLOTS; ++i) {
        int32_t empty = 0;
        if (atomic_compare_exchange_strong(&shared->processes[i], &empty, pid)) {
            atomic_store(&shared->processStarts[i], StartOf(pid));
            return;
        }
    }
}

static void Setup(void) {
    const char* dirs = getenv("FAULT_SHIM_DIRS");
    if (!dirs || !*dirs || !ProgramCounts()) return;
    shared = MapShared();
    if (!shared) return;
    watched = dirs;
    skipped = getenv("FAULT_SHIM_SKIP");
    const char* at = getenv("FAULT_SHIM_AT");
    faultAt = at ? strtoll(at, NULL, 10) : 0;
    pointKind = getenv("FAULT_SHIM_POINT_KIND");
    const char* nth = getenv("FAULT_SHIM_POINT_NTH");
    pointNth = nth ? strtoll(nth, NULL, 10) : 0;
    pointPath = getenv("FAULT_SHIM_POINT_PATH");
    ReadAction();
    const char* delay = getenv("FAULT_SHIM_DELAY_MS");
    delayMs = delay ? strtol(delay, NULL, 10) : 0;
    const char* logPath = getenv("FAULT_SHIM_LOG");
    if (logPath) logFd = (int)syscall(SYS_openat, AT_FDCWD, logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    journal = getenv("FAULT_SHIM_JOURNAL");
    if (journal && !*journal) journal = NULL;
    Register();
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

// A path as a site: a temporary's writer and sequence number (".tmp.<pid>.<n>") become ".tmp.#".
static void AsSite(char* path) {
    char* out = path;
    for (const char* in = path; *in;) {
        if (strncmp(in, ".tmp.", 5) == 0 && in[5] >= '0' && in[5] <= '9') {
            const char* end = in + 5;
            while ((*end >= '0' && *end <= '9') || *end == '.') ++end;
            if (*end == 0 || *end == '/') {
                memcpy(out, ".tmp.#", 6);
                out += 6;
                in = end;
                continue;
            }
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

static uint64_t Hash(const char* kind, const char* path) {
    uint64_t hash = 1469598103934665603ull;
    for (const char* text = kind; *text; ++text) hash = (hash ^ (unsigned char)*text) * 1099511628211ull;
    hash = (hash ^ 0xffu) * 1099511628211ull;
    for (const char* text = path; *text; ++text) hash = (hash ^ (unsigned char)*text) * 1099511628211ull;
    return hash ? hash : 1;
}

// The slot of a key in one of the shared tables (open addressing; a full table shares its last slot).
static struct Slot* SlotOf(struct Slot* table, size_t size, uint64_t key) {
    for (size_t probe = 0; probe < size; ++probe) {
        struct Slot* slot = &table[(key + probe) & (size - 1)];
        uint64_t seen = atomic_load(&slot->key);
        if (seen == key) return slot;
        if (seen == 0 && atomic_compare_exchange_strong(&slot->key, &seen, key)) return slot;
        if (seen == key) return slot;
    }
    return &table[size - 1];
}

static int Matches(const char* kind, int64_t nth, const char* path) {
    if (pointKind) return strcmp(kind, pointKind) == 0 && nth == pointNth && pointPath && strcmp(path, pointPath) == 0;
    return 0;
}

static int Faults(const char* kind, int64_t n, int64_t nth, const char* path) {
    if (persist && atomic_load(&shared->tripped)) return strcmp(kind, pointKind ? pointKind : "") == 0;
    int fault = pointKind ? Matches(kind, nth, path)
                          : faultAt > 0 && (delayFromFault ? n >= faultAt : n == faultAt);
    if (fault) atomic_store(&shared->tripped, 1);
    return fault || (delayFromFault && pointKind && atomic_load(&shared->tripped));
}

static const char* Mark(void) {
    return killAtFault ? " KILL" : powerAtFault ? " POWER" : delayFromFault ? " DELAY" : " FAULT";
}

static enum Verdict Count(const char* kind, const char* path) {
    int64_t n = atomic_fetch_add(&shared->count, 1) + 1;
    int64_t nth = atomic_fetch_add(&SlotOf(shared->sites, SITE_SLOTS, Hash(kind, path))->value, 1) + 1;
    int fault = Faults(kind, n, nth, path);
    if (logFd >= 0) {
        char line[SHIM_PATH_MAX + 96];
        int length = snprintf(line, sizeof line, "%lld %d %s %s %lld%s\n", (long long)n, (int)getpid(), kind, path,
                              (long long)nth, fault ? Mark() : "");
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
    return killAtFault ? KILL : powerAtFault ? POWER : FAIL;
}

// ---- The journal a power cut reads: one line per change, "<letter>\t<field>[\t<field>...]".

static void Journal(const char* format, ...) {
    if (!journal) return;
    char path[SHIM_PATH_MAX];
    snprintf(path, sizeof path, "%s/journal.txt", journal);
    char line[3 * SHIM_PATH_MAX];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length <= 0 || length >= (int)sizeof line) return;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    syscall(SYS_write, fd, line, (size_t)length);
    syscall(SYS_close, fd);
}

static int NextSequence(void) { return atomic_fetch_add(&shared->journalSequence, 1) + 1; }

static uint64_t InodeKey(const struct stat* info) {
    return ((uint64_t)info->st_dev << 40) ^ (uint64_t)info->st_ino ^ 0x5bd1e995ull;
}

static int CopyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = syscall(SYS_read, from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = syscall(SYS_write, to, buffer + done, (size_t)(got - done));
            if (put <= 0) return 0;
            done += put;
        }
    }
}

// Before the first change of a file's bytes since its last flush: what the flush made durable. A file this
// run created holds nothing durable ("-").
static void KeepBytes(int fd, const char* path, int created) {
    if (!journal) return;
    struct stat info;
    if ((fd >= 0 ? syscall(SYS_fstat, fd, &info) : syscall(SYS_newfstatat, AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW)) != 0 ||
        !S_ISREG(info.st_mode)) {
        return;
    }
    struct Slot* slot = SlotOf(shared->inodes, INODE_SLOTS, InodeKey(&info));
    int64_t clean = 0;
    if (!atomic_compare_exchange_strong(&slot->value, &clean, 1)) return;
    if (created) {
        Journal("D\t%llu\t%llu\t-\n", (unsigned long long)info.st_dev, (unsigned long long)info.st_ino);
        return;
    }
    char copy[SHIM_PATH_MAX];
    snprintf(copy, sizeof copy, "%s/bytes.%d", journal, NextSequence());
    char source[SHIM_PATH_MAX];
    if (fd >= 0) snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    else snprintf(source, sizeof source, "%s", path);
    int in = (int)syscall(SYS_openat, AT_FDCWD, source, O_RDONLY | O_CLOEXEC);
    int out = (int)syscall(SYS_openat, AT_FDCWD, copy, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in >= 0 && out >= 0 && CopyBytes(in, out)) {
        Journal("D\t%llu\t%llu\t%s\n", (unsigned long long)info.st_dev, (unsigned long long)info.st_ino, copy);
    }
    if (in >= 0) syscall(SYS_close, in);
    if (out >= 0) syscall(SYS_close, out);
}

static void Flushed(int fd, const char* path) {
    if (!journal) return;
    struct stat info;
    if (syscall(SYS_fstat, fd, &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        Journal("S\t%s\n", path);
        return;
    }
    atomic_store(&SlotOf(shared->inodes, INODE_SLOTS, InodeKey(&info))->value, 0);
    Journal("F\t%llu\t%llu\n", (unsigned long long)info.st_dev, (unsigned long long)info.st_ino);
}

// A second name for a file about to lose its name, so that a power cut can give it back; "-" when the name
// holds no file, "+" when it holds a folder.
static void KeepName(const char* path, char* kept, size_t size) {
    struct stat info;
    snprintf(kept, size, "-");
    if (!journal || syscall(SYS_newfstatat, AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        snprintf(kept, size, "+");
        return;
    }
    char name[SHIM_PATH_MAX];
    snprintf(name, sizeof name, "%s/name.%d", journal, NextSequence());
    if (syscall(SYS_linkat, AT_FDCWD, path, AT_FDCWD, name, 0) == 0) snprintf(kept, size, "%s", name);
}

static void DropKept(const char* kept) {
    if (kept[0] == '/') syscall(SYS_unlinkat, AT_FDCWD, kept, 0);
}

static int Exists(const char* path) {
    struct stat info;
    return syscall(SYS_newfstatat, AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- The power cut: what the journal says was not durable is taken back.

// A path whose bytes ("bytes") or name ("name") the cut took back, for the test to read.
static void Lost(const char* what, const char* path) {
    char list[SHIM_PATH_MAX];
    snprintf(list, sizeof list, "%s/lost.txt", journal);
    int fd = (int)syscall(SYS_openat, AT_FDCWD, list, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    syscall(SYS_write, fd, what, strlen(what));
    syscall(SYS_write, fd, " ", (size_t)1);
    syscall(SYS_write, fd, path, strlen(path));
    syscall(SYS_write, fd, "\n", (size_t)1);
    syscall(SYS_close, fd);
}

struct Entry {
    char letter;
    char* fields[3];
};

static int ReadJournal(char** text, struct Entry** entries, size_t* count) {
    char path[SHIM_PATH_MAX];
    snprintf(path, sizeof path, "%s/journal.txt", journal);
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat info;
    if (syscall(SYS_fstat, fd, &info) != 0) return 0;
    *text = malloc((size_t)info.st_size + 1);
    ssize_t got = *text ? syscall(SYS_pread64, fd, *text, (size_t)info.st_size, (off_t)0) : -1;
    syscall(SYS_close, fd);
    if (got < 0) return 0;
    (*text)[got] = 0;
    size_t lines = 0;
    for (char* at = *text; *at; ++at) lines += *at == '\n';
    *entries = calloc(lines + 1, sizeof(struct Entry));
    if (!*entries) return 0;
    for (char* line = strtok(*text, "\n"); line; line = strtok(NULL, "\n")) {
        struct Entry* entry = &(*entries)[(*count)++];
        entry->letter = line[0];
        char* rest = strchr(line, '\t');
        for (int field = 0; field < 3 && rest; ++field) {
            *rest++ = 0;
            entry->fields[field] = rest;
            rest = strchr(rest, '\t');
        }
    }
    return 1;
}

static void FolderOf(const char* path, char* folder) {
    snprintf(folder, SHIM_PATH_MAX, "%s", path);
    char* slash = strrchr(folder, '/');
    if (slash && slash != folder) *slash = 0;
}

// Whether a folder was flushed after entry `at`.
static int FlushedAfter(const struct Entry* entries, size_t count, size_t at, const char* path) {
    char folder[SHIM_PATH_MAX];
    FolderOf(path, folder);
    for (size_t i = at + 1; i < count; ++i) {
        if (entries[i].letter == 'S' && entries[i].fields[0] && strcmp(entries[i].fields[0], folder) == 0) return 1;
    }
    return 0;
}

// A made or removed name is durable once its folder has been flushed after it.
static int DurableName(const struct Entry* entries, size_t count, size_t at) {
    return entries[at].fields[0] && FlushedAfter(entries, count, at, entries[at].fields[0]);
}

// Each name it removes is lost: a folder made since the last flush takes the files inside along.
static void RemoveTree(const char* path) {
    if (syscall(SYS_unlinkat, AT_FDCWD, path, 0) == 0) {
        Lost("name", path);
        return;
    }
    if (errno == ENOENT) return;
    DIR* folder = opendir(path);
    if (folder) {
        for (struct dirent* item; (item = readdir(folder));) {
            if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) continue;
            char inner[SHIM_PATH_MAX];
            snprintf(inner, sizeof inner, "%s/%s", path, item->d_name);
            RemoveTree(inner);
        }
        closedir(folder);
    }
    if (syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR) == 0) Lost("name", path);
}

static void PutBack(const char* kept, const char* path) {
    if (strcmp(kept, "+") == 0) syscall(SYS_mkdirat, AT_FDCWD, path, 0755);
    else if (kept[0] == '/') syscall(SYS_renameat2, AT_FDCWD, kept, AT_FDCWD, path, 0);
}

// A rename changes two folders, each durable on its own flush: the new name without the old one's removal leaves
// the file under both, the removal without the new name leaves it under neither.
static void UndoRename(const struct Entry* entries, size_t count, size_t at) {
    const struct Entry* entry = &entries[at];
    int removed = FlushedAfter(entries, count, at, entry->fields[0]);
    int made = FlushedAfter(entries, count, at, entry->fields[1]);
    if (removed && made) return;
    if (made) {
        syscall(SYS_linkat, AT_FDCWD, entry->fields[1], AT_FDCWD, entry->fields[0], 0);
        return;
    }
    Lost("name", entry->fields[1]);
    if (removed) syscall(SYS_unlinkat, AT_FDCWD, entry->fields[1], 0);
    else syscall(SYS_renameat2, AT_FDCWD, entry->fields[1], AT_FDCWD, entry->fields[0], 0);
    PutBack(entry->fields[2], entry->fields[1]);
}

static void UndoName(const struct Entry* entries, size_t count, size_t at) {
    const struct Entry* entry = &entries[at];
    switch (entry->letter) {
        case 'C':
            if (!DurableName(entries, count, at)) RemoveTree(entry->fields[0]);
            break;
        case 'U':
            if (DurableName(entries, count, at)) break;
            Lost("name", entry->fields[0]);
            PutBack(entry->fields[1], entry->fields[0]);
            break;
        case 'M': UndoRename(entries, count, at); break;
        default: break;
    }
}

static int PendingBytes(const struct Entry* entries, size_t count, size_t at) {
    for (size_t i = at + 1; i < count; ++i) {
        if (entries[i].letter == 'F' && strcmp(entries[i].fields[0], entries[at].fields[0]) == 0 &&
            strcmp(entries[i].fields[1], entries[at].fields[1]) == 0) {
            return 0;
        }
    }
    return 1;
}

static void RestoreBytes(const char* path, const char* copy) {
    int out = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (out < 0) return;
    int in = strcmp(copy, "-") == 0 ? -1 : (int)syscall(SYS_openat, AT_FDCWD, copy, O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        CopyBytes(in, out);
        syscall(SYS_close, in);
    }
    syscall(SYS_close, out);
}

// Every file below a folder whose bytes were not durable gets back what its last flush covered.
static void RestoreBytesBelow(const char* folderPath, const struct Entry* entries, size_t count, int tell) {
    DIR* folder = opendir(folderPath);
    if (!folder) return;
    for (struct dirent* item; (item = readdir(folder));) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) continue;
        char path[SHIM_PATH_MAX];
        snprintf(path, sizeof path, "%s/%s", folderPath, item->d_name);
        struct stat info;
        if (syscall(SYS_newfstatat, AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            RestoreBytesBelow(path, entries, count, tell);
            continue;
        }
        if (!S_ISREG(info.st_mode)) continue;
        for (size_t i = 0; i < count; ++i) {
            if (entries[i].letter != 'D' || strtoull(entries[i].fields[0], NULL, 10) != info.st_dev ||
                strtoull(entries[i].fields[1], NULL, 10) != info.st_ino || !PendingBytes(entries, count, i)) {
                continue;
            }
            if (tell) Lost("bytes", path);
            RestoreBytes(path, entries[i].fields[2]);
            break;
        }
    }
    closedir(folder);
}

static void RestoreAllBytes(const struct Entry* entries, size_t count) {
    for (const char* at = watched; at && *at;) {
        const char* end = strchr(at, ':');
        char folder[SHIM_PATH_MAX];
        snprintf(folder, sizeof folder, "%.*s", (int)(end ? (size_t)(end - at) : strlen(at)), at);
        RestoreBytesBelow(folder, entries, count, 1);
        at = end ? end + 1 : NULL;
    }
    RestoreBytesBelow(journal, entries, count, 0);  // the files whose only name is the one kept there
}

// With namesKept, every name made, moved or removed stays and only the bytes are lost.
static void TakeBack(int namesKept) {
    char* text = NULL;
    struct Entry* entries = NULL;
    size_t count = 0;
    if (ReadJournal(&text, &entries, &count)) {
        RestoreAllBytes(entries, count);
        for (size_t i = count; !namesKept && i-- > 0;) UndoName(entries, count, i);
    }
    free(entries);
    free(text);
}

void fault_shim_cut_power(void) {
    busy++;
    if (!watched) watched = getenv("FAULT_SHIM_DIRS");
    if (!journal) journal = getenv("FAULT_SHIM_JOURNAL");
    if (watched && journal && *journal) TakeBack(0);
    busy--;
}

// Every process of the run stops at once: no watched call starts any more, the ones under way end, every
// other process that loads the shim is killed, what was not durable is taken back, and this one dies.
static void CutPower(void) {
    atomic_store(&shared->cutter, (int32_t)getpid());
    atomic_store(&shared->cut, 1);
    atomic_fetch_sub(&shared->inFlight, 1);
    for (int round = 0; round < 2000 && atomic_load(&shared->inFlight) > 0; ++round) {
        struct timespec pause = {0, 1000000L};
        syscall(SYS_nanosleep, &pause, NULL);
    }
    for (int i = 0; i < PROCESS_SLOTS; ++i) {
        int32_t pid = atomic_load(&shared->processes[i]);
        int64_t start = atomic_load(&shared->processStarts[i]);
        if (pid > 0 && pid != (int32_t)getpid() && start != 0 && StartOf(pid) == start) syscall(SYS_kill, pid, SIGKILL);
    }
    busy++;
    TakeBack(namesKeptAtFault);
    syscall(SYS_kill, getpid(), SIGKILL);
}

// ---- Each watched call: counted and judged before it runs, journaled after.

struct Call {
    int watched;
    char path[SHIM_PATH_MAX];    // as the call names it, for the journal
    char target[SHIM_PATH_MAX];  // a rename's new name
    char kept[SHIM_PATH_MAX];    // what a rename over a file or a removal keeps of the old file
};

static void Park(void) {
    for (;;) pause();
}

// Every watched call passes here first. A call that starts while the power goes never runs: its thread waits
// for its process's end, and a process that the cut did not reach (one that had made no watched call yet) ends.
static enum Verdict Enter(struct Call* call, const char* kind, const char* site) {
    atomic_fetch_add(&shared->inFlight, 1);
    if (atomic_load(&shared->cut)) {
        atomic_fetch_sub(&shared->inFlight, 1);
        if (atomic_load(&shared->cutter) != (int32_t)getpid()) syscall(SYS_kill, getpid(), SIGKILL);
        Park();
    }
    call->watched = 1;
    enum Verdict verdict = Count(kind, site);
    if (verdict == KILL) syscall(SYS_kill, getpid(), SIGKILL);
    if (verdict == POWER) CutPower();
    return verdict;
}

static void Leave(struct Call* call) {
    if (call->watched) atomic_fetch_sub(&shared->inFlight, 1);
}

static int Ready(void) {
    if (busy) return 0;
    pthread_once(&setupOnce, Setup);
    return active;
}

static enum Verdict Judge(struct Call* call, const char* kind, int dirfd, const char* name, int fd) {
    call->watched = 0;
    if (!Ready()) return PASS;
    int known = name ? Absolute(dirfd, name, call->path) : FdPath(fd, call->path);
    if (!known) return PASS;
    Tidy(call->path);
    if (!Watched(call->path)) return PASS;
    char site[SHIM_PATH_MAX];
    snprintf(site, sizeof site, "%s", call->path);
    AsSite(site);
    return Enter(call, kind, site);
}

static enum Verdict JudgeTwo(struct Call* call, const char* kind, int fromDir, const char* from, int toDir,
                             const char* to) {
    call->watched = 0;
    if (!Ready()) return PASS;
    char source[SHIM_PATH_MAX];
    char target[SHIM_PATH_MAX];
    int sourceKnown = Absolute(fromDir, from, call->path);
    int targetKnown = Absolute(toDir, to, call->target);
    if (sourceKnown) Tidy(call->path);
    if (targetKnown) Tidy(call->target);
    int targetWatched = targetKnown && Watched(call->target);
    if (!(sourceKnown && Watched(call->path)) && !targetWatched) return PASS;
    snprintf(source, sizeof source, "%s", call->path);
    snprintf(target, sizeof target, "%s", call->target);
    AsSite(source);
    AsSite(target);
    return Enter(call, kind, targetWatched ? target : source);
}

static int Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
static int ModeWrites(const char* mode) { return mode && strpbrk(mode, "wa+") != NULL; }
static int ModeFlags(const char* mode) {
    return strchr(mode, 'w') ? O_CREAT | O_TRUNC : strchr(mode, 'a') ? O_CREAT : 0;
}

#define NEXT(name) static __typeof__(name)* next_##name; if (!next_##name) next_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)
#define FAILED(call, value) do { Leave(call); errno = faultErrno; return value; } while (0)

// Runs the next definition with the shim out of the way, so libc's own calls inside it are not counted twice.
#define CALL(result, expression) do { busy++; result = expression; busy--; } while (0)

static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

// An open that may make a file or empty one: the journal learns which, once it has succeeded.
static int Opened(struct Call* call, int flags, int existed, int fd) {
    if (call->watched && fd >= 0) {
        if (!existed && (flags & O_CREAT)) {
            Journal("C\t%s\n", call->path);
            KeepBytes(fd, NULL, 1);
        }
    }
    Leave(call);
    return fd;
}

static int BeforeOpen(struct Call* call, int flags) {
    if (!call->watched) return 1;
    int existed = Exists(call->path);
    if (existed && (flags & O_TRUNC)) KeepBytes(-1, call->path, 0);
    return existed;
}

#define DEFINE_OPEN(name, params, dirfd, args)                                              \
    int name params {                                                                       \
        va_list list;                                                                       \
        va_start(list, flags);                                                              \
        mode_t mode = ModeOf(flags, list);                                                  \
        va_end(list);                                                                       \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (Writes(flags) && Judge(&call, "open", dirfd, path, -1) == FAIL) FAILED(&call, -1); \
        int existed = BeforeOpen(&call, flags);                                             \
        int fd;                                                                             \
        CALL(fd, next_##name args);                                                         \
        return Opened(&call, flags, existed, fd);                                           \
    }
DEFINE_OPEN(open, (const char* path, int flags, ...), AT_FDCWD, (path, flags, mode))
DEFINE_OPEN(open64, (const char* path, int flags, ...), AT_FDCWD, (path, flags, mode))
DEFINE_OPEN(openat, (int dirfd, const char* path, int flags, ...), dirfd, (dirfd, path, flags, mode))
DEFINE_OPEN(openat64, (int dirfd, const char* path, int flags, ...), dirfd, (dirfd, path, flags, mode))

int creat(const char* path, mode_t mode) {
    NEXT(creat);
    struct Call call = {0};
    const int flags = O_CREAT | O_TRUNC;
    if (Judge(&call, "open", AT_FDCWD, path, -1) == FAIL) FAILED(&call, -1);
    int existed = BeforeOpen(&call, flags);
    int fd;
    CALL(fd, next_creat(path, mode));
    return Opened(&call, flags, existed, fd);
}

#define DEFINE_FOPEN(name)                                                                  \
    FILE* name(const char* path, const char* mode) {                                        \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (ModeWrites(mode) && Judge(&call, "open", AT_FDCWD, path, -1) == FAIL) FAILED(&call, NULL); \
        int flags = mode ? ModeFlags(mode) : 0;                                             \
        int existed = BeforeOpen(&call, flags);                                             \
        FILE* file;                                                                         \
        CALL(file, next_##name(path, mode));                                                \
        Opened(&call, flags, existed, file ? fileno(file) : -1);                            \
        return file;                                                                        \
    }
DEFINE_FOPEN(fopen)
DEFINE_FOPEN(fopen64)

// The calls that change a file's bytes through a descriptor: what its last flush covered is kept first.
#define DEFINE_BYTES_CALL(type, name, kind, params, args)                                  \
    type name params {                                                                      \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (Judge(&call, kind, AT_FDCWD, NULL, fd) == FAIL) FAILED(&call, -1);              \
        if (call.watched) KeepBytes(fd, NULL, 0);                                           \
        type result;                                                                        \
        CALL(result, next_##name args);                                                     \
        Leave(&call);                                                                       \
        return result;                                                                      \
    }
DEFINE_BYTES_CALL(ssize_t, write, "write", (int fd, const void* data, size_t size), (fd, data, size))
DEFINE_BYTES_CALL(ssize_t, pwrite, "write", (int fd, const void* data, size_t size, off_t at), (fd, data, size, at))
DEFINE_BYTES_CALL(ssize_t, pwrite64, "write", (int fd, const void* data, size_t size, off64_t at), (fd, data, size, at))
DEFINE_BYTES_CALL(ssize_t, writev, "write", (int fd, const struct iovec* parts, int count), (fd, parts, count))
DEFINE_BYTES_CALL(ssize_t, pwritev, "write", (int fd, const struct iovec* parts, int count, off_t at),
                  (fd, parts, count, at))
DEFINE_BYTES_CALL(int, ftruncate, "truncate", (int fd, off_t size), (fd, size))
DEFINE_BYTES_CALL(int, ftruncate64, "truncate", (int fd, off64_t size), (fd, size))
DEFINE_BYTES_CALL(ssize_t, sendfile, "copy", (int fd, int in, off_t* at, size_t size), (fd, in, at, size))
DEFINE_BYTES_CALL(ssize_t, sendfile64, "copy", (int fd, int in, off64_t* at, size_t size), (fd, in, at, size))
DEFINE_BYTES_CALL(ssize_t, copy_file_range, "copy",
                  (int in, off64_t* inAt, int fd, off64_t* outAt, size_t size, unsigned int flags),
                  (in, inAt, fd, outAt, size, flags))

#define DEFINE_FLUSH(name)                                                                  \
    int name(int fd) {                                                                      \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (Judge(&call, "fsync", AT_FDCWD, NULL, fd) == FAIL) FAILED(&call, -1);           \
        int result;                                                                         \
        CALL(result, next_##name(fd));                                                      \
        if (call.watched && result == 0) Flushed(fd, call.path);                            \
        Leave(&call);                                                                       \
        return result;                                                                      \
    }
DEFINE_FLUSH(fsync)
DEFINE_FLUSH(fdatasync)

int fchmod(int fd, mode_t mode) {
    NEXT(fchmod);
    struct Call call = {0};
    if (Judge(&call, "chmod", AT_FDCWD, NULL, fd) == FAIL) FAILED(&call, -1);
    int result;
    CALL(result, next_fchmod(fd, mode));
    Leave(&call);
    return result;
}

int chmod(const char* path, mode_t mode) {
    NEXT(chmod);
    struct Call call = {0};
    if (Judge(&call, "chmod", AT_FDCWD, path, -1) == FAIL) FAILED(&call, -1);
    int result;
    CALL(result, next_chmod(path, mode));
    Leave(&call);
    return result;
}

#define DEFINE_TRUNCATE(name, offset)                                                       \
    int name(const char* path, offset size) {                                               \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (Judge(&call, "truncate", AT_FDCWD, path, -1) == FAIL) FAILED(&call, -1);        \
        if (call.watched) KeepBytes(-1, call.path, 0);                                      \
        int result;                                                                         \
        CALL(result, next_##name(path, size));                                              \
        Leave(&call);                                                                       \
        return result;                                                                      \
    }
DEFINE_TRUNCATE(truncate, off_t)
DEFINE_TRUNCATE(truncate64, off64_t)

static int Removed(struct Call* call, int result) {
    if (call->watched && result == 0) Journal("U\t%s\t%s\n", call->path, call->kept);
    if (call->watched && result != 0) DropKept(call->kept);
    Leave(call);
    return result;
}

#define DEFINE_REMOVE(name, params, dirfd, path, args)                                      \
    int name params {                                                                       \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (Judge(&call, "unlink", dirfd, path, -1) == FAIL) FAILED(&call, -1);             \
        if (call.watched) KeepName(call.path, call.kept, sizeof call.kept);                 \
        int result;                                                                         \
        CALL(result, next_##name args);                                                     \
        return Removed(&call, result);                                                      \
    }
DEFINE_REMOVE(unlink, (const char* path), AT_FDCWD, path, (path))
DEFINE_REMOVE(rmdir, (const char* path), AT_FDCWD, path, (path))
DEFINE_REMOVE(remove, (const char* path), AT_FDCWD, path, (path))
DEFINE_REMOVE(unlinkat, (int dirfd, const char* path, int flags), dirfd, path, (dirfd, path, flags))

static int Made(struct Call* call, int result) {
    if (call->watched && result == 0) Journal("C\t%s\n", call->path);
    Leave(call);
    return result;
}

int mkdir(const char* path, mode_t mode) {
    NEXT(mkdir);
    struct Call call = {0};
    if (Judge(&call, "mkdir", AT_FDCWD, path, -1) == FAIL) FAILED(&call, -1);
    int result;
    CALL(result, next_mkdir(path, mode));
    return Made(&call, result);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    NEXT(mkdirat);
    struct Call call = {0};
    if (Judge(&call, "mkdir", dirfd, path, -1) == FAIL) FAILED(&call, -1);
    int result;
    CALL(result, next_mkdirat(dirfd, path, mode));
    return Made(&call, result);
}

static int Moved(struct Call* call, int result) {
    if (call->watched && result == 0) Journal("M\t%s\t%s\t%s\n", call->path, call->target, call->kept);
    if (call->watched && result != 0) DropKept(call->kept);
    Leave(call);
    return result;
}

#define DEFINE_RENAME(name, params, fromDir, toDir, args)                                   \
    int name params {                                                                       \
        NEXT(name);                                                                         \
        struct Call call = {0};                                                             \
        if (JudgeTwo(&call, "rename", fromDir, from, toDir, to) == FAIL) FAILED(&call, -1); \
        if (call.watched) KeepName(call.target, call.kept, sizeof call.kept);               \
        int result;                                                                         \
        CALL(result, next_##name args);                                                     \
        return Moved(&call, result);                                                        \
    }
DEFINE_RENAME(rename, (const char* from, const char* to), AT_FDCWD, AT_FDCWD, (from, to))
DEFINE_RENAME(renameat, (int fromDir, const char* from, int toDir, const char* to), fromDir, toDir,
              (fromDir, from, toDir, to))
DEFINE_RENAME(renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned int flags), fromDir,
              toDir, (fromDir, from, toDir, to, flags))
