// Replays the corpus: a few seeds for each target, and every input on which a fuzzer once found a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/targets/targets.h"

namespace qmb::fuzz {
namespace {

void Replay(const char* folder, void (&target)(Input))
{
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CORPUS_FOLDER) / folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
        EXPECT_NO_THROW(target(Input(bytes))) << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(Corpus, FirmwareFiles)
{
    Replay("firmware_files", Firmware_Files);
}

TEST(Corpus, RequestBlocks)
{
    Replay("request_blocks", Request_Blocks);
}

TEST(Corpus, DeviceReplies)
{
    Replay("device_replies", Device_Replies);
}

TEST(Corpus, CommandResponses)
{
    Replay("command_responses", Command_Responses);
}

TEST(Corpus, AcquisitionPackets)
{
    Replay("acquisition_packets", Acquisition_Packets);
}

} // namespace
} // namespace qmb::fuzz
