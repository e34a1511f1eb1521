/*
 * Keeps both matchers local and hands them out as plain functions.
 */
#include <algorithm>

#include "tests/support/driver_test.h"

namespace qmb::test {
namespace {

MATCHER_P(Holds_In_Order, lines, "")
{
    auto next = arg.begin();
    for (const std::string& line : lines) {
        next = std::find(next, arg.end(), line);
        if (next == arg.end()) {
            *result_listener << "misses \"" << line << "\"";
            return false;
        }
        // Steps past the match, so a line listed twice must occur twice.
        ++next;
    }
    return true;
}

MATCHER_P(Holds_Run, lines, "")
{
    // An empty list fails here, but Holds_In_Order accepts it.
    return !std::ranges::search(arg, lines).empty();
}

} // namespace

testing::Matcher<const Trace&> Has_In_Order(Trace lines)
{
    return Holds_In_Order(std::move(lines));
}

testing::Matcher<const Trace&> Has_Run(Trace lines)
{
    return Holds_Run(std::move(lines));
}

} // namespace qmb::test
