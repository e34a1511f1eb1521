// The corrections of later boards: each belongs to a product of its own, never to a family.
#include <gtest/gtest.h>

#include <algorithm>

#include "tester/model_table.h"

namespace qmb {
namespace {

TEST(Board_Corrections, EachIsForTheVersionsOfAProductThatHasItsOwnRow)
{
    for (const Board_Correction& correction : Board_Corrections()) {
        const Board_Key& key = correction.key;
        SCOPED_TRACE(testing::Message() << std::hex << key.product << std::dec << " from version "
                                        << key.first_version);
        EXPECT_LE(key.first_version, key.last_version);
        const auto rows_of_product = [&](bool fast_twin_only) {
            return std::ranges::count_if(Tester_Models(), [&](const Tester_Model& model) {
                return model.key.product == key.product && (!fast_twin_only || model.key.mode == Model_Key::Fast_Mode);
            });
        };
        EXPECT_GT(rows_of_product(false), 0);
        if (key.twin != Board_Key::Either_Twin) {
            EXPECT_GT(rows_of_product(true), 0) << "a correction of one twin, for a product that has no fast twin";
        }
    }
}

} // namespace
} // namespace qmb
