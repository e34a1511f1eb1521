// The amplifiers that are built into testers. Fit one with tester.Fit<Kind>(...).
#pragma once

#include <string>

#include "simulator/amplifiers/parts.h"
#include "simulator/core/outputs.h"
#include "simulator/tester/tester.h"

namespace sim {

class Internal_Amplifier {
public:
    virtual ~Internal_Amplifier() = default;

    [[nodiscard]] virtual bool Engaged() const = 0;
    /// From the tester's drive to its output socket: 1 while it is not engaged.
    [[nodiscard]] double Gain() const { return Engaged() ? Engaged_Gain() : 1.0; }

private:
    [[nodiscard]] virtual double Engaged_Gain() const = 0;
};

/// Makes a tester's amplifier bits say that it has none. Unanswered, they read as a 100 V amplifier's on most models.
void Remove_Internal_Amplifier(Tester& tester);

/// Known only by the tester's amplifier bits, and engaged by a power switch on the bus.
class Older_Amplifier : public Internal_Amplifier {
public:
    /// 100 or 200 volts.
    Older_Amplifier(Tester& tester, int volts);

    [[nodiscard]] bool Engaged() const override { return (power_switch_.Pins() & 1) == 0; }
    /// At rest it is not engaged.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

private:
    [[nodiscard]] double Engaged_Gain() const override { return volts_ / -10.0; }

    int volts_;
    IO_Expander& power_switch_;
};

/// Switched through an expander, with its range records in an EEPROM.
class Expander_Amplifier : public Internal_Amplifier {
public:
    /// ID 10 (ranges of 50, 100 and 200 V) or 12 (50 and 100 V).
    Expander_Amplifier(Tester& tester, int32_t id);

    [[nodiscard]] bool Engaged() const override { return (expander.Pins() & 0x40) == 0; }
    /// At rest it is not engaged.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;

    IO_Expander& expander;
    I2C_EEPROM& eeprom;

private:
    [[nodiscard]] double Engaged_Gain() const override;
};

/// With a controller. The ID decides its ranges, the layout of its memory and the commands that switch it.
class Controller_Amplifier : public Internal_Amplifier {
public:
    /// One range of 100 V, in the older and the newer layout of the memory.
    static constexpr uint32_t Single_Range_100V = 0xA0001006;
    static constexpr uint32_t Multi_Range_100V = 0xA0001008;
    /// 50, 100 and 200 V, with gains -5, -10 and -20.
    static constexpr uint32_t Stepped_200V = 0xA0002006;
    /// 100, 200 and 500 V, with gains -10, -20 and -50. Revisions C and D also have the task mode.
    static constexpr uint32_t Sequenced_500V = 0xA0005001;
    static constexpr uint32_t Task_Mode_500V = 0xA0005003;

    Controller_Amplifier(Tester& tester, uint32_t id);

    [[nodiscard]] bool Engaged() const override;
    /// At rest it is out of its task mode and not engaged.
    [[nodiscard]] std::vector<Live_Output> Live_Outputs() const;
    /// By a probe, or the read of its memory, where its identity is.
    [[nodiscard]] bool Identified_By(const Event& event) const;

    Bytes memory = Bytes(256);
    /// That of the last frame, whose reply the next read gives.
    uint8_t last_command = 0;
    bool interlock_open = false;
    /// The first byte of the long status: 0x10 and 0x20 are the two faults of a 500 V amplifier's switch.
    uint8_t fault = 0;
    bool in_task = false;
    bool memory_open = false;
    /// A 500 V amplifier's signal path: 0 open, 1 the tester's own drive, 2 amplified, 3 parked.
    uint8_t path = 3;

private:
    [[nodiscard]] double Engaged_Gain() const override;
    [[nodiscard]] bool Is_Sequenced() const { return (id_ & 0xF000) == 0x5000; }
    [[nodiscard]] bool Has_Single_Range_Layout() const;
    [[nodiscard]] std::vector<int32_t> Range_Volts() const;
    [[nodiscard]] Bytes Status() const;
    void Fill_Memory();
    void Write_Memory(size_t offset, const Bytes& data);
    void Obey(const Bytes& frame);

    uint32_t id_;
    bool engaged_ = false;
    uint8_t step_ = 0;
    Bytes reply_;
};

} // namespace sim
