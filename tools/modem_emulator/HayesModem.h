#pragma once

#include <map>
#include <string>
#include <vector>

// The command side of a Hayes modem: it takes one received command line and says what the
// modem sends back. Replies can be scripted per command to act out a busy line, an error,
// a modem that stays silent or one whose reply arrives in two pieces.
//
// The basic commands (E, Q, V, Z, S registers, &-settings, ...) are handled here; answering,
// dialling for a connection, hanging up and the extended "+" commands go to an extension when
// one is set, which is how a fax modem builds on this one.
class HayesModem {
public:
    // What the modem does for one command line.
    enum class Answer {
        Natural,
        Ok,
        Connect,
        Ring,
        Busy,
        Error,
        NoDialtone,
        NoCarrier,
        Silence,
        Split
    };

    // Bytes to send, in pieces: a split reply has two, sent with a pause between them.
    struct Reply {
        std::string echo;
        std::vector<std::string> pieces;
    };

    // What a fax (or other) modem adds to the plain command set. Each call may append
    // information lines (sent before the result code) to `info`.
    class Extension {
    public:
        virtual ~Extension() = default;
        // ATA.
        virtual Answer answer(std::vector<std::string>* info) = 0;
        // ATD: `number` as given (dial modifiers included); `returnToCommand` when the dial
        // string ends in ';' (the modem dials and stays in command state, as for a pager).
        virtual Answer dial(const std::string& number, bool returnToCommand,
                            std::vector<std::string>* info) = 0;
        // ATH, and ATZ before the modem's own settings return to their defaults.
        virtual void hangUp() = 0;
        virtual void reset() = 0;
        // One extended command without its leading '+' and in the case it was sent, e.g.
        // "FCLASS=2.0" or "FLI=\"Line 1\"".
        virtual Answer extended(const std::string& command, std::vector<std::string>* info) = 0;
    };

    // "OK", "BUSY", "ERROR", "NO CARRIER", "NO DIALTONE", "CONNECT", "silence" (nothing comes
    // back, not even the echo) or "split" (the modem's own reply in two pieces). False for
    // anything else.
    static bool parseAnswer(const std::string& text, Answer* answer);

    // A command ending in '*' matches every command line that starts with the rest; otherwise
    // the whole line must match. Case is ignored, as a modem does. The first match counts.
    void script(const std::string& command, Answer answer);

    // The answer for commands no script names (Natural: what the modem itself would say).
    void setDefaultAnswer(Answer answer) { defaultAnswer_ = answer; }

    // Not owned; null for a plain data modem.
    void setExtension(Extension* extension) { extension_ = extension; }

    Reply handleLine(const std::string& line);

    // A result code or an information line as the modem sends it in its current mode
    // (verbose or numeric), for what it sends on its own: RING, or a fax session's reports.
    std::string formatResult(Answer result) const;
    std::string formatInfo(const std::string& text) const;

private:
    Answer naturalResult(const std::string& line);
    Answer scriptedAnswer(const std::string& line) const;
    Answer runSRegister(const std::string& command, std::size_t* at);

    std::vector<std::pair<std::string, Answer>> scripts_;
    std::map<int, int> sRegisters_;
    std::vector<std::string> info_;
    Extension* extension_ = nullptr;
    Answer defaultAnswer_ = Answer::Natural;
    bool echo_ = true;
    bool quiet_ = false;
    bool verbose_ = true;
};
