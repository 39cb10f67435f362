// A Class 2.0 fax modem on a pseudo-terminal, with the telephone line and the fax machine at
// its far end simulated: for running a fax server against it in tests, and by hand.
//
//   fax_modem_emulator [--link PATH] [--owner USER] [--capture-dir DIR] [--remote-id TEXT]
//                      [--ring-interval MS] [--rings N] [--pace]
//
// "ready <device>" on standard output says the line exists. Each line read on standard input
// is an order for the line:
//
//   call FILE.tif       a call comes in and offers the pages of FILE.tif (RING until answered)
//
// Standard output reports what happens, one line each: "ringing N pages", "answered",
// "page-sent N rows R bytes B bps S", "call-delivered N pages", "dialled NUMBER",
// "page-received N rows R bytes B bps S", "transmission-ended", "hung-up", "unanswered",
// "captured FILE PAGES NUMBER complete|incomplete" (a dialled call's pages, as a TIFF in DIR)
// and "error TEXT".
//
// Page data moves as fast as the fax server takes it unless --pace is given; then it moves at
// the session's bit rate, as on a real line. --owner gives the device to a user (fax servers
// drop their privileges to the "uucp" user before they open it). SIGTERM or SIGINT end the
// program.

#include "FaxModem.h"
#include "FaxPages.h"
#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

using Clock = FaxModem::Clock;
const char* const kProgram = "fax_modem_emulator";

struct Options {
    PseudoTerminal::Options terminal;
    FaxModem::Settings modem;
    std::string captureDirectory = ".";
    bool pace = false;
};

[[noreturn]] void usage(const std::string& message) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s [--link PATH] [--owner USER] [--capture-dir DIR] "
                 "[--remote-id TEXT] [--ring-interval MS] [--rings N] [--pace]\n",
                 kProgram, message.c_str(), kProgram);
    std::exit(2);
}

int positiveNumber(const std::string& name, const std::string& value) {
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || number < 1 || number > 1000000)
        usage(name + " needs a positive number");
    return int(number);
}

Options parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--pace") {
            options.pace = true;
            continue;
        }
        if (i + 1 >= argc)
            usage("missing value after " + name);
        const std::string value = argv[++i];
        if (name == "--link")
            options.terminal.link = value;
        else if (name == "--owner")
            options.terminal.owner = value;
        else if (name == "--capture-dir")
            options.captureDirectory = value;
        else if (name == "--remote-id")
            options.modem.remoteId = value;
        else if (name == "--ring-interval")
            options.modem.ringInterval = std::chrono::milliseconds(positiveNumber(name, value));
        else if (name == "--rings")
            options.modem.ringsBeforeGivingUp = positiveNumber(name, value);
        else
            usage("unknown option " + name);
    }
    return options;
}

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Bytes allowed on a line of `bitsPerSecond` since `start`, less those already moved.
std::size_t lineAllowance(Clock::time_point start, std::size_t moved, int bitsPerSecond) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const auto due = std::size_t(elapsed.count() * bitsPerSecond / 8 / 1000000);
    return due > moved ? due - moved : 0;
}

class Emulator {
public:
    explicit Emulator(const Options& options)
        : options_(options), terminal_(options.terminal), modem_(options.modem) {
        ::fcntl(terminal_.master(), F_SETFL, ::fcntl(terminal_.master(), F_GETFL) | O_NONBLOCK);
    }

    void run() {
        report("ready " + terminal_.device());
        while (!stopRequested()) {
            const int inbound = options_.pace ? modem_.inboundBitsPerSecond() : 0;
            if (inbound != inboundRate_) {
                inboundRate_ = inbound;
                inboundStart_ = Clock::now();
                inboundMoved_ = 0;
            }
            // While paced page data is due only later, the host's bytes wait in the terminal.
            const bool readable = inboundRate_ == 0 || inboundAllowance() > 0;
            pollfd watch[2] = {{terminal_.master(), short(readable ? POLLIN : 0), 0},
                               {stdinOpen_ ? 0 : -1, POLLIN, 0}};
            if (hasBytesDue())
                watch[0].events |= POLLOUT;
            ::poll(watch, 2, 10);
            if (watch[1].revents & (POLLIN | POLLHUP))
                readOrders();
            if (watch[0].revents & POLLIN)
                readHost();
            modem_.tick(Clock::now());
            for (FaxModem::Chunk& chunk : modem_.takeOutput())
                pending_.push_back(std::move(chunk));
            writeHost();
            for (const std::string& event : modem_.takeEvents())
                report(event);
            if (auto transmission = modem_.takeTransmission())
                capture(*transmission);
        }
    }

private:
    void readOrders() {
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            stdinOpen_ = false;
            return;
        }
        orders_.append(buffer, std::size_t(n));
        std::size_t end;
        while ((end = orders_.find('\n')) != std::string::npos) {
            order(orders_.substr(0, end));
            orders_.erase(0, end + 1);
        }
    }

    void order(const std::string& line) {
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "call" && !argument.empty()) {
            std::vector<FaxPage> pages;
            std::string error;
            if (!readFaxPages(argument, &pages, &error) ||
                !modem_.ring(std::move(pages), Clock::now(), &error))
                report("error " + error);
        } else if (!line.empty()) {
            report("error unknown order: " + line);
        }
    }

    void readHost() {
        char buffer[4096];
        std::size_t wanted = sizeof buffer;
        if (inboundRate_ > 0)
            wanted = std::min(wanted, inboundAllowance());
        if (wanted == 0)
            return;
        const ssize_t n = ::read(terminal_.master(), buffer, wanted);
        if (n <= 0)
            return;
        inboundMoved_ += std::size_t(n);
        modem_.receive(std::string(buffer, std::size_t(n)));
    }

    std::size_t inboundAllowance() const {
        return lineAllowance(inboundStart_, inboundMoved_, inboundRate_);
    }

    bool hasBytesDue() const {
        if (pending_.empty())
            return false;
        const FaxModem::Chunk& chunk = pending_.front();
        return !options_.pace || chunk.bitsPerSecond == 0 || !chunkStarted_ ||
               lineAllowance(chunkStart_, chunkMoved_, chunk.bitsPerSecond) > 0;
    }

    void writeHost() {
        while (!pending_.empty()) {
            FaxModem::Chunk& chunk = pending_.front();
            if (!chunkStarted_) {
                chunkStarted_ = true;
                chunkStart_ = Clock::now();
                chunkMoved_ = 0;
            }
            std::size_t size = chunk.bytes.size() - chunkMoved_;
            if (options_.pace && chunk.bitsPerSecond > 0)
                size = std::min(size, lineAllowance(chunkStart_, chunkMoved_, chunk.bitsPerSecond));
            if (size > 0) {
                const ssize_t n =
                    ::write(terminal_.master(), chunk.bytes.data() + chunkMoved_, size);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                chunkMoved_ += n > 0 ? std::size_t(n) : 0;
            }
            if (chunkMoved_ < chunk.bytes.size())
                return;
            pending_.pop_front();
            chunkStarted_ = false;
        }
    }

    void capture(const FaxModem::Transmission& transmission) {
        if (transmission.pages.empty())
            return;
        const std::string path =
            options_.captureDirectory + "/fax-" + std::to_string(++captures_) + ".tif";
        std::string error;
        if (!writeLinePages(path, transmission.pages, &error)) {
            report("error " + error);
            return;
        }
        report("captured " + path + " " + std::to_string(transmission.pages.size()) + " " +
               transmission.number + (transmission.complete ? " complete" : " incomplete"));
    }

    const Options& options_;
    PseudoTerminal terminal_;
    FaxModem modem_;
    std::string orders_;
    bool stdinOpen_ = true;
    std::deque<FaxModem::Chunk> pending_;
    bool chunkStarted_ = false;
    Clock::time_point chunkStart_;
    std::size_t chunkMoved_ = 0;
    int inboundRate_ = 0;
    Clock::time_point inboundStart_;
    std::size_t inboundMoved_ = 0;
    int captures_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = parseArguments(argc, argv);
    stopOnTerminationSignals();
    Emulator emulator(options);
    emulator.run();
    return 0;
}
