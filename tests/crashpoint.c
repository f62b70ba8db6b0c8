// Loaded with LD_PRELOAD into a questionnaire session, it ends the process
// with SIGKILL right before a chosen write, sync or rename of a participant's
// record file, as a power cut or a killed program would at that instant.
//
//   ORVANTA_CRASH_CALLS  a file that gets one line per such call:
//                        "<number> <call> <path>"
//   ORVANTA_CRASH_AT     the number of the call before which the process
//                        ends; unset, the calls are only noted
//
// A call concerns a record file when the path it names, or the path of the
// descriptor it writes, contains "_answers.txt" or "_log.txt" (temporary
// files made beside the answers included).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long crashAt;
static int callsFile = -1;
static long callCount;

__attribute__((constructor)) static void readSettings(void)
{
    const char* at = getenv("ORVANTA_CRASH_AT");
    crashAt = at ? atol(at) : 0;
    const char* calls = getenv("ORVANTA_CRASH_CALLS");
    if (calls)
        callsFile = open(calls, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static int isRecordFile(const char* path)
{
    return path && (strstr(path, "_answers.txt") || strstr(path, "_log.txt"));
}

// The descriptor's path as the kernel knows it, in `path`.
static int isRecordDescriptor(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, size - 1);
    if (length < 0)
        return 0;
    path[length] = '\0';
    return isRecordFile(path);
}

// Straight to the kernel: the note must not come back through write here.
static void note(long number, const char* call, const char* path)
{
    if (callsFile < 0)
        return;
    char line[PATH_MAX + 64];
    const int length = snprintf(line, sizeof line, "%ld %s %s\n", number, call, path);
    if (length > 0 && length < (int)sizeof line)
        syscall(SYS_write, callsFile, line, (size_t)length);
}

static void reached(const char* call, const char* path)
{
    const long number = __atomic_add_fetch(&callCount, 1, __ATOMIC_SEQ_CST);
    note(number, call, path);
    if (number == crashAt)
        kill(getpid(), SIGKILL);
}

static void reachedByDescriptor(const char* call, int fd)
{
    char path[PATH_MAX];
    if (isRecordDescriptor(fd, path, sizeof path))
        reached(call, path);
}

static void reachedByPaths(const char* call, const char* from, const char* to)
{
    if (isRecordFile(from) || isRecordFile(to))
        reached(call, isRecordFile(to) ? to : from);
}

// The next definition of the call after this library: the C library's, or
// a sanitizer's that leads to it.
#define RESOLVE(real, name)                                                                        \
    if (!real)                                                                                     \
    *(void**)&real = dlsym(RTLD_NEXT, name)

ssize_t write(int fd, const void* buffer, size_t count)
{
    static ssize_t (*real)(int, const void*, size_t);
    RESOLVE(real, "write");
    reachedByDescriptor("write", fd);
    return real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    static ssize_t (*real)(int, const void*, size_t, off_t);
    RESOLVE(real, "pwrite");
    reachedByDescriptor("pwrite", fd);
    return real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset)
{
    static ssize_t (*real)(int, const void*, size_t, off64_t);
    RESOLVE(real, "pwrite64");
    reachedByDescriptor("pwrite64", fd);
    return real(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec* vector, int count)
{
    static ssize_t (*real)(int, const struct iovec*, int);
    RESOLVE(real, "writev");
    reachedByDescriptor("writev", fd);
    return real(fd, vector, count);
}

int fsync(int fd)
{
    static int (*real)(int);
    RESOLVE(real, "fsync");
    reachedByDescriptor("fsync", fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    RESOLVE(real, "fdatasync");
    reachedByDescriptor("fdatasync", fd);
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    RESOLVE(real, "rename");
    reachedByPaths("rename", from, to);
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    RESOLVE(real, "renameat");
    reachedByPaths("renameat", from, to);
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned int);
    RESOLVE(real, "renameat2");
    reachedByPaths("renameat2", from, to);
    return real(fromFolder, from, toFolder, to, flags);
}
