// Where a tester keeps its conversions, and the requests by which the host reads them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/tester/hardware.h"
#include "simulator/tester/tester.h"

namespace sim {

/// One conversion of every input, in counts.
struct Conversion {
    int sense = 0;
    int drive = 0;
    int hv_monitor = 0;
    int sensor_1 = 0;
    int sensor_2 = 0;
};

class Record_Memory {
public:
    Record_Memory(Tester& tester, const Hardware& hardware);

    /// Forgets the last task's records. The first one stored then belongs to the entry at `first_address`.
    void Clear(int first_address);
    /// Passes over entries that convert nothing.
    void Skip(size_t entries);
    void Store(const Conversion& conversion) { records_.push_back(conversion); }
    /// A conversion outside any task, which lies at an address of its own.
    void Store_Direct(const Conversion& conversion) { direct_ = conversion; }

    /// The overvoltage flags.
    uint8_t status = 0;
    /// Until this time on the world's clock the memory is the sequencer's, and reading it stalls.
    double locked_until = 0;

private:
    void Append_Record(Bytes& bytes, const Conversion& conversion) const;
    /// At least `length` bytes of the records from an address downward.
    [[nodiscard]] Reply Read_Addressed(uint16_t address, size_t length) const;
    /// Bytes of the image that holds the status and then every record.
    [[nodiscard]] Reply Read_Image(size_t offset, size_t length) const;
    Reply Read_Packet(size_t length);

    const Hardware& hardware_;
    size_t record_size_;
    int first_address_ = 0;
    std::vector<Conversion> records_;
    std::optional<Conversion> direct_;

    uint16_t bulk_address_ = 0;
    size_t bulk_records_per_packet_ = 0;
    size_t bulk_records_sent_ = 0;
};

} // namespace sim
