// What the library has learnt of the selected tester beyond its index: its family words and the caches that its
// selection fills. Each group is declared together with a Tester_State, so that a turn to another tester can put in
// their place what is known of that one, and put the selected tester's back afterwards (tester/tester_record.h).
#pragma once

#include <functional>
#include <vector>

#include "common/declared_state.h"

namespace qmb {

class Tester_State : public Declared_List<Tester_State> {
public:
    /// What every group held when they were taken.
    using Values = std::vector<std::function<void()>>;

    /// Remembers the values that the variables have now as those of a tester the library knows nothing of. Declare it
    /// right after them, at namespace scope.
    template <typename... Variable>
    explicit Tester_State(Variable&... variables)
        : take_([&variables...] { return Snapshot_Of(variables...); }), forget_(Snapshot_Of(variables...))
    {
    }

    static Values Take_All()
    {
        Values values;
        For_Each([&values](const Tester_State& state) { values.push_back(state.take_()); });
        return values;
    }

    static void Put_Back(const Values& values)
    {
        for (const auto& put_back : values)
            put_back();
    }

    /// As for a tester that the library has not looked at yet.
    static void Forget_All()
    {
        For_Each([](const Tester_State& state) { state.forget_(); });
    }

private:
    std::function<std::function<void()>()> take_;
    std::function<void()> forget_;
};

} // namespace qmb
