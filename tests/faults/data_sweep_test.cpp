// Every read and write of a stored record goes wrong at each of its transfers in turn: the transfer fails for good,
// fails once, or reaches its device and loses its answer after the device acted. After each, every read of the call
// has said that it failed or gives what it gives undisturbed, which is what the memory holds; every write has stored
// what the host gave or said that it failed; and no byte of any memory holds what neither the memory held nor the host
// gave.
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "accessories/amplifiers/id_memory.h"
#include "hardware_settings.h"
#include "simulator/amplifiers/drive_path.h"
#include "simulator/amplifiers/external_boards.h"
#include "simulator/amplifiers/internal_amplifiers.h"
#include "simulator/instruments/i2c_boards.h"
#include "simulator/instruments/lcr_meter.h"
#include "simulator/instruments/usb_stages.h"
#include "tests/faults/disturbance.h"
#include "tests/measurement/task_fixture.h"

namespace qmb::test {
namespace {

/// What one read or write of a call gives its host: its code, 0 when it worked, and what it read.
struct Item {
    int64_t status = 0;
    // Stays empty for a write, which is judged by its code here and by the memories in
    // Run_Sweep().
    std::vector<uint8_t> data;
    /// What holds after every call but one whose transfer fails for good, which may be the one that brings it about: a
    /// state that the call must leave.
    bool must_hold = false;

    bool operator==(const Item&) const = default;

    friend void PrintTo(const Item& item, std::ostream* out) { *out << item.status << ": " << sim::Hex(item.data); }
};
using Answer = std::vector<Item>;

// Copies the object's raw bytes, padding included, so the value has to be a plain one that the
// caller initialised in full. The bytes are kept even when the status is a failure; Run_Sweep()
// then leaves them out of the comparison.
template <typename Value>
Item Read_Item(int64_t status, const Value& value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    return {.status = status, .data = {bytes, bytes + sizeof value}};
}

class Data_Sweep;

// One row of the sweep. `fit` runs once, while `call` and `then` run again for every disturbed
// transfer, so they have to give the same answer each time when nothing disturbs them.
struct Record_Case {
    std::string name;
    /// Plugs in, loads and selects what the case needs. Gives the memories that hold its records, as they stand before
    /// every call.
    std::function<std::vector<sim::Bytes*>(Data_Sweep&)> fit;
    // The only part that faults are aimed at: Run_Sweep() takes its victims from the transfers of
    // this function.
    std::function<Answer(Data_Sweep&)> call;
    /// What the host does next, undisturbed, to see what the call left in the library.
    std::function<Answer(Data_Sweep&)> then = nullptr;
    /// Bytes that a write takes from the stage's last status, and not from the memory or the host.
    struct Bytes_Of_Status {
        // `memory` is an index into what `fit` returned, and `first` an offset in that memory. {0,
        // 0x2E, 2} exempts bytes 0x2E and 0x2F of the first memory.
        size_t memory, first, count;
    };
    std::vector<Bytes_Of_Status> from_status = {};

    friend void PrintTo(const Record_Case& row, std::ostream* out) { *out << row.name; }
};

constexpr Fault Data_Faults[] = {Fault::Fails_For_Good, Fault::Glitch, Fault::Answer_Lost};

/// Every byte differs from its neighbours, so that a read that slips by a piece gives other bytes.
void Fill_With_Pattern(sim::Bytes& memory)
{
    // Neighbours differ by 7, or by 8 where k / 251 steps up. That term also tells apart bytes 256
    // places from each other, which k * 7 alone would make equal: byte 0 holds 1 and byte 256
    // holds 2.
    for (size_t k = 0; k < memory.size(); ++k)
        memory[k] = static_cast<uint8_t>(k * 7 + k / 251 + 1);
}

// Runs one Record_Case: fits it, records an undisturbed call, then repeats the call once for each
// pair of transfer and fault. The public part exists for the rows' free functions, which get the
// sweep as their argument and can't reach protected members of the base classes.
class Data_Sweep : public Task_Test, public testing::WithParamInterface<Record_Case> {
public:
    using Measurement_Test::Plug_Model;
    using Task_Test::Measure;

    sim::Tester& Fit_Tester(uint16_t product = 0xFE6C, uint16_t version = 7)
    {
        tester = &Plug_Tester(product, version);
        return *tester;
    }

    void Host_Select() { Select(); }
    void Host_List() { List(); }
    sim::Tester& The_Tester() { return *tester; }
    sim::World& World() { return world; }

    // Set by Internal_Amplifier() alone and null in the other rows, so Memory_Closed() can only
    // follow that fit.
    sim::Controller_Amplifier* controller = nullptr;

protected:
    void Run_Sweep();

private:
    Answer Call();
    void Disturb(Fault fault, size_t victim);
    void Put_Back_Memories();
    [[nodiscard]] std::vector<sim::Bytes> Memories() const;

    // Points into the simulated devices and owns nothing. The devices have to stay plugged in for
    // the whole sweep.
    std::vector<sim::Bytes*> memories_;
    // The contents right after `fit`, in the order of memories_. They are put back before each
    // call and serve as the old values when a write is judged.
    std::vector<sim::Bytes> held_;
    // The events of the last `call`, without those of `then`. Each Call() replaces them.
    std::vector<Event> call_log_;
};

// Makes one call from the same memory contents as the one before. Only the memories are put back:
// what the library and the devices remember otherwise carries over from run to run, as it would
// for a host that goes on after a failure.
Answer Data_Sweep::Call()
{
    const Record_Case& row = GetParam();
    Put_Back_Memories();
    world.log.clear();
    Answer answer = row.call(*this);
    // Taken before `then` runs, so that the host's next step adds no victims to the sweep.
    call_log_ = std::move(world.log);
    world.log.clear();
    // The fault ends with the call. Were it still set, `then` would be disturbed too and would say
    // nothing about the state that the call left.
    world.fails = world.loses_reply = nullptr;
    if (row.then) {
        const Answer after = row.then(*this);
        // Items of `then` go behind those of the call and are judged by the same rules.
        answer.insert(answer.end(), after.begin(), after.end());
    }
    return answer;
}

// Arms one fault for the next Call(), which disarms it again. `victim` counts USB events from 0
// and matches the index in the list of transfers that Run_Sweep() recorded.
void Data_Sweep::Disturb(Fault fault, size_t victim)
{
    // The counter lives in the lambda, so each arming starts from 0. With victim 2, the first two
    // USB events move `seen` to 1 and 2 and pass, and the third one is picked. Events of other
    // kinds are not counted, and nothing is picked twice.
    auto picks = [victim, seen = size_t{0}, picked = false](const Event& event) mutable {
        if ((event.kind & Event::USB) == 0 || picked || seen++ != victim)
            return false;
        return picked = true;
    };
    if (fault == Fault::Answer_Lost) {
        world.loses_reply = picks;
        return;
    }
    // Remembers the picked event in `stuck`. From then on a glitch lets everything pass, while a
    // lasting failure also hits each later event with the same device and text. A retry of the
    // same transfer thus fails again, but other transfers to that device still get through.
    world.fails = [picks, fault, stuck = std::optional<Event>()](const Event& event) mutable {
        if (stuck)
            return fault == Fault::Fails_For_Good && event.device == stuck->device && event.Text() == stuck->Text();
        if (!picks(event))
            return false;
        stuck = event;
        return true;
    };
}

void Data_Sweep::Put_Back_Memories()
{
    for (size_t k = 0; k < memories_.size(); ++k)
        *memories_[k] = held_[k];
}

// Gives copies, which the caller may change without touching a device.
std::vector<sim::Bytes> Data_Sweep::Memories() const
{
    std::vector<sim::Bytes> now;
    for (const sim::Bytes* memory : memories_)
        now.push_back(*memory);
    return now;
}

// Compares each disturbed call with one that ran undisturbed. The order matters: `fit` comes
// before the copy in held_, so whatever it writes counts as old contents, and the undisturbed call
// comes before any fault, because it supplies the expected answer, the expected memories and the
// victims.
void Data_Sweep::Run_Sweep()
{
    const Record_Case& row = GetParam();
    Start_Afresh();
    memories_ = row.fit(*this);
    held_ = Memories();

    const auto started = std::chrono::steady_clock::now();
    const Answer undisturbed = Call();
    // What the memories hold after a call that worked: the host's values after a write, and the
    // old contents after a pure read.
    const std::vector<sim::Bytes> stored = Memories();
    for (const Item& item : undisturbed)
        ASSERT_EQ(item.status, 0) << "the case works undisturbed";
    // Without this, a difference that comes from the repetition itself would be blamed on a fault.
    // This second call also replaces call_log_, so the victims below are the transfers of a
    // repeated call and not of the first one.
    ASSERT_EQ(Call(), undisturbed) << "the case gives the same twice";
    const std::vector<Event> transfers = USB_Transfers(call_log_);
    // A row without transfers would otherwise pass with no run at all.
    ASSERT_FALSE(transfers.empty());

    size_t runs = 0;
    for (size_t victim = 0; victim < transfers.size(); ++victim) {
        // Three faults for each transfer: a call with 20 transfers gives 60 runs.
        for (const Fault fault : Data_Faults) {
            SCOPED_TRACE(Describe(fault, victim, transfers[victim]));
            ++runs;
            Disturb(fault, victim);
            const Answer answer = Call();
            // Has to stop the test, because the loop below uses one index for both answers.
            ASSERT_EQ(answer.size(), undisturbed.size());
            bool all_worked = true;
            for (size_t k = 0; k < answer.size(); ++k) {
                // A lasting failure excuses such a state, since the call may need the very
                // transfer that keeps failing to restore it.
                const bool must_hold = answer[k].must_hold && fault != Fault::Fails_For_Good;
                // The status of a must_hold item is a state and not a reported failure, so it does
                // not excuse the memories from holding everything the host gave.
                all_worked &= answer[k].status == 0 || answer[k].must_hold;
                // An item that reports a failure is not compared, so its data may be anything. One
                // that reports 0 has to match the undisturbed item byte for byte.
                if (answer[k].status == 0 || must_hold) {
                    EXPECT_EQ(answer[k], undisturbed[k]) << "item " << k << " passes a failure for valid data";
                }
            }
            std::vector<sim::Bytes> now = Memories();
            // Overwrites the exempt bytes in the copy with the expected ones, so that both checks
            // below accept them.
            for (const auto& [m, first, count] : row.from_status)
                std::copy_n(stored[m].begin() + first, count, now[m].begin() + first);
            for (size_t m = 0; m < now.size(); ++m) {
                // With no failure reported, a memory has to match as a whole: a write that stopped
                // halfway without saying so ends here.
                if (all_worked) {
                    EXPECT_EQ(now[m], stored[m]) << "memory " << m << " does not hold what the host gave";
                    continue;
                }
                // After a reported failure a write may be half done, so each byte may be the old
                // or the new one. Where 5 was held and 9 given, 5 and 9 pass and 0xFF does not.
                for (size_t k = 0; k < now[m].size(); ++k) {
                    EXPECT_TRUE(now[m][k] == held_[m][k] || now[m][k] == stored[m][k])
                        << "memory " << m << " holds at " << k << " what it did not hold and the host did not give";
                }
            }
            // Ends the sweep at the first bad run, whose trace names the fault and the transfer.
            // Later runs would start from whatever state that run left and mostly repeat the
            // message.
            if (HasFailure())
                return;
        }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << row.name << ": " << transfers.size() << " transfers, " << runs << " runs, " << seconds << " s"
              << std::endl;
}

TEST_P(Data_Sweep, Holds)
{
    Run_Sweep();
}

// ---- The tester's own records

using Text_Read = int32_t (*)(char*);
using Text_Write = int32_t (*)(const char*);

// Supplies the guard, so that this read fits the signature of the other text reads.
int32_t Read_Hardware_ID(char* text)
{
    return Read_Tester_Hardware_ID(text, Hardware_ID_Guard);
}

int32_t Write_Hardware_ID(const char* text)
{
    return Write_Tester_Hardware_ID(text, Hardware_ID_Guard);
}

constexpr Text_Read Text_Reads[] = {Read_Hardware_ID,
                                    Read_Tester_Customer_ID,
                                    Read_Tester_Serial_Number,
                                    Read_Tester_Interface_Board_Number,
                                    Read_Tester_USB_Board_Number,
                                    Read_Tester_General_Information};
// Names the same six texts in the same order as Text_Reads.
constexpr Text_Write Text_Writes[] = {Write_Hardware_ID,
                                      Write_Tester_Customer_ID,
                                      Write_Tester_Serial_Number,
                                      Write_Tester_Interface_Board_Number,
                                      Write_Tester_USB_Board_Number,
                                      Write_Tester_General_Information};

/// A tester whose memory holds the pattern, and whose record reads every calibration record.
std::function<std::vector<sim::Bytes*>(Data_Sweep&)> Tester_With_Pattern(uint16_t version)
{
    // The selection comes before the pattern, so it still meets the memory as the tester came with
    // it. The flags are set through the library's own record, which exists for the selected
    // tester.
    return [version](Data_Sweep& sweep) {
        sim::Tester& tester = sweep.Fit_Tester(0xFE6C, version);
        sweep.Host_Select();
        Fill_With_Pattern(tester.eeprom.memory);
        Tester_Capability_Record& record = *What_Is_Tester_USD();
        record.Has_ADC_Scale = record.Has_ADC_Offsets = record.Has_Drive_DAC_Correction = 1;
        record.Has_CSense_Offsets = 1;
        return std::vector<sim::Bytes*>{&tester.eeprom.memory};
    };
}

Answer Read_Tester_Records(Data_Sweep&)
{
    Answer answer;
    for (const Text_Read read : Text_Reads) {
        // Zeroed, because Read_Item() compares the whole buffer and not just the text up to its
        // end.
        char text[QMB_TEXT_SIZE]{};
        const int32_t status = read(text);
        answer.push_back(Read_Item(status, text));
    }
    std::array<int32_t, 9> scale{};
    answer.push_back(Read_Item(Read_Tester_ADC_Scale(scale.data()), scale));
    std::array<int32_t, 8> offsets{};
    answer.push_back(Read_Item(Read_Tester_ADC_Offsets(offsets.data()), offsets));
    std::array<int32_t, 3> correction{};
    answer.push_back(Read_Item(Read_Tester_Drive_Dac_Correction(correction.data()), correction));
    std::array<int32_t, 7> csense{};
    answer.push_back(Read_Item(Read_Tester_CSense_Offsets(csense.data()), csense));
    return answer;
}

Answer Write_Tester_Records(Data_Sweep&)
{
    Answer answer;
    // Has 31 characters, so 32 bytes with the terminator.
    char text[QMB_TEXT_SIZE] = "written by the host, 31 bytes..";
    for (const Text_Write write : Text_Writes) {
        answer.push_back({write(text)});
        // Gives each record a text of its own: the first one starts with 'w', the next with 'x',
        // then 'y'. A text that lands in another record's place then shows up in the memory.
        ++text[0];
    }
    const std::array<int32_t, 9> scale{11, 12, 13, 14, 15, 16, 17, 18, 1900};
    answer.push_back({Write_Tester_ADC_Scale(scale.data())});
    const std::array<int32_t, 8> offsets{-21, 22, 23, -24, 25, 26, -27, 28};
    answer.push_back({Write_Tester_ADC_Offsets(offsets.data())});
    const std::array<int32_t, 3> correction{1001, 1000, -3};
    answer.push_back({Write_Tester_Drive_Dac_Correction(correction.data())});
    // Mixes signs and sizes: 40000 lies above 32767, the largest signed 16-bit value.
    const std::array<int32_t, 7> csense{-31, 32, 40000, 34, -35, 36, 37};
    answer.push_back({Write_Tester_CSense_Offsets(csense.data())});
    answer.push_back({Set_Tester_Name(0, 7, "Bench 9")});
    return answer;
}

/// The selected full-size tester with a calibration of its own in its memory, which a recall takes into use.
std::vector<sim::Bytes*> Calibrated_Tester(Data_Sweep& sweep)
{
    // M19 has to stay in Measuring_Models, because the result of the search is dereferenced at
    // once. The capacitor is what Measured_Hysteresis() measures later.
    sweep.Plug_Model(*std::ranges::find(Measuring_Models, std::string_view("M19"), &Model::name),
                     sim::Sample::Capacitor(100 * pF));
    sweep.Host_Select();
    Tester_Capability_Record& record = *What_Is_Tester_USD();
    record.Has_ADC_Scale = record.Has_ADC_Offsets = record.Has_Drive_DAC_Correction = 1;
    record.Has_CSense_Offsets = 1;
    const std::array<int32_t, 9> scale{3, 3, 3, 3, 3, 3, 3, 3, 2};
    const std::array<int32_t, 8> offsets{5, 0, 0, 7, 7, 3, 3, 3};
    const std::array<int32_t, 3> correction{1, 1, 3};
    const std::array<int32_t, 7> csense{100, 200, 300, 400, 500, 600, 700};
    // These writes belong to the fit, so held_ contains them and each recall finds them again.
    EXPECT_EQ(Write_Tester_ADC_Scale(scale.data()), 0);
    EXPECT_EQ(Write_Tester_ADC_Offsets(offsets.data()), 0);
    EXPECT_EQ(Write_Tester_Drive_Dac_Correction(correction.data()), 0);
    EXPECT_EQ(Write_Tester_CSense_Offsets(csense.data()), 0);
    return {&sweep.The_Tester().eeprom.memory};
}

// The recall's outcome is not looked at and the answer is empty. Its effect is seen only through
// the measurement that the row runs as `then`: if that one works, it has to give the undisturbed
// results.
Answer Recall(Data_Sweep&)
{
    Recall_Calibration_Values_from_EEPROM();
    return {};
}

Answer Measured_Hysteresis(Data_Sweep&)
{
    const Outcome outcome = Data_Sweep::Measure(Task_Kind::Hysteresis);
    Item item{.status = outcome.common.Error_Code};
    // Appends all bytes of each result record, so a calibration value that is slightly off changes
    // the item.
    for (const Result_Record& result : outcome.results)
        item.data.insert(item.data.end(), reinterpret_cast<const uint8_t*>(&result),
                         reinterpret_cast<const uint8_t*>(&result + 1));
    return {item};
}

// ---- The boards' memories on the accessory bus

std::vector<sim::Bytes*> Board_On_The_Bus(Data_Sweep& sweep)
{
    sim::Tester& tester = sweep.Fit_Tester();
    auto& board = tester.Fit<sim::Drive_Path>().Add<sim::Amplifier_Board>();
    sweep.Host_Select();
    // Only the range memories get the pattern. The ID memory keeps what the board came with.
    for (sim::I2C_EEPROM& memory : board.range_memories)
        Fill_With_Pattern(memory.memory);
    return {&board.id_memory.memory, &board.range_memories[0].memory, &board.range_memories[1].memory};
}

Answer Board_Records(Data_Sweep&)
{
    Answer answer;
    for (const Memory_Place place : {Memory_Place{1, Device_Key::Board_ID_Read},
                                     {1, Device_Key::Route_1_Memory_Read},
                                     {1, Device_Key::Route_2_Memory_Read}}) {
        std::array<int32_t, 10> words{};
        // The function returns true when it worked, so the result is turned round to make 0 the
        // good status.
        answer.push_back(Read_Item(Read_ID_Memory_Words(place, words) ? 0 : 1, words));
    }
    answer.push_back({Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x100020)});
    answer.push_back({Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x600010)});
    return answer;
}

std::vector<sim::Bytes*> Fixtures_On_The_Bus(Data_Sweep& sweep)
{
    sim::Tester& tester = sweep.Fit_Tester();
    tester.bus.Attach<sim::IO_Expander>(0x40);
    tester.bus.Attach<sim::IO_Expander>(0x42);
    sim::I2C_EEPROM& fixture = tester.bus.Attach<sim::I2C_EEPROM>(0xA6);
    sim::I2C_EEPROM& connector = tester.bus.Attach<sim::I2C_EEPROM>(0xA8);
    sweep.Host_Select();
    Fill_With_Pattern(fixture.memory);
    Fill_With_Pattern(connector.memory);
    return {&fixture.memory, &connector.memory};
}

Answer Fixture_Identities(Data_Sweep&)
{
    ME_Thin_Film_Fixture_Record record{.Command = ME_Fixture_Read_Identity};
    const uint32_t read = ME_Thin_Film_Test_Fixture(&record);
    // The command is among the bytes that Read_Item() copies. With it cleared, only what the read
    // filled in can make a difference.
    record.Command = 0;
    return {Read_Item(read, record),
            {Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x700010)},
            {Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian(0x800020)}};
}

std::vector<sim::Bytes*> Internal_Amplifier(Data_Sweep& sweep)
{
    sim::Tester& tester = sweep.Fit_Tester(0xFE6E, 7);
    sweep.controller = &tester.Fit<sim::Drive_Path>().Add<sim::Controller_Amplifier>(0xA0005000);
    sweep.Host_Select();
    return {&sweep.controller->memory};
}

Answer Store_Internal_Amplifier_Defaults(Data_Sweep&)
{
    // Fills the parameters that the next line stores, so each run writes the same values whatever
    // the run before left behind.
    Load_Tester_Internal_HVA_Defaults();
    return {{Write_Tester_Internal_HVA_Parameters() ? 0 : 1}};
}

/// Open, its memory would take any later write.
Answer Memory_Closed(Data_Sweep& sweep)
{
    // Status 0 means closed. If a glitch leaves the memory open, the item gives 1 where 0 is
    // expected, and must_hold makes Run_Sweep() compare it although it isn't 0. Without the flag,
    // the 1 would pass for a reported failure.
    return {{.status = sweep.controller->memory_open, .must_hold = true}};
}

// ---- The instruments' calibrations

template <typename Instrument>
std::vector<sim::Bytes*> On_The_Bus(Data_Sweep& sweep)
{
    // Works for any instrument type with an Address and a `memory`.
    Instrument& instrument = sweep.Fit_Tester().bus.Attach<Instrument>(Instrument::Address);
    sweep.Host_Select();
    return {&instrument.memory};
}

int32_t LCR(int32_t command)
{
    // The command travels in the library's shared record, so other fields that it needs have to be
    // set before this call.
    Get_KVT_5521_LCR()->Command = command;
    return KVT_5521_LCR();
}

/// The host finds each instrument again, changes one word of its calibration and writes it back.
Answer LCR_Calibration(Data_Sweep&)
{
    const int32_t reset = LCR(KVT_5521_Reset);
    Get_KVT_5521_LCR()->Vout1_Calibration.Offset = 1234;
    // The write follows even after a failed reset. If it then stored a calibration that was never
    // read properly, the byte check of the memories would find it.
    return {{reset == 0 ? 0 : 1}, {LCR(KVT_5521_Write_Calibration)}};
}

Answer Matrix_Board_Calibration(Data_Sweep&)
{
    Reset_KVT_8876_Matrix_Board();
    KVT_8876_Matrix_Board_Record copy{};
    const int32_t read = KVT_8876_Read_Calibration(&copy);
    // Changes the library's own record and not `copy`, because the write takes no argument. `copy`
    // only shows what the read gave.
    Get_KVT_8876_VStik_Matrix_Board()->DacA_Calibration.Offset = 1234;
    return {Read_Item(read, copy.DacA_Calibration), {KVT_8876_Write_Calibration()}};
}

Answer Signal_Generator_Calibration(Data_Sweep&)
{
    KVT_5532_SigGen_Record copy{};
    const int32_t read = KVT_5532_Read_Calibration(&copy);
    // Taken before the offset changes, so the item holds what was read and not what the host puts
    // in.
    const Item read_item = Read_Item(read, copy.Vout1_Calibration);
    copy.Vout1_Calibration.Offset = 1234;
    // Here the host's copy is what gets written, and it is handed over even when the read failed.
    // It is zeroed at the start, so the write may not store it blindly in that case.
    return {read_item, {KVT_5532_Write_Calibration(&copy)}};
}

Answer Current_Source_Calibration(Data_Sweep&)
{
    KVT_Current_Source_Record& source = *Get_KVT_Current_Source();
    source.Command = KVT_CS_Read_Calibration;
    const int32_t read = KVT_Current_Source();
    // Read and write share one record, so the read's result has to be copied before the new offset
    // overwrites part of it.
    const Item read_item = Read_Item(read, source.FBias1_Calibration);
    source.FBias1_Calibration.Offset = 1234;
    source.Command = KVT_CS_Write_Calibration;
    return {read_item, {KVT_Current_Source()}};
}

/// Its two blocks hold the pattern. The page of settings keeps what the stage came with.
template <typename Stage>
std::vector<sim::Bytes*> On_USB(Data_Sweep& sweep)
{
    sweep.Fit_Tester();
    Stage& stage = sweep.World().template Plug<Stage>();
    constexpr size_t blocks = 0x08;
    // Bytes 0x08 to 0x27 get the values 7 to 38. The chamber's exempt bytes, 0x2E and 0x2F, lie
    // behind them.
    std::iota(stage.memory.begin() + blocks, stage.memory.begin() + blocks + 32, 7);
    sweep.Host_Select();
    return {&stage.memory};
}

Answer Chamber_Calibration(Data_Sweep& sweep)
{
    // Listing is part of the call, so a fault may hit it before the write begins.
    sweep.Host_List();
    // The host changes just this one temperature. The rest of what is written comes from the
    // library's record and still has to match the memory.
    Get_Thermex_77TX_HXU()->Calibration_Temperatures[1] = 201;
    return {{Thermex_77TX_Write_Calibration_Data()}};
}

/// Nothing reads the fixture's memory: the host gives all that is written.
Answer E31_Calibration(Data_Sweep&)
{
    KVT_7786_TF_Record& fixture = *Get_KVT_7786_TF();
    // Set by hand on each call, so the write doesn't depend on what an earlier disturbed call left
    // in the flags.
    fixture.Present = fixture.IO.Initialised = 1;
    // Block A gets 40 to 55 and block B 80 to 95. Neither range meets the other or the 7 to 38
    // already stored, so a misplaced byte is noticed.
    std::iota(fixture.Calibration_Block_A, fixture.Calibration_Block_A + 16, 40);
    std::iota(fixture.Calibration_Block_B, fixture.Calibration_Block_B + 16, 80);
    return {{KVT_7786_Write_Calibration_Data()}};
}

std::vector<Record_Case> Every_Case()
{
    // Fields go by position: name, fit, call, then, from_status. The chamber needs no `then` but
    // has exempt bytes, hence its nullptr.
    return {
        {"tester_records_old_layout", Tester_With_Pattern(5), Read_Tester_Records},
        {"tester_records_new_layout", Tester_With_Pattern(7), Read_Tester_Records},
        {"tester_writes_old_layout", Tester_With_Pattern(5), Write_Tester_Records},
        {"tester_writes_new_layout", Tester_With_Pattern(7), Write_Tester_Records},
        {"recalled_calibration", Calibrated_Tester, Recall, Measured_Hysteresis},
        {"board_records", Board_On_The_Bus, Board_Records},
        {"fixture_identities", Fixtures_On_The_Bus, Fixture_Identities},
        {"internal_amplifier_ranges", Internal_Amplifier, Store_Internal_Amplifier_Defaults, Memory_Closed},
        {"lcr_meter_calibration", On_The_Bus<sim::LCR_Meter>, LCR_Calibration},
        {"matrix_board_calibration", On_The_Bus<sim::Matrix_Board>, Matrix_Board_Calibration},
        {"signal_generator_calibration", On_The_Bus<sim::Signal_Generator>, Signal_Generator_Calibration},
        {"current_source_calibration", On_The_Bus<sim::Current_Source>, Current_Source_Calibration},
        {"chamber_calibration", On_USB<sim::Chamber>, Chamber_Calibration, nullptr, {{0, 0x2E, 2}}},
        {"e31_fixture_calibration", On_USB<sim::E31_Fixture>, E31_Calibration},
    };
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Data_Sweep, testing::ValuesIn(Every_Case()),
                         [](const testing::TestParamInfo<Record_Case>& row) { return row.param.name; });

} // namespace
} // namespace qmb::test
