// What the headers of kept state share: a function that puts variables back to what they hold now, and the list of
// every object of a kind that is declared at namespace scope beside its variables.
#pragma once

#include <functional>

namespace qmb {

/// Puts the variables back to the values that they have now, whenever it is called.
template <typename... Variable>
std::function<void()> Snapshot_Of(Variable&... variables)
{
    return [&variables..., ... held = variables] { ((variables = Variable(held)), ...); };
}

/// Every Entry that has been constructed, newest first. Entries live at namespace scope, and so as long as the list.
template <typename Entry>
class Declared_List {
public:
    Declared_List(const Declared_List&) = delete;
    Declared_List& operator=(const Declared_List&) = delete;

protected:
    Declared_List() { first_ = this; }
    ~Declared_List() = default;

    template <typename Visit>
    static void For_Each(Visit visit)
    {
        for (const Declared_List* entry = first_; entry != nullptr; entry = entry->next_)
            visit(static_cast<const Entry&>(*entry));
    }

private:
    static inline const Declared_List* first_ = nullptr;

    const Declared_List* next_ = first_;
};

} // namespace qmb
