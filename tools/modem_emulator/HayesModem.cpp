/*
 * Turns each received command line into the bytes a Hayes modem sends back. handleLine always runs
 * the line through naturalResult, so settings such as echo, quiet and verbose change even when a
 * script overrides the answer. It then asks scriptedAnswer for a scripted reply and formats info
 * lines and the result code in whatever mode the command left behind. naturalResult walks the
 * upper-cased line letter by letter and hands answering, dialling, hang-up, reset and "+" commands
 * to the extension, which may add lines to info_ for the same reply; info_ is emptied at the start
 * of every line.
 */
#include "HayesModem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct ResultText {
    HayesModem::Answer answer;
    const char* verbose;
    const char* numeric;
};

// Natural, Silence and Split have no row, so formatResult gives an empty string for them.
const ResultText kResults[] = {
    {HayesModem::Answer::Ok, "OK", "0"},       {HayesModem::Answer::Connect, "CONNECT", "1"},
    {HayesModem::Answer::Ring, "RING", "2"},   {HayesModem::Answer::NoCarrier, "NO CARRIER", "3"},
    {HayesModem::Answer::Error, "ERROR", "4"}, {HayesModem::Answer::NoDialtone, "NO DIALTONE", "6"},
    {HayesModem::Answer::Busy, "BUSY", "7"},
};

} // namespace

// Case is ignored, and every verbose text of the table is accepted, RING included; on false
// *answer is left untouched.
bool HayesModem::parseAnswer(const std::string& text, Answer* answer) {
    const std::string word = upper(text);
    for (const ResultText& result : kResults) {
        if (word == result.verbose) {
            *answer = result.answer;
            return true;
        }
    }
    if (word == "SILENCE")
        *answer = Answer::Silence;
    else if (word == "SPLIT")
        *answer = Answer::Split;
    else
        return false;
    return true;
}

void HayesModem::script(const std::string& command, Answer answer) {
    // Patterns are stored upper-cased to compare with the upper-cased line; a later duplicate
    // never wins, since the first match is taken.
    scripts_.emplace_back(upper(command), answer);
}

HayesModem::Reply HayesModem::handleLine(const std::string& line) {
    Reply reply;
    // Echo is read before the command runs, so ATE0 is itself still echoed while ATE1 typed with
    // echo off is not.
    const bool echo = echo_;
    info_.clear();
    // The command runs even when a script overrides its answer, so its settings still take effect,
    // and Split still needs this natural result as the text it cuts.
    const Answer natural = naturalResult(line);
    Answer answer = scriptedAnswer(line);
    // A scripted silence is a modem that sends nothing back at all, not even the echo.
    if (answer == Answer::Silence)
        return reply;
    if (echo)
        reply.echo = line + "\r";
    if (answer == Answer::Natural)
        answer = natural;
    // A line not starting with AT still got its echo above, but nothing more.
    if (answer == Answer::Silence)
        return reply;
    std::string whole;
    for (const std::string& text : info_)
        whole += formatInfo(text);
    // quiet_ and verbose_ are read after the command ran, so ATQ1 suppresses its own OK and ATV0
    // is already answered in numeric form.
    if (!quiet_)
        whole += formatResult(answer == Answer::Split ? natural : answer);
    if (whole.empty())
        return reply;
    // The whole text, info lines included, is cut at its midpoint: verbose OK is 6 bytes, sent as
    // CR LF O and then K CR LF; an odd length puts the extra byte in the second piece.
    if (answer == Answer::Split) {
        const std::size_t half = whole.size() / 2;
        reply.pieces = {whole.substr(0, half), whole.substr(half)};
        return reply;
    }
    reply.pieces = {whole};
    return reply;
}

// A pattern ending in '*' matches by prefix, so ATD* matches ATDT5551234 and a lone * matches
// every line.
HayesModem::Answer HayesModem::scriptedAnswer(const std::string& line) const {
    const std::string command = upper(line);
    for (const auto& [pattern, answer] : scripts_) {
        const bool prefix = !pattern.empty() && pattern.back() == '*';
        const std::string stem = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
        if (prefix ? command.compare(0, stem.size(), stem) == 0 : command == stem)
            return answer;
    }
    return defaultAnswer_;
}

// Runs the command's settings and says what a real modem would answer. Lines that do not start
// with "AT" are not commands; a modem answers nothing to them.
HayesModem::Answer HayesModem::naturalResult(const std::string& line) {
    // Letters are matched on this upper-cased copy, while the dial number and extended commands
    // are cut from line at the same offsets so they keep their case.
    const std::string command = upper(line);
    if (command.compare(0, 2, "AT") != 0)
        return Answer::Silence;
    std::size_t at = 2;
    // Takes at most one digit, else the fallback: ATE acts as ATE0, and in ATE12 the 2 is read as
    // a command letter and answers Error.
    auto digit = [&](int fallback) {
        if (at < command.size() && std::isdigit(static_cast<unsigned char>(command[at])))
            return command[at++] - '0';
        return fallback;
    };
    while (at < command.size()) {
        const char letter = command[at++];
        switch (letter) {
        case ' ':
        case ';':
            break;
        // The extension resets before the modem's own defaults return; emptied S registers then
        // read 000.
        case 'Z':
            digit(0);
            if (extension_)
                extension_->reset();
            echo_ = true;
            quiet_ = false;
            verbose_ = true;
            sRegisters_.clear();
            break;
        case 'E':
            echo_ = digit(0) != 0;
            break;
        case 'Q':
            quiet_ = digit(0) != 0;
            break;
        case 'V':
            verbose_ = digit(0) != 0;
            break;
        case 'H':
            digit(0);
            if (extension_)
                extension_->hangUp();
            break;
        case 'X':
        case 'L':
        case 'M':
            digit(0);
            break;
        case '&':
            if (at >= command.size() || !std::isalpha(static_cast<unsigned char>(command[at])))
                return Answer::Error;
            ++at;
            digit(0);
            break;
        case 'S': {
            const Answer result = runSRegister(command, &at);
            if (result != Answer::Ok)
                return result;
            break;
        }
        case 'A':
            return extension_ ? extension_->answer(&info_) : Answer::NoCarrier;
        case 'D': {
            // The dial string runs to the end of the line; a trailing ';' returns to command
            // state at once, anything else waits for a carrier that only a fax modem's far end
            // sends.
            const bool returnToCommand = command.back() == ';';
            const std::string number =
                line.substr(at, line.size() - at - (returnToCommand ? 1 : 0));
            if (extension_)
                return extension_->dial(number, returnToCommand, &info_);
            return returnToCommand ? Answer::Ok : Answer::NoCarrier;
        }
        case '+': {
            if (!extension_)
                return Answer::Error;
            // An extended command runs to a ';' outside quotes; its text keeps its case, for
            // identifiers such as a fax station's name.
            std::size_t end = at;
            bool quoted = false;
            // Each double quote toggles quoting, so a ';' inside quotes stays in the command; the
            // ending ';' is later skipped as a separator.
            while (end < line.size() && (quoted || line[end] != ';')) {
                quoted = line[end] == '"' ? !quoted : quoted;
                ++end;
            }
            const Answer result = extension_->extended(line.substr(at, end - at), &info_);
            if (result != Answer::Ok)
                return result;
            at = end;
            break;
        }
        default:
            return Answer::Error;
        }
    }
    return Answer::Ok;
}

// Sn=v sets a register, Sn? reads it (three digits, as modems print them).
HayesModem::Answer HayesModem::runSRegister(const std::string& command, std::size_t* at) {
    // Returns -1 when no digit follows, so ATS=5 and ATS7= both answer Error.
    auto number = [&] {
        int value = 0;
        const std::size_t start = *at;
        while (*at < command.size() && std::isdigit(static_cast<unsigned char>(command[*at])))
            value = value * 10 + (command[(*at)++] - '0');
        return *at > start ? value : -1;
    };
    const int reg = number();
    if (reg < 0 || *at >= command.size())
        return Answer::Error;
    if (command[*at] == '?') {
        ++*at;
        char text[8];
        // operator[] creates a missing register as 0, so an unset register reads 000 and 5 reads
        // 005.
        std::snprintf(text, sizeof text, "%03d", sRegisters_[reg]);
        info_.emplace_back(text);
        return Answer::Ok;
    }
    if (command[(*at)++] != '=')
        return Answer::Error;
    const int value = number();
    if (value < 0 || value > 255)
        return Answer::Error;
    sRegisters_[reg] = value;
    return Answer::Ok;
}

std::string HayesModem::formatResult(Answer result) const {
    for (const ResultText& text : kResults) {
        if (text.answer == result)
            return verbose_ ? std::string("\r\n") + text.verbose + "\r\n"
                            : std::string(text.numeric) + "\r";
    }
    return {};
}

std::string HayesModem::formatInfo(const std::string& text) const {
    return verbose_ ? "\r\n" + text + "\r\n" : text + "\r\n";
}
