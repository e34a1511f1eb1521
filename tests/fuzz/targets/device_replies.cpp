// Instruments that may answer anything.
#include <algorithm>

#include "simulator/instruments/i2c_instrument.h"
#include "tests/fuzz/targets/lab.h"
#include "tests/fuzz/targets/targets.h"

namespace qmb::fuzz {
namespace {

using sim::Event;

constexpr size_t Group_Count = 61;

/// Sorts the reads into groups by what was asked, so that an input goes on spoiling the same read when others come or
/// go. An accessory answers the command that was last written to it.
size_t Group_Of(const Event& read, const std::vector<Event>& log)
{
    size_t question = read.setup.request * 7U + read.setup.index * 3U + read.address * 5U + read.length;
    if (read.kind == Event::Bulk_In || (read.Carries_I2C() && read.setup.index != 0)) {
        const auto is_command = [](const Event& event) {
            return (event.kind & (Event::I2C_Write | Event::Bulk_Out)) != 0;
        };
        const auto command = std::find_if(log.rbegin(), log.rend(), is_command);
        if (command != log.rend() && command->data.size() >= 2)
            question += command->data[command->kind == Event::Bulk_Out ? 0 : 1];
    }
    return question % Group_Count;
}

/// Spoils a run of the replies of one group.
class Fault {
public:
    explicit Fault(Input& input)
        : group_(input.Below(Group_Count)), spared_(input.One_Of(Run_Lengths) - 1), left_(input.One_Of(Run_Lengths)),
          kind_(static_cast<Kind>(input.Below(Kind_Count))), details_(input.Bytes())
    {
    }

    void Apply(size_t group, sim::Bytes& reply)
    {
        if (group != group_ || spared_-- > 0 || left_-- <= 0)
            return;
        Input details(details_);
        if (kind_ == Scribbled)
            details.Scribble_On(std::as_writable_bytes(std::span(reply)));
        else if (kind_ == Cut_Short)
            reply.resize(details.Below(reply.size() + 1));
        else if (kind_ == Replaced)
            std::ranges::generate(reply, [&] { return details.Byte(); });
        else
            for (size_t k = 0; k < reply.size() && !details_.empty(); ++k)
                reply[k] = details_[k % details_.size()];
    }

private:
    enum Kind { Scribbled, Cut_Short, Replaced, Patterned, Kind_Count };
    static constexpr int Run_Lengths[] = {1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13, 17, 30, 100, 1'000'000};

    size_t group_;
    int spared_;
    int left_;
    Kind kind_;
    sim::Bytes details_;
};

/// A memory that holds nonsense gives the same wrong answer however it is read.
void Spoil_Memory(sim::I2C_Bus& bus, Input& input)
{
    std::vector<sim::Bytes*> memories;
    for (const auto& [address, device] : bus.devices) {
        if (auto* const eeprom = dynamic_cast<sim::I2C_EEPROM*>(device.get()))
            memories.push_back(&eeprom->memory);
        if (auto* const instrument = dynamic_cast<sim::I2C_Instrument*>(device.get()))
            memories.push_back(&instrument->memory);
    }
    input.Scribble_On(std::as_writable_bytes(std::span(*input.One_Of(memories))));
}

} // namespace

void Device_Replies(Input input)
{
    Lab lab;
    lab.Equip(input);
    Spoil_Memory(lab.tester->bus, input);

    std::vector<Fault> faults;
    for (size_t left = input.Below(6); left > 0; --left)
        faults.emplace_back(input);
    lab.world.tamper = [&](const Event& read, sim::Bytes& reply) {
        reply.resize(std::min(reply.size(), read.length));
        const size_t group = Group_Of(read, lab.world.log);
        for (Fault& fault : faults)
            fault.Apply(group, reply);
    };
    lab.Run_Host(input);
}

} // namespace qmb::fuzz
