/*
 * Checks which error codes have texts, that the texts keep their exact characters, and that
 * lookups share one record. Is_Assigned holds the test's own list of codes, so a code added to the
 * driver's catalogue must be added there too. The tests neither load the library nor plug a tester
 * in.
 */
#include <cstring>

#include "tests/support/driver_test.h"

namespace qmb::test {
namespace {

using testing::EndsWith;
using testing::StartsWith;

using Error_Catalogue = Driver_Test;

bool Is_Assigned(int32_t code)
{
    // Both ends of a gap belong to it: 180 and 330 are assigned, while 181 to 329 are not.
    const std::pair<int32_t, int32_t> gaps[] = {{13, 13},   {57, 59},   {68, 69},   {79, 79},   {109, 109}, {112, 112},
                                                {114, 114}, {125, 129}, {135, 144}, {164, 164}, {174, 174}, {181, 329}};
    return code >= -5 && code <= 330 &&
           std::ranges::none_of(gaps, [&](auto gap) { return code >= gap.first && code <= gap.second; });
}

TEST_F(Error_Catalogue, Exactly_The_Assigned_Codes_Have_Texts_Of_Their_Own)
{
    // Besides far-off values, the codes run from -6 to 331, one past the assigned range at either
    // end.
    std::vector<int32_t> codes{INT32_MIN, INT32_MAX, 9999};
    for (int32_t code = -6; code <= 331; ++code)
        codes.push_back(code);

    for (const int32_t code : codes) {
        SCOPED_TRACE(code);
        const Driver_Error_Record& record = *Get_Driver_Error(code);
        EXPECT_EQ(record.Code, code);
        EXPECT_EQ(std::strcmp(record.Title, "Unspecified Error") != 0, Is_Assigned(code));
        // Code 0 stands for valid data and is the one code without a remedy; unassigned codes get
        // a general one.
        EXPECT_EQ(record.Remedy[0] == '\0', code == 0);
        if (!Is_Assigned(code)) {
            EXPECT_STREQ(record.Cause, "");
            EXPECT_THAT(record.Remedy, StartsWith("This error value is not assigned.  The user should not"));
        }
    }
}

TEST_F(Error_Catalogue, Texts_Keep_Their_Quotes_Spaces_Misspellings_And_Line_Breaks)
{
    EXPECT_STREQ(Get_Driver_Error(3)->Title, "Acquisition Exceeded the \"MAX_NUMBER_OF_AMPX_LOOPS\" Count");
    EXPECT_STREQ(Get_Driver_Error(91)->Title, "Requested Internal amp level is out of range ");
    EXPECT_STREQ(Get_Driver_Error(-1)->Cause, "The system needs to lower the Amplfication Level, but cannot. ");
    EXPECT_THAT(Get_Driver_Error(-5)->Remedy, testing::HasSubstr("re-run the test. \nThen, you may"));
    EXPECT_THAT(Get_Driver_Error(52)->Remedy, testing::HasSubstr("contact Vantrel.\r\n\r\nWhen contacting KVT"));
    EXPECT_THAT(Get_Driver_Error(45)->Remedy, EndsWith("3) disconnect the ID Module from the KV41B I2C port. "));
}

TEST_F(Error_Catalogue, There_Is_One_Record_Which_Each_Call_Rewrites)
{
    const Driver_Error_Record* const record = Get_Driver_Error(330);
    EXPECT_EQ(Get_Driver_Error(9), record);
    // The pointer came from the lookup of 330 but now shows the text of 9, so a caller must copy
    // what it wants to keep.
    EXPECT_STREQ(record->Title, "Manual STOP");

    Clear_Driver_Error();
    EXPECT_EQ(record->Code, 0);
    EXPECT_STREQ(record->Title, "Valid Data");
    EXPECT_STREQ(record->Cause, "");
    EXPECT_STREQ(record->Remedy, "");
}

} // namespace
} // namespace qmb::test
