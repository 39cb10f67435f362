#pragma once

#include "FaxPages.h"
#include "HayesModem.h"
#include "SessionParameters.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A Class 2.0 fax modem (ITU-T T.32) as a fax server drives it, with the far end of the line
// played by the modem itself: an incoming call offers pages of the test's choosing, and a call
// the host dials is answered by a fax machine that keeps whatever the host transmits.
//
// It only turns bytes from the host into bytes for the host; the caller moves them over the
// line, keeps time and writes files. Bytes for the host come in chunks: page data carries the
// bit rate the session runs at, so a caller may pace it as a real line would.
class FaxModem : private HayesModem::Extension {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        std::string manufacturer = "Tovalde test bench";
        std::string model = "Class 2.0 line emulator";
        std::string revision = "1.0";
        // The far end's station identifier: the caller's TSI on an incoming call, the called
        // machine's CSI on a dialled one.
        std::string remoteId = "+81 3 5555 0000";
        std::chrono::milliseconds ringInterval{1000};
        int ringsBeforeGivingUp = 10;
    };

    struct Chunk {
        std::string bytes;
        int bitsPerSecond = 0; // 0: not line data, sent as fast as the host takes it
    };

    // A call the host dialled: the number and the pages as they arrived.
    struct Transmission {
        std::string number;
        std::vector<LinePage> pages;
        bool complete = false; // ended by end-of-procedure, not by a hang-up
    };

    explicit FaxModem(Settings settings);

    // Bytes the host wrote.
    void receive(const std::string& bytes);
    // Timers (the ringing of an incoming call).
    void tick(Clock::time_point now);

    // A call comes in: RING until the host answers. False (with the reason) while a call is on.
    bool ring(std::vector<FaxPage> pages, Clock::time_point now, std::string* error);

    std::deque<Chunk> takeOutput();
    // What happened on the line since the last call, one line of text each, for the caller to
    // report ("answered", "page-sent 1 rows 2200 bytes 14820 bps 14400", "dialled 0312345678").
    std::vector<std::string> takeEvents();
    // A finished transmission (the host's call ended), once.
    std::optional<Transmission> takeTransmission();

    // The bit rate of the page data the host is sending now; 0 outside page data.
    int inboundBitsPerSecond() const;

private:
    enum class Call { None, Ringing, Incoming, Outgoing };
    enum class Stream { Commands, AwaitingTrigger, PageFromHost };

    HayesModem::Answer answer(std::vector<std::string>* info) override;
    HayesModem::Answer dial(const std::string& number, bool returnToCommand,
                            std::vector<std::string>* info) override;
    void hangUp() override;
    void reset() override;
    HayesModem::Answer extended(const std::string& command,
                                std::vector<std::string>* info) override;

    HayesModem::Answer parameter(const std::string& name, const std::string& operation,
                                 std::vector<std::string>* info);
    HayesModem::Answer sessionParameters(SessionParameters* target, const std::string& operation,
                                         std::vector<std::string>* info);
    HayesModem::Answer receiveNextPage(std::vector<std::string>* info);
    HayesModem::Answer postPage(int postPageMessage, std::vector<std::string>* info);
    HayesModem::Answer transmitNextPage(std::vector<std::string>* info);

    void commandByte(char c);
    void triggerByte(char c);
    void pageByte(char c);
    void sendPageToHost();
    void endPageFromHost(int postPageMessage);
    void endCall(const std::string& how);
    void sendInfo(const std::string& text);
    void sendResult(HayesModem::Answer result);
    void event(const std::string& text) { events_.push_back(text); }
    std::string phaseCOrder(std::string data) const;

    Settings settings_;
    HayesModem commands_;
    std::string line_;
    std::deque<Chunk> output_;
    std::vector<std::string> events_;
    std::optional<Transmission> finished_;

    // The modem's settings, as the host gives them.
    std::string serviceClass_ = "0";
    SessionParameters dcc_ = SessionParameters::capabilities(); // +FCC
    SessionParameters dis_ = SessionParameters::capabilities(); // +FIS
    std::map<std::string, std::string> values_; // the other settings, by name (e.g. "FBO")

    // The call.
    Call call_ = Call::None;
    Stream stream_ = Stream::Commands;
    SessionParameters session_; // what the pages on the line use
    std::vector<FaxPage> offered_;
    std::size_t nextPage_ = 0;
    Clock::time_point nextRing_;
    int ringsLeft_ = 0;
    Transmission transmission_;
    std::string page_;
    bool escape_ = false;
    bool awaitingPostPageMessage_ = false;
};
