#pragma once

#include <array>
#include <string>

// The eight T.30 session parameters as a Class 2.0 fax modem carries them in +FCC, +FIS, +FCS
// and the capability range of +FCC=?: vertical resolution, bit rate, page width, page length,
// data format, error correction, file transfer and scan time, in that order.
struct SessionParameters {
    enum Field { VR, BR, WD, LN, DF, EC, BF, ST, Count };

    std::array<int, Count> values{};

    // What this modem can do, as +FCC=? reports it: normal and fine resolution, 2400 to 14400
    // bit/s, the three page widths and lengths, one- and two-dimensional coding (MH and MR),
    // no error correction, no file transfer, any scan time.
    static SessionParameters capabilities();
    static std::string capabilityRange();

    // "1,5,0,2,1,0,0,0". Empty fields keep their value, as T.32 lets a host set only some. False
    // (and nothing changed) when a field is not a number or lies beyond the capabilities, or
    // when more than eight are given.
    bool assign(const std::string& text);
    std::string toString() const;

    // What two stations use together: the lesser of each field (scan time: the greater).
    static SessionParameters common(const SessionParameters& a, const SessionParameters& b);

    int operator[](Field field) const { return values[field]; }
    int& operator[](Field field) { return values[field]; }
    bool fine() const { return values[VR] & 1; }
    bool twoDimensional() const { return values[DF] == 1; }
    int bitsPerSecond() const { return 2400 * (values[BR] + 1); }
    int pageWidth() const;
};
