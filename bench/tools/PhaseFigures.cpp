/*
 * Gathers repeated timings by phase name: add appends to a map of vectors and, on a phase's first
 * figure, also to order_, so print lists phases in the order they first came rather than in the
 * map's sorted key order.
 */
#include "PhaseFigures.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

void PhaseFigures::add(const QString& phase, double ms) {
    if (!figures_.count(phase))
        order_.push_back(phase);
    figures_[phase].push_back(ms);
}

double PhaseFigures::median(const QString& phase) const {
    std::vector<double> values = figures_.at(phase);
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the two middle values, so {1, 3, 5, 7} gives (3 + 5) / 2 = 4; an odd
    // count takes the middle one.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PhaseFigures::print() const {
    for (const QString& phase : order_) {
        const std::vector<double>& values = figures_.at(phase);
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        std::printf("  %-58s median %8.1f ms   min %8.1f   max %8.1f   (n=%zu)\n",
                    qPrintable(phase), median(phase), *least, *most, values.size());
    }
}

double lineMs(const std::vector<QString>& reports) {
    const QRegularExpression figures(QStringLiteral("bytes (\\d+) bps (\\d+)"));
    double ms = 0;
    for (const QString& report : reports) {
        const QRegularExpressionMatch match = figures.match(report);
        // Bytes times 8 gives bits, and bits times 1000 over bits per second gives ms: 4000 bytes
        // at 9600 bps is 32000 × 1000 / 9600 ≈ 3333.3 ms.
        ms += match.captured(1).toDouble() * 8 * 1000 / match.captured(2).toDouble();
    }
    return ms;
}
