/*
 * Holds the eight session parameters as small integers, checks and parses the comma-separated text
 * a host sends, prints them back, and combines two stations' parameters into the set both support.
 * Every value assign accepts lies within kMaxima, which keeps pageWidth's table index in range.
 */
#include "SessionParameters.h"

#include <algorithm>
#include <cctype>

namespace {

// The largest value of each field this modem accepts.
constexpr std::array<int, SessionParameters::Count> kMaxima{1, 5, 2, 2, 1, 0, 0, 7};

} // namespace

SessionParameters SessionParameters::capabilities() {
    SessionParameters best;
    best.values = kMaxima;
    // A receiver's scan time is the least it needs: none.
    best[ST] = 0;
    return best;
}

std::string SessionParameters::capabilityRange() {
    return "(0,1),(0-5),(0-2),(0-2),(0-1),(0),(0),(0-7)";
}

bool SessionParameters::assign(const std::string& text) {
    std::array<int, Count> next = values;
    std::size_t field = 0;
    std::size_t at = 0;
    while (true) {
        // A missing comma gives npos, clamped to the text's end so the last field is taken.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        std::string item = text.substr(at, comma - at);
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        // Checked before the item, so even an empty ninth field, as after a trailing comma, fails.
        if (field >= Count)
            return false;
        if (!item.empty()) {
            // At most three digits keeps stoi from overflowing; "1,,2" sets VR to 1 and WD to 2
            // and keeps BR.
            if (item.size() > 3 || !std::all_of(item.begin(), item.end(), [](unsigned char c) {
                    return std::isdigit(c) != 0;
                }))
                return false;
            const int value = std::stoi(item);
            if (value > kMaxima[field])
                return false;
            next[field] = value;
        }
        ++field;
        if (comma == text.size())
            break;
        at = comma + 1;
    }
    // Values change only here, after every field passed, so a failure leaves them as they were.
    values = next;
    return true;
}

std::string SessionParameters::toString() const {
    std::string text;
    for (int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

SessionParameters SessionParameters::common(const SessionParameters& a,
                                            const SessionParameters& b) {
    SessionParameters both;
    for (int field = 0; field < Count; ++field)
        both.values[field] = std::min(a.values[field], b.values[field]);
    // A slower scanner sets the pace, so scan times 0 and 3 give 3.
    both[ST] = std::max(a[ST], b[ST]);
    return both;
}

int SessionParameters::pageWidth() const {
    static const int widths[] = {1728, 2048, 2432};
    return widths[values[WD]];
}
