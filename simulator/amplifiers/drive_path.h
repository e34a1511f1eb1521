// Everything between a tester's own drive and the sample, as one part:
//
//     auto& path = tester.Fit<Drive_Path>();
//     path.Add<Controller_Amplifier>(Controller_Amplifier::Stepped_200V);
//     path.Add<HV_Interface>();
//     path.Feed(sequencer);
#pragma once

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "simulator/amplifiers/external_boards.h"
#include "simulator/amplifiers/internal_amplifiers.h"
#include "simulator/tester/sequencer.h"

namespace sim {

class Drive_Path {
public:
    /// It starts without any amplifier.
    explicit Drive_Path(Tester& tester) : tester_(tester) { Remove_Internal_Amplifier(tester); }

    /// Fits an internal amplifier, a board, an interface or the external 200 V amplifier.
    template <typename Part, typename... Arguments>
    Part& Add(Arguments&&... arguments)
    {
        Part& part = tester_.Fit<Part>(std::forward<Arguments>(arguments)...);
        gains_.emplace_back([&part] { return part.Gain(); });
        if constexpr (std::is_base_of_v<Route_Switch, Part>)
            switches_.push_back(&part);
        return part;
    }

    /// From now on the sequencer's sample sees its drive times Gain().
    void Feed(Sequencer& sequencer) const
    {
        sequencer.amplifier = [this](double volts) { return volts * Gain(); };
    }

    [[nodiscard]] double Gain() const
    {
        double gain = 1;
        for (const auto& stage : gains_)
            gain *= stage();
        return gain;
    }

    /// Some external route connects its amplifier to the sample.
    [[nodiscard]] bool Route_Is_Live() const
    {
        return std::ranges::any_of(switches_, [](const Route_Switch* board) { return board->Live_Route() != 0; });
    }

private:
    Tester& tester_;
    std::vector<std::function<double()>> gains_;
    std::vector<const Route_Switch*> switches_;
};

} // namespace sim
