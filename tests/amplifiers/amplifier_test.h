// A tester with an empty drive path, for each test to fit what it needs before it selects the tester.
#pragma once

#include "common/error.h"
#include "simulator/amplifiers/drive_path.h"
#include "simulator/amplifiers/field_board.h"
#include "tests/support/driver_test.h"

namespace qmb::test {

using sim::Amplifier_Board;
using sim::Controller_Amplifier;
using sim::HV_Interface;
using sim::Words;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

inline constexpr unsigned Writes_And_Waits = Event::I2C_Write | Event::Sleep;
inline constexpr unsigned Everything = Event::USB | Event::I2C | Event::Sleep;

class Amplifier_Test : public Driver_Test {
protected:
    Amplifier_Test() { Start_With(); }

    /// Starts afresh with another tester.
    void Start_With(uint16_t product = 0xFE6C, uint16_t version = 7)
    {
        Start_Afresh();
        tester = &Plug_Tester(product, version);
        path = &tester->Fit<sim::Drive_Path>();
    }

    /// Fails only the transfer with this text that comes after `spared` others.
    void Fail_Once(const std::string& text, int spared = 0)
    {
        world.fails = [text, spared](const Event& event) mutable { return event.Text() == text && spared-- == 0; };
    }

    /// The code in the error record, which a look-up would overwrite.
    [[nodiscard]] static int32_t Last_Error() { return Last_Driver_Error; }

    sim::Tester* tester = nullptr;
    sim::Drive_Path* path = nullptr;
};

} // namespace qmb::test
