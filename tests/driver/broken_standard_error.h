// A piece of a driver library run in a child process whose standard error is a pipe with no
// reader, SIGPIPE at its default action: how the child ended, "exit 0" when the piece returned
// true and left no SIGPIPE pending nor the signal mask changed.
#pragma once

#include <csignal>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

inline std::string end_with_broken_standard_error(const std::function<bool()> &piece) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    close(ends[0]);  // before the fork: no process ever reads it
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        dup2(ends[1], STDERR_FILENO);
        sigset_t before, after, pending;
        pthread_sigmask(SIG_SETMASK, nullptr, &before);
        const bool done = piece();
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
        sigpending(&pending);
        const bool kept =
            sigismember(&before, SIGPIPE) == sigismember(&after, SIGPIPE) && !sigismember(&pending, SIGPIPE);
        _exit(done && kept ? 0 : 1);
    }
    close(ends[1]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "no child";
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}
