// The fixture of the measurement tests: a selected tester whose sequencer has a sample on it.
#pragma once

#include <cstdlib>
#include <memory>
#include <span>

#include "simulator/tester/sequencer.h"
#include "tests/support/driver_test.h"
#include "tests/support/tester_models.h"

namespace qmb::test {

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
