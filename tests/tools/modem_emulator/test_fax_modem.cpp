/*
 * Drives the fax modem emulator directly, as a host would over the serial line. Host feeds command
 * text and raw bytes into FaxModem::receive and sorts what takeOutput returns into reply lines and
 * page data. Tests take the modem through set-up, through incoming calls driven by ring and tick
 * on a fixed clock, and through outgoing calls read back with takeTransmission. Page data crosses
 * the line DLE-stuffed: unstuffed and stuffed convert it, and decoded turns captured line pages
 * into FaxPage values through a temporary TIFF, so results compare as images. Each Host owns its
 * own modem, so state carries over only between the commands of one test.
 */
#include "FaxModem.h"
#include "SampleFaxPages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
// The serial line's data link escape: inside page data a DLE starts a two-byte sequence, so a DLE
// that belongs to the data travels doubled.
constexpr char DLE = 0x10;

// Every Host's modem uses these. remoteId is the identity the far end reports in +FTI and +FCI.
// With a 6 s interval and 3 rings, ticks at 0, 6 and 12 s ring, and the tick at 18 s gives up, as
// the unanswered-call test checks.
FaxModem::Settings settings() {
    FaxModem::Settings settings;
    settings.remoteId = "+81 3 1111 2222";
    settings.ringInterval = std::chrono::seconds(6);
    settings.ringsBeforeGivingUp = 3;
    return settings;
}

// The host's side of the line: commands in, replies out as lines, page data apart.
class Host {
public:
    FaxModem modem{settings()};
    // Filled by replies(): each chunk the modem sent with a nonzero bit rate, in order. Tests
    // clear it once they have checked a page.
    std::vector<std::pair<std::string, int>> pageData; // bytes as sent, bit rate

    // Appends the CR that ends a command line and returns what the modem answered, with page data
    // set aside in pageData.
    Lines say(const std::string& command) {
        modem.receive(command + "\r");
        return replies();
    }
    // Raw bytes, such as page data or the trigger, sent without a CR.
    Lines send(const std::string& bytes) {
        modem.receive(bytes);
        return replies();
    }
    // Drains the modem's output, so a second call returns only what came after the first.
    Lines replies() {
        std::string text;
        for (FaxModem::Chunk& chunk : modem.takeOutput()) {
            if (chunk.bitsPerSecond > 0)
                pageData.emplace_back(std::move(chunk.bytes), chunk.bitsPerSecond);
            else
                text += chunk.bytes;
        }
        // Echoes end in CR, replies are framed by CR LF: a line is what lies between them.
        Lines lines;
        // CR and LF both end a line and empty lines are dropped, so "\r\nOK\r\n" yields just "OK".
        // Text after the last CR or LF is not returned.
        std::string current;
        for (char c : text) {
            if (c != '\r' && c != '\n')
                current += c;
            else if (!current.empty())
                lines.push_back(std::exchange(current, {}));
        }
        return lines;
    }
    // ATE0 itself is still echoed, because echo stays on until it runs. A failing ASSERT returns
    // only from this helper, and the calling test goes on.
    void enterFaxClass() {
        ASSERT_EQ(say("ATE0"), Lines({"ATE0", "OK"})) << "echoed while echo was on";
        ASSERT_EQ(say("AT+FCLASS=2.0"), Lines({"OK"}));
    }
};

// Undoes the serial line's escapes; the page's data up to <DLE><ETX>.
std::string unstuffed(const std::string& line) {
    std::string data;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != DLE) {
            data += line[i];
            continue;
        }
        // A DLE followed by ETX ends the page. Any other byte after a DLE is taken literally, so
        // DLE DLE gives one DLE. Bytes after the <DLE><ETX> are ignored.
        if (line.at(++i) == '\x03')
            return data;
        data += line[i];
    }
    ADD_FAILURE() << "page data without <DLE><ETX>";
    return data;
}

// Doubles each DLE, so "\x10A" becomes "\x10\x10A". The caller appends the closing <DLE> sequence
// itself.
std::string stuffed(const std::string& data) {
    std::string line;
    for (char c : data) {
        line += c;
        if (c == DLE)
            line += DLE;
    }
    return line;
}

// Comparing decoded images rather than line bytes lets differently coded pages still match. The
// temporary folder and its TIFF go away when dir leaves scope.
std::vector<FaxPage> decoded(const std::vector<LinePage>& line) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("pages.tif")).toStdString();
    std::string error;
    std::vector<FaxPage> pages;
    EXPECT_TRUE(writeLinePages(path, line, &error)) << error;
    EXPECT_TRUE(readFaxPages(path, &pages, &error)) << error;
    return pages;
}

} // namespace

// Each case starts from the modem's capabilities. Accepted text replaces fields from the left; an
// empty or missing field keeps its value and blanks around a value are ignored, so "0,3" gives
// "0,3,2,2,1,0,0,0". A refused text (a value beyond the capabilities, a ninth field, or no number)
// ends with the capabilities' own text.
TEST(SessionParametersText, AssignKeepsEmptyFieldsAndRefusesWhatTheModemCannotDo) {
    struct Case {
        const char* text;
        bool accepted;
        const char* after;
    };
    const Case cases[] = {
        {"1,5,0,2,1,0,0,0", true, "1,5,0,2,1,0,0,0"},
        {"0,3", true, "0,3,2,2,1,0,0,0"},
        {",,,,0", true, "1,5,2,2,0,0,0,0"},
        {" 1 , 2 ", true, "1,2,2,2,1,0,0,0"},
        {"2,5,0,2,1,0,0,0", false, "1,5,2,2,1,0,0,0"}, // no 400-line resolution
        {"1,5,0,2,1,1,0,0", false, "1,5,2,2,1,0,0,0"}, // no error correction
        {"1,5,0,2,1,0,0,0,0", false, "1,5,2,2,1,0,0,0"},
        {"x", false, "1,5,2,2,1,0,0,0"},
    };
    for (const Case& c : cases) {
        SessionParameters parameters = SessionParameters::capabilities();
        EXPECT_EQ(parameters.assign(c.text), c.accepted) << c.text;
        EXPECT_EQ(parameters.toString(), c.after) << c.text;
    }
    // A default SessionParameters accepts this slower set. Its common with the capabilities is
    // that same set again, and its bit rate is 9600.
    SessionParameters slow;
    ASSERT_TRUE(slow.assign("1,3,0,2,0,0,0,4"));
    EXPECT_EQ(SessionParameters::common(slow, SessionParameters::capabilities()).toString(),
              "1,3,0,2,0,0,0,4");
    EXPECT_EQ(slow.bitsPerSecond(), 9600);
}

// What a fax server asks while it sets the modem up, and what it must get back.
TEST(FaxModemCommands, AnswersTheSetUpAFaxServerDoes) {
    // One modem answers the whole table, so order matters: echo is on for the first two commands,
    // and +FMI? errors until +FCLASS=2.0 has run.
    Host host;
    struct Case {
        const char* command;
        Lines reply;
    };
    const Case cases[] = {
        {"ATZ", {"ATZ", "OK"}},
        {"ATE0", {"ATE0", "OK"}},
        {"ATS0=0", {"OK"}},
        {"ATS7=60", {"OK"}},
        {"ATS7?", {"060", "OK"}},
        {"AT&K3", {"OK"}},
        {"ATL0M1", {"OK"}},
        {"AT+FMI?", {"ERROR"}}, // not yet a fax modem
        {"AT+FCLASS=?", {"0,2.0", "OK"}},
        {"AT+FCLASS=1", {"ERROR"}},
        {"AT+FCLASS=2.0", {"OK"}},
        {"AT+FCLASS?", {"2.0", "OK"}},
        {"AT+FMI?", {"Tovalde test bench", "OK"}},
        {"AT+FMM?", {"Class 2.0 line emulator", "OK"}},
        {"AT+FMR?", {"1.0", "OK"}},
        {"AT+FCC=?", {"(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)", "OK"}},
        {"AT+FCQ=?", {"(0),(0)", "OK"}},
        {"AT+FAP=?", {"(0),(0),(0)", "OK"}},
        {"AT+FSP=?", {"(0)", "OK"}},
        {"AT+FSP=1", {"ERROR"}}, // no polling
        {"AT+FLO=2", {"OK"}},
        {"AT+FLO?", {"2", "OK"}},
        {"AT+FNR=1,1,1,1", {"OK"}},
        {"AT+FNR=1,1,1,2", {"ERROR"}},
        {"AT+FCC=1,5,2,2,1,0,0,0", {"OK"}},
        {"AT+FCC?", {"1,5,2,2,1,0,0,0", "OK"}},
        {"AT+FCC=1,6,2,2,1,0,0,0", {"ERROR"}},
        {"AT+FLI=\"Line one\"", {"OK"}},
        {"AT+FLI?", {"\"Line one\"", "OK"}},
        {"AT+FLI=\"far more than twenty characters\"", {"ERROR"}},
        {"AT+FCLASS=2.0;+FBO=0", {"OK"}},
        {"AT+FBO=", {"ERROR"}},
        {"AT+FNR=,,,", {"ERROR"}},
        {"AT+FBO?", {"0", "OK"}},
        {"AT+FXYZ=1", {"ERROR"}},
        {"ATY", {"ERROR"}},
        {"AT+FDT", {"ERROR"}}, // no call
        {"AT+FDR", {"ERROR"}},
        {"ATA", {"NO CARRIER"}}, // nothing rings
        {"ATH0", {"OK"}},
    };
    // Each command's lines, echo included, must match exactly.
    for (const Case& c : cases)
        EXPECT_EQ(host.say(c.command), c.reply) << c.command;
    // Echo is still off from ATE0, so ATZ itself is not echoed. The next command is echoed and
    // reports class 0.
    EXPECT_EQ(host.say("ATZ"), Lines({"OK"}));
    EXPECT_EQ(host.say("AT+FCLASS?"), Lines({"AT+FCLASS?", "0", "OK"}))
        << "ATZ resets the class and the echo";
}

// An incoming call as a fax server receives it: ring, answer, the caller's identity and
// session, then per page +FDR, the trigger, the page data and the post-page reports.
TEST(FaxModemIncomingCall, DeliversEveryPageWithTheReportsAFaxServerWaitsFor) {
    Host host;
    host.enterFaxClass();
    // The host's capabilities bound the session. The +FCS after ATA repeats them, and they give
    // the 9600 bit/s page data rate checked below.
    ASSERT_EQ(host.say("AT+FCC=1,3,0,2,1,0,0,0"), Lines({"OK"}));
    const std::vector<FaxPage> pages = sampleFaxPages(2, 1500, true);
    // The clock starts at a fixed epoch, so each tick lands at an exact offset.
    const auto start = FaxModem::Clock::time_point{};
    std::string error;
    ASSERT_TRUE(host.modem.ring(pages, start, &error)) << error;
    // A second call cannot ring while the first is pending.
    EXPECT_FALSE(host.modem.ring(pages, start, &error));

    // The first RING comes on the first tick; the next comes only once the 6 s ring interval has
    // passed.
    host.modem.tick(start);
    EXPECT_EQ(host.replies(), Lines({"RING"}));
    host.modem.tick(start + std::chrono::seconds(5));
    EXPECT_EQ(host.replies(), Lines({})) << "the next ring comes after the ring interval";
    host.modem.tick(start + std::chrono::seconds(6));
    EXPECT_EQ(host.replies(), Lines({"RING"}));

    EXPECT_EQ(host.say("ATA"),
              Lines({"+FCO", "+FTI:\"+81 3 1111 2222\"", "+FCS:1,3,0,2,1,0,0,0", "OK"}));
    std::vector<LinePage> received;
    // The first page ends with +FET:0 and the last with +FET:2, each after an +FPS reporting 1500
    // rows.
    for (const char* postPageMessage : {"+FET:0", "+FET:2"}) {
        EXPECT_EQ(host.say("AT+FDR"), Lines({"CONNECT"}));
        EXPECT_TRUE(host.pageData.empty()) << "no data before the host's trigger";
        // The trigger byte starts the page: its data and the post-page reports come back in the
        // same output.
        EXPECT_EQ(host.send("\x12"), Lines({"+FPS:1,1500,0,0,0", postPageMessage, "OK"}));
        ASSERT_EQ(host.pageData.size(), 1u);
        EXPECT_EQ(host.pageData[0].second, 9600);
        // The page data arrives stuffed and ended by <DLE><ETX>; the session text tells decoded
        // how it is coded.
        LinePage page{unstuffed(host.pageData[0].first), {}};
        ASSERT_TRUE(page.parameters.assign("1,3,0,2,1,0,0,0"));
        received.push_back(page);
        host.pageData.clear();
    }
    // An +FDR after the last page ends the call with +FHS:00 instead of CONNECT.
    EXPECT_EQ(host.say("AT+FDR"), Lines({"+FHS:00", "OK"}));
    EXPECT_EQ(decoded(received), pages);
    const Lines events = host.modem.takeEvents();
    // Events come in this order: ringing, answered, one page-sent per page, then call-delivered.
    // The byte counts at the end of page-sent are not compared.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "ringing 2 pages");
    EXPECT_EQ(events[1], "answered");
    EXPECT_EQ(events[2].rfind("page-sent 1 rows 1500 bytes ", 0), 0u) << events[2];
    EXPECT_EQ(events[3].rfind("page-sent 2 rows 1500 bytes ", 0), 0u) << events[3];
    EXPECT_EQ(events[4], "call-delivered 2 pages");
}

// The caller sends what the answering host can take.
TEST(FaxModemIncomingCall, SendsInTheResolutionAndCodingTheHostCanReceive) {
    // Each case gives the host's capabilities, whether the sample page is fine, the session the
    // caller chooses and the rows it sends.
    struct Case {
        const char* capabilities; // the host's +FCC
        bool fineDocument;
        const char* session;
        int rows;
    };
    const Case cases[] = {
        {"1,5,0,2,1,0,0,0", true, "1,5,0,2,1,0,0,0", 800},
        {"0,5,0,2,1,0,0,0", true, "0,5,0,2,1,0,0,0", 400},  // fine pages halved
        {"1,5,0,2,0,0,0,0", true, "1,5,0,2,0,0,0,0", 800},  // one-dimensional only
        {"1,2,0,0,1,0,0,0", false, "0,2,0,0,1,0,0,0", 800}, // normal pages stay normal
    };
    for (const Case& c : cases) {
        // A fresh Host per case, so no setting carries over.
        Host host;
        host.enterFaxClass();
        ASSERT_EQ(host.say(std::string("AT+FCC=") + c.capabilities), Lines({"OK"}));
        std::string error;
        const FaxPage page = sampleFaxPage(1, 800, c.fineDocument);
        ASSERT_TRUE(host.modem.ring({page}, {}, &error)) << error;
        const Lines answer = host.say("ATA");
        ASSERT_EQ(answer.size(), 4u);
        EXPECT_EQ(answer[2], std::string("+FCS:") + c.session);
        host.say("AT+FDR");
        // 400 rows for an 800-row fine page means the caller halved it for a host without fine
        // resolution.
        EXPECT_EQ(host.send("\x12").front(), "+FPS:1," + std::to_string(c.rows) + ",0,0,0");
        LinePage line{unstuffed(host.pageData.at(0).first), {}};
        ASSERT_TRUE(line.parameters.assign(c.session));
        const std::vector<FaxPage> pages = decoded({line});
        ASSERT_EQ(pages.size(), 1u);
        // Only a halved page is compared with toNormalResolution. A normal page sent to a host
        // that takes fine pages stays normal with its 800 rows.
        EXPECT_EQ(pages[0], c.fineDocument && c.rows == 400 ? toNormalResolution(page) : page)
            << c.capabilities;
    }
}

TEST(FaxModemIncomingCall, RefusesPagesOfAnotherWidthAndStopsRingingUnanswered) {
    Host host;
    FaxPage wide = sampleFaxPage(1, 10, false);
    // ring refuses a page 2048 wide, and its error names that width. An empty page list is refused
    // too.
    wide.width = 2048;
    std::string error;
    EXPECT_FALSE(host.modem.ring({wide}, {}, &error));
    EXPECT_NE(error.find("2048"), std::string::npos) << error;
    EXPECT_FALSE(host.modem.ring({}, {}, &error));

    ASSERT_TRUE(host.modem.ring({sampleFaxPage(1, 10, false)}, {}, &error));
    // No +FCLASS was set, so the modem answers as a data modem with NO CARRIER while the call
    // keeps ringing.
    EXPECT_EQ(host.say("ATA"), Lines({"ATA", "NO CARRIER"})) << "answered as a data modem";
    // Ticks at 0, 6, 12 and 18 s give three RINGs, then the unanswered event. After that, ATA
    // finds no call.
    for (int ring = 0; ring < 4; ++ring)
        host.modem.tick(FaxModem::Clock::time_point{} + std::chrono::seconds(6 * ring));
    EXPECT_EQ(host.replies(), Lines({"RING", "RING", "RING"}));
    EXPECT_EQ(host.modem.takeEvents(), Lines({"ringing 1 pages", "unanswered"}));
    EXPECT_EQ(host.say("ATA"), Lines({"ATA", "NO CARRIER"}));
}

// A call the host dials: the far end answers as a fax machine and keeps the pages as sent,
// whatever escapes the host used and however it ends each page.
TEST(FaxModemTransmission, KeepsEveryPageTheHostSends) {
    Host host;
    host.enterFaxClass();
    // Dialling reports the far end's identity, and its capabilities in +FIS. The host then sets
    // its own session with AT+FIS.
    EXPECT_EQ(host.say("ATDT0312345678"),
              Lines({"+FCO", "+FCI:\"+81 3 1111 2222\"", "+FIS:1,5,2,2,1,0,0,0", "OK"}));
    EXPECT_EQ(host.say("AT+FIS=1,5,0,2,1,0,0,0"), Lines({"OK"}));
    const std::vector<FaxPage> pages = sampleFaxPages(3, 600, true);
    std::string error;

    // Page 1 ends with MPS sent as <DLE><,>.
    EXPECT_EQ(host.say("AT+FDT"), Lines({"+FCS:1,5,0,2,1,0,0,0", "CONNECT"}));
    // While a page is open the modem takes data at the session's rate, 14400 bit/s for these
    // parameters, and reports 0 once the page has ended.
    EXPECT_EQ(host.modem.inboundBitsPerSecond(), 14400);
    const std::string first = encodeForLine(pages[0], true, &error);
    // The whole page goes in one write. <DLE><,> ends it with more to follow and is answered
    // +FPS:1 and OK.
    EXPECT_EQ(host.send(stuffed(first) + DLE + ","), Lines({"+FPS:1", "OK"}));
    EXPECT_EQ(host.modem.inboundBitsPerSecond(), 0);
    EXPECT_EQ(host.say("AT+FPS?"), Lines({"1", "OK"}));

    // Page 2 in pieces, DLE escaped both ways T.32 allows, ended by <DLE><ETX> and +FET=0.
    EXPECT_EQ(host.say("AT+FDT"), Lines({"+FCS:1,5,0,2,1,0,0,0", "CONNECT"}));
    std::string second = encodeForLine(pages[1], true, &error);
    std::string escaped;
    // Each pair of data DLEs becomes DLE followed by 0x1a, the two-byte form for two DLEs. Every
    // other byte is stuffed on its own, so a lone DLE is still doubled.
    for (std::size_t i = 0; i < second.size(); ++i) {
        if (second[i] == DLE && i + 1 < second.size() && second[i + 1] == DLE) {
            escaped += std::string{DLE, 0x1a};
            ++i;
        } else {
            escaped += stuffed(std::string(1, second[i]));
        }
    }
    // When the byte before the midpoint is a DLE, the cut moves one byte on, keeping that DLE with
    // the byte after it. For 100 bytes with a DLE at index 49, the cut is at 51. Neither piece
    // draws a reply.
    const std::size_t half = escaped.size() / 2 + (escaped[escaped.size() / 2 - 1] == DLE);
    EXPECT_EQ(host.send(escaped.substr(0, half)), Lines({}));
    EXPECT_EQ(host.send(escaped.substr(half) + DLE + "\x03"), Lines({}));
    // Ended by <DLE><ETX>, the page gets its +FPS only once +FET=0 gives the post-page message.
    EXPECT_EQ(host.say("AT+FET=0"), Lines({"+FPS:1", "OK"}));

    // Page 3 ends the call with EOP.
    EXPECT_EQ(host.say("AT+FDT"), Lines({"+FCS:1,5,0,2,1,0,0,0", "CONNECT"}));
    // <DLE><.> ends the last page, and the modem closes the call with +FHS:00.
    EXPECT_EQ(host.send(stuffed(encodeForLine(pages[2], true, &error)) + DLE + "."),
              Lines({"+FPS:1", "+FHS:00", "OK"}));

    // The capture can be taken only once: after its number, completeness and pages are read,
    // nothing is left.
    const auto transmission = host.modem.takeTransmission();
    ASSERT_TRUE(transmission);
    EXPECT_EQ(transmission->number, "0312345678");
    EXPECT_TRUE(transmission->complete);
    EXPECT_EQ(decoded(transmission->pages), pages);
    EXPECT_FALSE(host.modem.takeTransmission());
    EXPECT_EQ(host.say("AT+FDT"), Lines({"ERROR"})) << "the call is over";
}

TEST(FaxModemTransmission, ReversedBitOrderAndAHangUpBeforeTheEnd) {
    Host host;
    host.enterFaxClass();
    // With +FBO=1 the modem takes each byte's bits in reverse order. The loop below reverses them
    // (0x01 becomes 0x80), and the captured page must still decode to the original.
    host.say("AT+FBO=1");
    host.say("ATD0312345678");
    host.say("AT+FIS=0,5,0,2,0,0,0,0");
    const FaxPage page = sampleFaxPage(2, 300, false);
    std::string error;
    std::string data = encodeForLine(page, false, &error);
    for (char& c : data) {
        unsigned char reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed |= ((static_cast<unsigned char>(c) >> bit) & 1) << (7 - bit);
        c = static_cast<char>(reversed);
    }
    host.say("AT+FDT");
    EXPECT_EQ(host.send(stuffed(data) + DLE + ","), Lines({"+FPS:1", "OK"}));
    // Hanging up after an MPS leaves the transmission marked incomplete, but the page already sent
    // is kept.
    EXPECT_EQ(host.say("ATH0"), Lines({"OK"}));
    const auto transmission = host.modem.takeTransmission();
    ASSERT_TRUE(transmission);
    EXPECT_FALSE(transmission->complete);
    EXPECT_EQ(decoded(transmission->pages), std::vector<FaxPage>{page});
}

// A pager call through the same modem: the dial string ends in ';', no fax call starts.
TEST(FaxModemTransmission, VoiceDialReturnsToCommandStateAndNoDataCallReachesAFaxMachine) {
    Host host;
    // Dialled with ';', the modem goes back to command state with OK. The next dial, in data mode
    // since no fax class was set, reaches no fax machine and gives NO CARRIER. Both dials are
    // recorded as events.
    EXPECT_EQ(host.say("ATDT0312345678;"), Lines({"ATDT0312345678;", "OK"}));
    EXPECT_EQ(host.say("ATDT0312345678"), Lines({"ATDT0312345678", "NO CARRIER"}))
        << "in data mode";
    EXPECT_EQ(host.modem.takeEvents(), Lines({"dialled 0312345678", "dialled 0312345678"}));
    EXPECT_FALSE(host.modem.takeTransmission());
}
