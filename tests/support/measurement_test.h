// The fixture of the measurement tests: a selected tester whose sequencer has a sample on it.
#pragma once

#include <cstdlib>
#include <memory>
#include <ostream>
#include <span>

#include "simulator/tester/sequencer.h"
#include "tests/support/driver_test.h"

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

/// The first model of a family that is not a fast twin.
const Model& Model_Of_Family(int family);

/// A zeroed request of exactly the size that the header asks for, so that the sanitizer sees any overrun.
template <typename Request>
class Request_Block {
public:
    explicit Request_Block(size_t result_count = 0)
        : result_count_(result_count),
          request_(static_cast<Request*>(std::calloc(1, sizeof(Request) + result_count * sizeof(Result_Record))))
    {
    }

    Request* operator->() const { return request_.get(); }
    [[nodiscard]] Request* get() const { return request_.get(); }
    [[nodiscard]] std::span<const Result_Record> Results() const
    {
        return {reinterpret_cast<const Result_Record*>(&request_->Common + 1), result_count_};
    }

private:
    struct Free {
        void operator()(Request* request) const { std::free(request); }
    };

    size_t result_count_;
    std::unique_ptr<Request, Free> request_;
};

class Measurement_Test : public Driver_Test {
protected:
    /// Plugs a model in with a sequencer, and on family 70 a test head; sets `tester` and `sequencer`.
    void Plug_Model(const Model& model, const sim::Sample& sample = {});
    /// Starts afresh, plugs the model in and selects it.
    void Connect(const Model& model, const sim::Sample& sample = {});

    /// An ordinary request to the selected tester: its own drive, level 1, neither ranging nor compensation.
    template <typename Request>
    static Request_Block<Request> New_Request(size_t result_count = 0)
    {
        Request_Block<Request> request(result_count);
        request->Common = Ordinary_Head();
        return request;
    }

    /// What such a request says for a voltage at the selected tester's drive.
    static int32_t Voltage(double volts);
    /// The Charge and the Drive_Voltage of a result of the last run, in coulombs and volts.
    [[nodiscard]] double Coulombs(const Result_Record& result) const;
    [[nodiscard]] double Volts(const Result_Record& result) const;

    sim::Tester* tester = nullptr;
    sim::Sequencer* sequencer = nullptr;

private:
    static Tester_Request_Block Ordinary_Head();
};

} // namespace qmb::test
