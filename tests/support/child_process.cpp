/*
 * Starts test programs and keeps them tied to the test process. Every fork happens on one detached
 * thread that never ends; each child sets a parent-death SIGKILL, sends its output to a log file
 * and execs the program. ChildProcess owns one child's pid: Wait polls waitpid through WaitFor and
 * turns the status into a code, and Ended looks at the status without reaping the child.
 * RunProgram combines Start and Wait, and FreeLoopbackPort asks the kernel for a free port.
 */
#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "tests/support/wait.h"

namespace test {

namespace {

// The death signal set in a child follows the thread that forked it, not the process: every child is forked
// on this one thread, which lasts as long as the process, so a child outlives no case's own thread and dies
// with the process.
class LastingThread {
public:
    static LastingThread& Instance() {
        static LastingThread* const thread = new LastingThread;  // never ended: it must outlive every child
        return *thread;
    }

    // Blocks until the lasting thread has run the work, so work that captures the caller's locals
    // by reference stays valid; the packaged_task's future carries the fork result back.
    pid_t Run(std::function<pid_t()> work) {
        std::packaged_task<pid_t()> task(std::move(work));
        std::future<pid_t> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
        return result.get();
    }

private:
    LastingThread() {
        std::thread([this] { Loop(); }).detach();
    }

    // Tasks run one at a time in the order they were queued. Each task is run outside the lock so
    // another Run can queue meanwhile.
    void Loop() {
        for (;;) {
            std::packaged_task<pid_t()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::packaged_task<pid_t()>> tasks_;
};

// Between fork and exec only calls that are safe in the child of a threaded process.
[[noreturn]] void BecomeProgram(pid_t parent, char* const* args, const char* logFile) {
    // The check comes after prctl: if the parent died before the death signal was set, no signal
    // would ever arrive, so the child exits with 127 instead.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    const int out = open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 copies carry no close-on-exec flag, so fds 0, 1 and 2 survive exec while the two
    // originals close.
    if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    // The child inherits the signal mask of the forking thread; clearing it keeps that mask out of
    // the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(args[0], args);
    _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        Signal(SIGKILL);
        Wait();
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
    std::vector<char*> args;
    // The pointers borrow argv's storage. That is enough because Run does not return until the
    // fork is done, and the child has its own copy of memory.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // exec's failure shows as exit code 127; a program that cannot be found fails the start itself.
    if (argv.empty() || (argv[0].find('/') != std::string::npos && access(argv[0].c_str(), X_OK) != 0)) return false;
    const pid_t parent = getpid();
    const pid_t pid = LastingThread::Instance().Run([&] {
        const pid_t child = fork();
        if (child == 0) BecomeProgram(parent, args.data(), logFile.c_str());
        return child;
    });
    // A failed fork returns -1 in the parent, so pid_ stays unset.
    if (pid < 0) return false;
    pid_ = pid;
    return true;
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    int code = -1;
    // A failed waitpid also ends the wait, leaving code at -1. Example: a child killed by SIGKILL
    // (9) gives 128 + 9 = 137.
    const bool ended = WaitFor([&] {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == 0) return false;
        if (done == pid_ && WIFEXITED(status)) code = WEXITSTATUS(status);
        if (done == pid_ && WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
        return true;
    });
    // After a timeout pid_ is kept, so the destructor can still kill and reap the child.
    if (ended) pid_ = -1;
    return code;
}

bool ChildProcess::Ended() const {
    if (pid_ <= 0) return true;
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped for Wait. With WNOHANG and no change the call still
    // returns 0, so the zeroed si_pid tells the cases apart.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

void ChildProcess::Signal(int signal) const {
    // After reaping, pid_ is -1, so a reused pid is never signalled.
    if (pid_ > 0) kill(pid_, signal);
}

int RunProgram(const std::vector<std::string>& argv, const std::string& logFile) {
    ChildProcess child;
    if (!child.Start(argv, logFile)) return -1;
    return child.Wait();
}

std::vector<std::string> DyingWithThisProcess(std::vector<std::string> argv) {
    // setpriv sets the death signal and then execs the words after "--".
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"});
    return argv;
}

// Binding to port 0 lets the kernel choose a port; the socket is closed before returning, so
// another process may take the port in between.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

}  // namespace test
