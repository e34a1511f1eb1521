// The tester side keeps its state in plain globals. Each group is declared together with a Load_State, so that
// every load starts from the initial values and every unload gives back whatever the variables hold.
#pragma once

#include <functional>

#include "common/declared_state.h"

namespace qmb {

class Load_State : public Declared_List<Load_State> {
public:
    /// Remembers the values that the variables have now. Declare it right after them, at namespace scope.
    template <typename... Variable>
    explicit Load_State(Variable&... variables) : restore_(Snapshot_Of(variables...))
    {
    }

    static void Restore_All()
    {
        For_Each([](const Load_State& state) { state.restore_(); });
    }

private:
    std::function<void()> restore_;
};

} // namespace qmb
