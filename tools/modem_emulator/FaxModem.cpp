/*
 * Emulates a Service Class 2.0 fax modem on a serial byte stream. receive() feeds host bytes
 * through one of three stream states: command lines, waiting for the host's trigger before a page
 * goes to it, or DLE-escaped page data coming from the host. Command lines go to commands_, with
 * this object set as its extension; answer, dial, hangUp, reset and extended produce the result
 * and information lines. ring() offers an incoming call and tick() paces its RINGs. Replies and
 * page data pile up in output_, events_ logs what happened, and a finished outgoing call is left
 * in finished_; each is drained by its take method.
 */
#include "FaxModem.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace {

using Answer = HayesModem::Answer;

// Control characters of the page-data protocol: DLE starts a two-byte escape, DC2/DC1 tell the
// modem to start sending a page, CAN aborts, DLE ETX ends a page, and DLE SUB stands for two DLEs.
constexpr char DLE = 0x10;
constexpr char ETX = 0x03;
constexpr char DC1 = 0x11;
constexpr char DC2 = 0x12;
constexpr char CAN = 0x18;
constexpr char SUB = 0x1a;

// The settings a host may read, test and set without further effect here: name, the range +X=?
// reports (and a set value must lie in), and the value after a reset.
struct ParameterSpec {
    const char* name;
    const char* range;
    const char* initial;
};

// Ranges are comma-separated groups in parentheses, each holding single values or low-high spans;
// withinRange parses exactly this form, and reset copies each initial into values_.
const ParameterSpec kParameters[] = {
    {"FLO", "(0-2)", "0"},                         // flow control
    {"FPP", "(0)", "0"},                           // packet protocol: none
    {"FBO", "(0-3)", "0"},                         // bit order (bit 0: phase C reversed)
    {"FCT", "(0-255)", "30"},                      // phase C timeout
    {"FNR", "(0,1),(0,1),(0,1),(0,1)", "0,0,0,0"}, // negotiation reports
    {"FIE", "(0,1)", "0"},                         // procedure interrupts
    {"FBU", "(0,1)", "0"},                         // HDLC frame reports
    {"FCR", "(0,1)", "1"},                         // capability to receive
    {"FCQ", "(0),(0)", "0,0"},                     // copy quality: left to the host
    {"FAP", "(0),(0),(0)", "0,0,0"},               // subaddress, selective polling, password: none
    {"FSP", "(0)", "0"},                           // polling: none
    {"FMS", "(0-5)", "0"},                         // minimum phase C speed
    {"FRY", "(0-255)", "0"},                       // ECM retry count
    {"FEA", "(0)", "0"},                           // phase C EOL alignment: none
    {"FPS", "(1-5)", "1"},                         // post-page response
};

// Station identifiers and addresses: up to 20 printable characters, in quotes.
const char* const kStrings[] = {"FLI", "FPI", "FSA", "FPA", "FPW", "FNS"};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Keeps empty parts: "1,,0" gives {"1","","0"} and "" gives {""}, so positions line up with range
// groups.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return parts;
        at = end + 1;
    }
}

// At most five digits, so the later std::stoi cannot overflow an int.
bool isNumber(const std::string& text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Whether "1,0,1" lies within "(0,1),(0-2),(1)": each value in one of its group's items.
bool withinRange(const std::string& range, const std::string& value) {
    // Splitting at every comma breaks groups apart: "(0,1),(0-2),(1)" gives "(0", "1)", "(0-2)",
    // "(1)". A "(" starts a new group and a ")" ends it, so the groups become {0,1}, {0..2}, {1}.
    const std::vector<std::string> groups = split(range, ',');
    std::vector<std::vector<std::pair<int, int>>> allowed;
    bool open = false;
    for (std::string item : groups) {
        if (!item.empty() && item.front() == '(') {
            allowed.emplace_back();
            item.erase(0, 1);
            open = true;
        }
        const bool closes = !item.empty() && item.back() == ')';
        if (closes)
            item.pop_back();
        const std::size_t dash = item.find('-');
        // With no dash, substr(0, npos) is the whole item, so low and high are the same value.
        const int low = std::stoi(item.substr(0, dash));
        const int high = dash == std::string::npos ? low : std::stoi(item.substr(dash + 1));
        if (open)
            allowed.back().emplace_back(low, high);
        open = open && !closes;
    }
    const std::vector<std::string> values = split(value, ',');
    // A setting without any value would leave the parameter with none to read back or act on.
    if (values.size() > allowed.size() ||
        std::all_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); }))
        return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty())
            continue;
        if (!isNumber(values[i]))
            return false;
        const int v = std::stoi(values[i]);
        if (std::none_of(allowed[i].begin(), allowed[i].end(),
                         [v](const auto& item) { return v >= item.first && v <= item.second; }))
            return false;
    }
    return true;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Doubles every DLE, as page data on the serial line must.
std::string stuffed(const std::string& data) {
    std::string line;
    line.reserve(data.size() + data.size() / 64 + 2);
    for (char c : data) {
        line += c;
        if (c == DLE)
            line += DLE;
    }
    return line;
}

// Mirrors the bit order within a byte, e.g. 0x01 becomes 0x80.
unsigned char reversedBits(unsigned char byte) {
    unsigned char reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        reversed |= ((byte >> bit) & 1) << (7 - bit);
    return reversed;
}

// Strips only leading T and P dial modifiers: "T0312" gives "0312", but "0T12" stays as it is.
std::string withoutDialModifiers(const std::string& number) {
    std::size_t start = 0;
    while (start < number.size() &&
           (std::toupper(number[start]) == 'T' || std::toupper(number[start]) == 'P'))
        ++start;
    return number.substr(start);
}

} // namespace

// reset() must run here so values_ holds every parameter before phaseCOrder reads FBO with at().
FaxModem::FaxModem(Settings settings) : settings_(std::move(settings)) {
    commands_.setExtension(this);
    reset();
}

// The state is checked per byte, so a switch made partway through a buffer (for example by DLE
// ETX) applies to the rest of that same buffer.
void FaxModem::receive(const std::string& bytes) {
    for (char c : bytes) {
        switch (stream_) {
        case Stream::Commands:
            commandByte(c);
            break;
        case Stream::AwaitingTrigger:
            triggerByte(c);
            break;
        case Stream::PageFromHost:
            pageByte(c);
            break;
        }
    }
}

// ring() sets nextRing_ to the ring time, so the first RING goes out on the first tick. With
// ringsBeforeGivingUp = 3 there are RINGs at t, t+i and t+2i, and at t+3i the call is dropped as
// unanswered.
void FaxModem::tick(Clock::time_point now) {
    if (call_ != Call::Ringing || now < nextRing_)
        return;
    if (ringsLeft_ == 0) {
        call_ = Call::None;
        offered_.clear();
        event("unanswered");
        return;
    }
    sendResult(Answer::Ring);
    --ringsLeft_;
    nextRing_ = now + settings_.ringInterval;
}

// Refuses while any call exists, for an empty page list, or for a page not 1728 dots wide; error
// must point to a string whenever false can be returned.
bool FaxModem::ring(std::vector<FaxPage> pages, Clock::time_point now, std::string* error) {
    if (call_ != Call::None) {
        *error = "a call is already on the line";
        return false;
    }
    if (pages.empty()) {
        *error = "a call needs at least one page";
        return false;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].width != 1728) {
            *error = "page " + std::to_string(i + 1) + " is " + std::to_string(pages[i].width) +
                     " dots wide; the line carries 1728";
            return false;
        }
    }
    offered_ = std::move(pages);
    call_ = Call::Ringing;
    nextRing_ = now;
    ringsLeft_ = settings_.ringsBeforeGivingUp;
    event("ringing " + std::to_string(offered_.size()) + " pages");
    return true;
}

// Each exchange hands over the accumulated data and leaves an empty one, so every chunk, event and
// transmission is returned once.
std::deque<FaxModem::Chunk> FaxModem::takeOutput() {
    return std::exchange(output_, {});
}

std::vector<std::string> FaxModem::takeEvents() {
    return std::exchange(events_, {});
}

std::optional<FaxModem::Transmission> FaxModem::takeTransmission() {
    return std::exchange(finished_, std::nullopt);
}

// Non-zero only while the host is sending page data, and then it is the negotiated session rate.
int FaxModem::inboundBitsPerSecond() const {
    return stream_ == Stream::PageFromHost ? session_.bitsPerSecond() : 0;
}

// CR ends a command: the echo and all reply pieces go out as one chunk with rate 0, unlike page
// chunks, which carry the session's bit rate.
void FaxModem::commandByte(char c) {
    if (c == '\r') {
        const HayesModem::Reply reply = commands_.handleLine(line_);
        line_.clear();
        std::string bytes = reply.echo;
        for (const std::string& piece : reply.pieces)
            bytes += piece;
        if (!bytes.empty())
            output_.push_back({bytes, 0});
        return;
    }
    // Line feeds, stray flow-control and trigger characters are no part of a command.
    if (static_cast<unsigned char>(c) < 0x20 || line_.size() >= 256)
        return;
    line_ += c;
}

// While waiting for the trigger, DC2 or DC1 sends the page and CAN aborts with +FHS:02 then OK;
// any other byte is ignored.
void FaxModem::triggerByte(char c) {
    if (c == DC2 || c == DC1) {
        sendPageToHost();
    } else if (c == CAN) {
        sendInfo("+FHS:02");
        sendResult(Answer::Ok);
        endCall("aborted by the host");
    }
}

// Unescaped bytes are page data. After a DLE, a second DLE gives one DLE and SUB gives two. ETX
// ends the page and waits for +FET. ",", ";" and "." end it with post-page message 0, 1 or 2. E.g.
// 'A' DLE DLE 'B' DLE '.' stores "A\x10B" and finishes the procedure.
void FaxModem::pageByte(char c) {
    if (!escape_) {
        if (c == DLE)
            escape_ = true;
        else
            page_ += c;
        return;
    }
    escape_ = false;
    switch (c) {
    case DLE:
        page_ += DLE;
        break;
    case SUB:
        page_ += std::string(2, DLE);
        break;
    case ETX:
        // The post-page message follows as +FET=n.
        endPageFromHost(-1);
        break;
    case ',':
        endPageFromHost(0);
        break;
    case ';':
        endPageFromHost(1);
        break;
    case '.':
        endPageFromHost(2);
        break;
    default:
        break; // an unknown DLE pair carries no data
    }
}

void FaxModem::sendPageToHost() {
    // Back to commands first, so the host's next command is parsed even if encoding fails.
    stream_ = Stream::Commands;
    // Pages are reduced to normal resolution unless the session negotiated fine (VR).
    const FaxPage page =
        session_.fine() ? offered_[nextPage_] : toNormalResolution(offered_[nextPage_]);
    std::string error;
    const std::string data = encodeForLine(page, session_.twoDimensional(), &error);
    // An empty encoding counts as failure: the call ends with hang-up status 90.
    if (data.empty()) {
        event("error " + error);
        sendInfo("+FHS:90");
        sendResult(Answer::Ok);
        endCall("call-ended");
        return;
    }
    // Page data is bit-ordered per FBO, DLE-doubled, terminated with DLE ETX, and paced at the
    // session bit rate.
    output_.push_back({stuffed(phaseCOrder(data)) + DLE + ETX, session_.bitsPerSecond()});
    const bool last = nextPage_ + 1 == offered_.size();
    sendInfo("+FPS:1," + std::to_string(page.height) + ",0,0,0");
    // +FET:2 marks the last page; otherwise 0 says more follow, and the next +FDR fetches it.
    sendInfo(last ? "+FET:2" : "+FET:0");
    sendResult(Answer::Ok);
    ++nextPage_;
    event("page-sent " + std::to_string(nextPage_) + " rows " + std::to_string(page.height) +
          " bytes " + std::to_string(data.size()) + " bps " +
          std::to_string(session_.bitsPerSecond()));
}

void FaxModem::endPageFromHost(int postPageMessage) {
    stream_ = Stream::Commands;
    // Each page keeps a copy of the session parameters in force when it arrived, so its rows can
    // be counted with the right coding.
    transmission_.pages.push_back({phaseCOrder(std::exchange(page_, {})), session_});
    const LinePage& page = transmission_.pages.back();
    event("page-received " + std::to_string(transmission_.pages.size()) + " rows " +
          std::to_string(countLineRows(page.data, page.parameters.twoDimensional())) + " bytes " +
          std::to_string(page.data.size()) + " bps " + std::to_string(session_.bitsPerSecond()));
    // After DLE ETX the result is held back until the host sends +FET.
    if (postPageMessage < 0) {
        awaitingPostPageMessage_ = true;
        return;
    }
    std::vector<std::string> info;
    const Answer result = postPage(postPageMessage, &info);
    for (const std::string& text : info)
        sendInfo(text);
    sendResult(result);
}

// The far end takes every page (MCF); after end-of-procedure it sends DCN and the call ends.
HayesModem::Answer FaxModem::postPage(int postPageMessage, std::vector<std::string>* info) {
    // The stored FPS becomes 1, the post-page response the far end gave; message 2 ends the call
    // as a complete transmission.
    awaitingPostPageMessage_ = false;
    values_["FPS"] = "1";
    info->push_back("+FPS:1");
    if (postPageMessage == 2) {
        info->push_back("+FHS:00");
        transmission_.complete = true;
        endCall("transmission-ended");
    }
    return Answer::Ok;
}

// Only an outgoing call yields a Transmission, which is moved into finished_ and replaced with an
// empty one; this must happen before call_ is cleared.
void FaxModem::endCall(const std::string& how) {
    if (call_ == Call::Outgoing)
        finished_ = std::exchange(transmission_, {});
    call_ = Call::None;
    stream_ = Stream::Commands;
    offered_.clear();
    page_.clear();
    escape_ = false;
    awaitingPostPageMessage_ = false;
    event(how);
}

void FaxModem::sendInfo(const std::string& text) {
    output_.push_back({commands_.formatInfo(text), 0});
}

void FaxModem::sendResult(Answer result) {
    output_.push_back({commands_.formatResult(result), 0});
}

std::string FaxModem::phaseCOrder(std::string data) const {
    // Bit 0 of FBO selects reversed bit order for phase C data; reversing twice restores the
    // bytes, so the same routine serves both directions.
    if (std::stoi(values_.at("FBO")) & 1) {
        for (char& c : data)
            c = static_cast<char>(reversedBits(static_cast<unsigned char>(c)));
    }
    return data;
}

Answer FaxModem::answer(std::vector<std::string>* info) {
    // A data modem does not complete a fax caller's handshake.
    if (call_ != Call::Ringing || serviceClass_ != "2.0")
        return Answer::NoCarrier;
    // The caller sends what the host can take: fine pages when it takes fine resolution, MR
    // coding when it takes two-dimensional data, A4 width, no error correction.
    session_ = SessionParameters::common(dcc_, SessionParameters::capabilities());
    // Fine resolution is used only when the host's DCC allows it and the first offered page is
    // fine; later pages follow that choice.
    session_[SessionParameters::VR] = dcc_.fine() && offered_.front().fine ? 1 : 0;
    session_[SessionParameters::WD] = 0;
    session_[SessionParameters::ST] = 0;
    call_ = Call::Incoming;
    nextPage_ = 0;
    info->push_back("+FCO");
    info->push_back("+FTI:" + quoted(settings_.remoteId));
    info->push_back("+FCS:" + session_.toString());
    event("answered");
    return Answer::Ok;
}

Answer FaxModem::dial(const std::string& number, bool returnToCommand,
                      std::vector<std::string>* info) {
    const std::string digits = withoutDialModifiers(number);
    event("dialled " + digits);
    // The number is logged even when the dial is refused; a dial that returns to command mode just
    // answers OK and starts no call.
    if (returnToCommand)
        return Answer::Ok;
    if (call_ != Call::None)
        return Answer::Error;
    // Only a fax modem reaches the fax machine at the far end.
    if (serviceClass_ != "2.0")
        return Answer::NoCarrier;
    call_ = Call::Outgoing;
    // A new outgoing call starts an empty, incomplete Transmission to the dialled digits.
    transmission_ = Transmission{digits, {}, false};
    info->push_back("+FCO");
    info->push_back("+FCI:" + quoted(settings_.remoteId));
    info->push_back("+FIS:" + SessionParameters::capabilities().toString());
    return Answer::Ok;
}

void FaxModem::hangUp() {
    if (call_ != Call::None)
        endCall("hung-up");
}

// Hangs up any call, then returns to data class 0 with full DCC and DIS capabilities, every
// parameter at its initial value and every string parameter as "".
void FaxModem::reset() {
    hangUp();
    serviceClass_ = "0";
    dcc_ = SessionParameters::capabilities();
    dis_ = SessionParameters::capabilities();
    values_.clear();
    for (const ParameterSpec& spec : kParameters)
        values_[spec.name] = spec.initial;
    for (const char* name : kStrings)
        values_[name] = quoted("");
}

Answer FaxModem::extended(const std::string& command, std::vector<std::string>* info) {
    // The name is the leading letters, upper-cased: "fbo=1" gives name "FBO" and operation "=1".
    std::size_t nameEnd = 0;
    while (nameEnd < command.size() && std::isalpha(static_cast<unsigned char>(command[nameEnd])))
        ++nameEnd;
    const std::string name = upper(command.substr(0, nameEnd));
    const std::string operation = command.substr(nameEnd);

    if (name == "FCLASS") {
        // FCLASS works in any class; only classes 0 and 2.0 can be set.
        if (operation == "=?")
            info->push_back("0,2.0");
        else if (operation == "?")
            info->push_back(serviceClass_);
        else if (operation == "=0" || operation == "=2.0")
            serviceClass_ = operation.substr(1);
        else
            return Answer::Error;
        return Answer::Ok;
    }
    // The fax commands exist only while the modem is a fax modem.
    if (serviceClass_ != "2.0")
        return Answer::Error;
    if (name == "FMI" || name == "FMM" || name == "FMR") {
        if (operation != "?")
            return Answer::Error;
        info->push_back(name == "FMI"   ? settings_.manufacturer
                        : name == "FMM" ? settings_.model
                                        : settings_.revision);
        return Answer::Ok;
    }
    if (name == "FCC")
        return sessionParameters(&dcc_, operation, info);
    if (name == "FIS")
        return sessionParameters(&dis_, operation, info);
    if (name == "FCS") {
        if (operation != "?")
            return Answer::Error;
        info->push_back(session_.toString());
        return Answer::Ok;
    }
    // Commands with nothing after the name are actions; FKS/FK aborts a call with +FHS:02 and
    // still answers OK when there is none.
    if (operation.empty()) {
        if (name == "FKS" || name == "FK") {
            if (call_ != Call::None) {
                info->push_back("+FHS:02");
                endCall("aborted by the host");
            }
            return Answer::Ok;
        }
        if (name == "FDR")
            return receiveNextPage(info);
        if (name == "FDT")
            return transmitNextPage(info);
        return Answer::Error;
    }
    if (name == "FET") {
        // +FET is valid only after a page ended with DLE ETX, and only as "=0", "=1" or "=2".
        if (!awaitingPostPageMessage_ || operation.size() != 2 || operation[0] != '=' ||
            operation[1] < '0' || operation[1] > '2')
            return Answer::Error;
        return postPage(operation[1] - '0', info);
    }
    return parameter(name, operation, info);
}

Answer FaxModem::parameter(const std::string& name, const std::string& operation,
                           std::vector<std::string>* info) {
    const auto value = values_.find(name);
    if (value == values_.end())
        return Answer::Error;
    // Stored values are never empty, since initial values are non-empty and an empty numeric
    // setting fails withinRange, so front() is reached only on a value with at least one
    // character.
    const bool isString = value->second.front() == '"';
    const ParameterSpec* spec = nullptr;
    // spec stays null for string parameters; only numeric ones use it below.
    for (const ParameterSpec& candidate : kParameters)
        spec = name == candidate.name ? &candidate : spec;
    if (operation == "?") {
        info->push_back(value->second);
        return Answer::Ok;
    }
    if (operation == "=?") {
        info->push_back(isString ? "(20),(32-127)" : spec->range);
        return Answer::Ok;
    }
    // operation is non-empty here, because empty operations were handled in extended().
    const std::string setting = operation.substr(1);
    if (operation.front() != '=')
        return Answer::Error;
    if (isString) {
        // A string setting must be quoted and at most 22 characters with its quotes, i.e. up to 20
        // inside.
        if (setting.size() < 2 || setting.front() != '"' || setting.back() != '"' ||
            setting.size() > 22)
            return Answer::Error;
    } else if (!withinRange(spec->range, setting)) {
        return Answer::Error;
    }
    value->second = setting;
    return Answer::Ok;
}

Answer FaxModem::sessionParameters(SessionParameters* target, const std::string& operation,
                                   std::vector<std::string>* info) {
    if (operation == "=?") {
        info->push_back(SessionParameters::capabilityRange());
        return Answer::Ok;
    }
    if (operation == "?") {
        info->push_back(target->toString());
        return Answer::Ok;
    }
    if (operation.empty() || operation.front() != '=' || !target->assign(operation.substr(1)))
        return Answer::Error;
    return Answer::Ok;
}

// +FDR: the next page of the incoming call, or, after the last one, the caller's disconnect.
Answer FaxModem::receiveNextPage(std::vector<std::string>* info) {
    if (call_ != Call::Incoming)
        return Answer::Error;
    // Once every offered page has gone out, the next +FDR reports hang-up status 00 and ends the
    // call.
    if (nextPage_ == offered_.size()) {
        info->push_back("+FHS:00");
        endCall("call-delivered " + std::to_string(nextPage_) + " pages");
        return Answer::Ok;
    }
    // CONNECT, then the page is sent only after the host's DC2/DC1 trigger.
    stream_ = Stream::AwaitingTrigger;
    return Answer::Connect;
}

// +FDT: the host sends a page; the far end receives with what +FIS asks and it can take.
Answer FaxModem::transmitNextPage(std::vector<std::string>* info) {
    // A new page is refused while the previous one still waits for its +FET.
    if (call_ != Call::Outgoing || awaitingPostPageMessage_)
        return Answer::Error;
    // The session is renegotiated from the current +FIS for every page, so the host may change it
    // between pages.
    session_ = SessionParameters::common(dis_, SessionParameters::capabilities());
    info->push_back("+FCS:" + session_.toString());
    stream_ = Stream::PageFromHost;
    page_.clear();
    escape_ = false;
    return Answer::Connect;
}
