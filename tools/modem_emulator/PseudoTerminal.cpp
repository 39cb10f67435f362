/*
 * Creates a raw pseudo-terminal pair at 19200 bit/s, optionally hands the slave device to a user
 * and links it at a chosen path, and removes that link on destruction only if it still points at
 * this device. Termination signals only set a flag that emulator loops poll through stopRequested.
 * writeAll pushes bytes into the master until all are taken, waiting when the terminal's buffer is
 * full.
 */
#include "PseudoTerminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onStopSignal(int) {
    g_stop = 1;
}

} // namespace

void stopOnTerminationSignals() {
    // With sa_flags zero, blocking calls interrupted by the signal are not restarted; the handler
    // only sets the flag.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool stopRequested() {
    return g_stop != 0;
}

void failWithErrno(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s: %s\n", program, what.c_str(), std::strerror(errno));
    std::exit(1);
}

PseudoTerminal::PseudoTerminal(const Options& options) : link_(options.link) {
    const char* program = "pseudo-terminal";
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // grantpt and unlockpt must succeed before ptsname names a slave that can be opened.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        failWithErrno(program, "posix_openpt");
    device_ = ::ptsname(master_);
    slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        failWithErrno(program, device_);
    // Raw mode stops the line discipline from translating or echoing bytes, so CR and binary page
    // data pass unchanged; if the attributes cannot be read, the defaults stay.
    termios raw{};
    if (::tcgetattr(slave_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::cfsetspeed(&raw, B19200);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    if (!options.owner.empty()) {
        const passwd* user = ::getpwnam(options.owner.c_str());
        if (!user) {
            // getpwnam can fail without setting errno, so ENOENT is set to give failWithErrno a
            // meaningful message.
            errno = ENOENT;
            failWithErrno(program, "no user " + options.owner);
        }
        if (::fchown(slave_, user->pw_uid, user->pw_gid) != 0)
            failWithErrno(program, "chown " + device_);
    }
    if (!link_.empty()) {
        struct stat existing {};
        // Only a symbolic link is replaced; any other file at the path makes symlink fail and the
        // program exit.
        if (::lstat(link_.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            ::unlink(link_.c_str());
        if (::symlink(device_.c_str(), link_.c_str()) != 0)
            failWithErrno(program, link_);
    }
}

PseudoTerminal::~PseudoTerminal() {
    if (!link_.empty()) {
        char target[4096];
        // readlink does not end its text with a null, so n bounds the comparison; a link that now
        // points elsewhere is left alone.
        const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == device_)
            ::unlink(link_.c_str());
    }
    ::close(slave_);
    ::close(master_);
}

void PseudoTerminal::writeAll(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // On a non-blocking master, EAGAIN waits up to 100 ms for room and retries; any other
        // failure or a zero write drops the rest.
        if (n < 0 && errno == EAGAIN) {
            pollfd writable{master_, POLLOUT, 0};
            ::poll(&writable, 1, 100);
            continue;
        }
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}
