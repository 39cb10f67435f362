#pragma once

#include <QString>

#include <map>
#include <vector>

// Figures of repeated runs, for the benchmarks that print them: times by phase in milliseconds,
// kept in the order the phases were first met.
class PhaseFigures {
public:
    void add(const QString& phase, double ms);
    double median(const QString& phase) const;
    // One line a phase: median, least and most.
    void print() const;

private:
    std::vector<QString> order_;
    std::map<QString, std::vector<double>> figures_;
};

// What the page data of fax modem emulator reports such as "page-sent 1 rows R bytes B bps S"
// takes on a line at the session's bit rate, in milliseconds.
double lineMs(const std::vector<QString>& reports);
