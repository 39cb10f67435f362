// A modem on a pseudo-terminal, for tests and for trying the pager call by hand.
//
//   modem_emulator --link PATH --transcript FILE [--reply COMMAND=ANSWER]... [--default ANSWER]
//                  [--split-delay MS]
//
// The terminal's device is linked at PATH (for example $WINEPREFIX/dosdevices/com1). FILE starts
// empty; every line received is appended to it as it arrives. ANSWER is OK, BUSY, ERROR, NO
// CARRIER, NO DIALTONE, CONNECT, silence or split; COMMAND may end in '*' to match every command
// starting with the rest. "ready <device>" on standard output says the link exists. SIGTERM or
// SIGINT end the program and remove the link.

#include "HayesModem.h"
#include "PseudoTerminal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

struct Options {
    std::string link;
    std::string transcript;
    int splitDelayMs = 300;
};

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr,
                 "modem_emulator: %s\nusage: modem_emulator --link PATH --transcript FILE "
                 "[--reply COMMAND=ANSWER]... [--default ANSWER] [--split-delay MS]\n",
                 message);
    std::exit(2);
}

HayesModem::Answer answerOf(const std::string& text) {
    HayesModem::Answer answer;
    if (!HayesModem::parseAnswer(text, &answer))
        usage(("unknown answer: " + text).c_str());
    return answer;
}

Options parseArguments(int argc, char** argv, HayesModem& modem) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            usage(("missing value after " + name).c_str());
        const std::string value = argv[++i];
        if (name == "--link") {
            options.link = value;
        } else if (name == "--transcript") {
            options.transcript = value;
        } else if (name == "--reply") {
            const std::size_t equals = value.rfind('=');
            if (equals == std::string::npos || equals == 0)
                usage("--reply needs COMMAND=ANSWER");
            modem.script(value.substr(0, equals), answerOf(value.substr(equals + 1)));
        } else if (name == "--default") {
            modem.setDefaultAnswer(answerOf(value));
        } else if (name == "--split-delay") {
            options.splitDelayMs = std::atoi(value.c_str());
        } else {
            usage(("unknown option " + name).c_str());
        }
    }
    if (options.link.empty() || options.transcript.empty())
        usage("--link and --transcript are required");
    return options;
}

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv) {
    HayesModem modem;
    const Options options = parseArguments(argc, argv, modem);

    stopOnTerminationSignals();

    std::FILE* transcript = std::fopen(options.transcript.c_str(), "w");
    if (!transcript)
        failWithErrno("modem_emulator", options.transcript);

    PseudoTerminal terminal({options.link, {}});
    std::printf("ready %s\n", terminal.device().c_str());
    std::fflush(stdout);

    std::string line;
    std::string pendingPiece;
    Clock::time_point pendingAt;
    while (!stopRequested()) {
        pollfd watch{terminal.master(), POLLIN, 0};
        if (::poll(&watch, 1, 20) > 0 && (watch.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(terminal.master(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                const char c = buffer[i];
                if (c == '\n')
                    continue;
                if (c != '\r') {
                    line += c;
                    continue;
                }
                std::fprintf(transcript, "%s\n", line.c_str());
                std::fflush(transcript);
                const HayesModem::Reply reply = modem.handleLine(line);
                line.clear();
                terminal.writeAll(reply.echo);
                if (!reply.pieces.empty())
                    terminal.writeAll(reply.pieces.front());
                if (reply.pieces.size() > 1) {
                    pendingPiece = reply.pieces.back();
                    pendingAt = Clock::now() + std::chrono::milliseconds(options.splitDelayMs);
                }
            }
        }
        if (!pendingPiece.empty() && Clock::now() >= pendingAt) {
            terminal.writeAll(pendingPiece);
            pendingPiece.clear();
        }
    }
    std::fclose(transcript);
    return 0;
}
