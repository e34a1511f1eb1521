// The testers that can measure, as they show themselves on USB.
#pragma once

#include <cstdint>
#include <ostream>

namespace qmb::test {

struct Model {
    const char* name;
    int family;
    uint16_t product;
    uint16_t version;
    /// Of its bulk pipe; 0 for a tester that is read by control transfers.
    uint16_t packet_size = 0;
    /// The record that the same tester has during a run shorter than 0.6 ms.
    bool fast_twin = false;

    friend std::ostream& operator<<(std::ostream& out, const Model& model) { return out << model.name; }
};

/// Every model that has a sequencer. Each record format occurs with and without a bulk pipe.
inline constexpr Model Measuring_Models[] = {
    {"M01", 120, 0xFE01, 1},
    {"M02", 110, 0xFE02, 1, 64},
    {"M04", 90, 0xFE64, 3, 512},
    {"M05", 80, 0xFE65, 7},
    {"M06", 70, 0xFE66, 1},
    {"M07", 50, 0xFE67, 1},
    {"M08", 50, 0xFE67, 2, 512},
    {"M09", 60, 0xFE68, 3},
    {"M10", 51, 0xFE69, 3, 512},
    {"M11", 45, 0xFE6A, 1, 64},
    {"M12", 45, 0xFE6A, 0},
    {"M13", 46, 0xFE6B, 1, 512},
    {"M14", 46, 0xFE6B, 0},
    {"M15", 48, 0xFE6D, 7, 512},
    {"M16", 100, 0xFE6C, 0, 0, true},
    {"M17", 100, 0xFE6C, 0},
    {"M18", 101, 0xFE6C, 7, 512, true},
    {"M19", 101, 0xFE6C, 7, 512},
    {"M20", 102, 0xFE6E, 7, 0, true},
    {"M21", 102, 0xFE6E, 7},
    {"M22", 103, 0xFE73, 7, 512, true},
    {"M23", 103, 0xFE73, 7, 512},
};

} // namespace qmb::test
