#pragma once

#include <string>

// The line between a program under test and an emulated modem: a pseudo-terminal whose master
// the emulator reads and writes, and whose slave device the program opens as its serial port.
// The emulator keeps a slave descriptor of its own, so the master never sees a hang-up when the
// program closes and reopens the device (as fax servers do on every reset).
class PseudoTerminal {
public:
    struct Options {
        // When set, a symbolic link to the slave device is made here (and removed at the end,
        // unless something else replaced it meanwhile).
        std::string link;
        // When set, the slave device is given to this user (and the user's group), so a
        // program that drops its privileges to that user can still open it.
        std::string owner;
    };

    // Exits the program with a message when the terminal cannot be made: an emulator without
    // its line has nothing to do.
    explicit PseudoTerminal(const Options& options);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    // The slave device, e.g. /dev/pts/3.
    const std::string& device() const { return device_; }

    // Writes everything, waiting while the terminal's buffer is full.
    void writeAll(const std::string& bytes) const;

private:
    std::string link_;
    std::string device_;
    int master_ = -1;
    int slave_ = -1;
};

// Ends the program with "<what>: <errno text>" on standard error.
[[noreturn]] void failWithErrno(const char* program, const std::string& what);

// SIGTERM and SIGINT end an emulator's loop (which then removes its link): after this call,
// stopRequested() says whether one came.
void stopOnTerminationSignals();
bool stopRequested();
