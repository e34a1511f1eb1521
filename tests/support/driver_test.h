// The fixture of the tester side: a fresh world and a freshly loaded library for every test.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "QMB_USB_Driver.h"
#include "simulator/core/world.h"
#include "simulator/tester/tester.h"

namespace qmb::test {

using namespace std::chrono_literals;
using sim::Event;
using sim::Trace;

/// What a host may pass where it should pass a number.
inline constexpr double Not_A_Number = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Infinity = std::numeric_limits<double>::infinity();

class Driver_Test : public testing::Test {
protected:
    Driver_Test();
    ~Driver_Test() override;

    /// Unloads the library and empties the world, for the next row of a table.
    void Start_Afresh();

    /// Plugs a tester in; by default the current full-size model, of family 101.
    sim::Tester& Plug_Tester(uint16_t product = 0xFE6C, uint16_t version = 7);

    void Load();
    /// Also checks that no device was left open. Does nothing when the library is not loaded.
    void Unload();
    /// Lists the testers, loading the library first if need be. Returns their names.
    std::vector<std::string> List();
    /// What a host does at its start: load, list and select. The log is empty afterwards.
    void Select(int position = 0, bool measure_ramp_offsets = false);
    /// Afresh, selects the first of two testers and then lets the small testers' start-up turn to the second, without
    /// choosing the family again. Gives the tester turned to; the log is empty afterwards.
    sim::Tester& Select_Then_Turn_To(uint16_t selected_product, uint16_t selected_version, uint16_t product,
                                     uint16_t version);

    /// The events of the given kinds since the last call, as text.
    Trace Take(unsigned kinds);

    sim::World& world = sim::The_World();

private:
    bool loaded_ = false;
};

/// Matches a trace that holds these lines in this order, with any others around and between them.
testing::Matcher<const Trace&> Has_In_Order(Trace lines);
/// Matches a trace that holds these lines one right after the other.
testing::Matcher<const Trace&> Has_Run(Trace lines);

} // namespace qmb::test
