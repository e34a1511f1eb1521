#include "tester/firmware.h"

#include <array>
#include <string>

#include "platform/host.h"
#include "tester/intel_hex.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

/// Named by the address of the register that holds the controller's CPU in reset.
enum class Controller : uint16_t { FX2 = 0xE600, AN21xx = 0x7F92 };

struct Firmware_File {
    uint16_t product;
    uint16_t first_version;
    uint16_t last_version;
    std::string_view stem;
    /// Of first_version; each later version takes the next letter. '_' is the revision before 'A'.
    char revision;
    Controller controller = Controller::FX2;
    bool needs_operators = false;
};

// clang-format off
constexpr Firmware_File Firmware_File_Table[] = {
    // product versions stem              revision
    {0xFE01,   0,  3, "LRN",             '_'},
    {0xFE02,   0,  2, "AMATOREX",        '_'},
    {0xFE03,   0,  3, "FX2_73_Pickup",   '_'},
    {0xFE64,   0,  4, "KV41C",           '_'},
    {0xFE65,   1,  1, "kv41B",           'A', Controller::FX2, true},
    {0xFE65,   2,  2, "kv41B",           'C'},
    {0xFE65,   3,  3, "kv41B",           'C'},
    {0xFE65,   5,  7, "kv41B",           'E'},
    {0xFE66,   2,  3, "kv41i",           'B'},
    {0xFE67,   1,  3, "qrl",             'A'},
    {0xFE68,   3,  3, "qrj",             'C'},
    {0xFE69,   3,  3, "QRL100",          'C'},
    {0xFE6A,   0,  0, "QMB_MV",          '_', Controller::AN21xx},
    {0xFE6A,   1,  1, "QMB_MV",          'A'},
    {0xFE6B,   0,  0, "QMB_GX",          '_', Controller::AN21xx},
    {0xFE6B,   1,  1, "QMB_GX",          'A'},
    {0xFE6C,   0,  1, "Solvane_II",      '_', Controller::FX2, true},
    {0xFE6C,   2, 12, "Solvane_II",      'B'},
    {0xFE6C,  16, 18, "Solvane_II",      'J'}, // 10 to 12 again, in BCD
    {0xFE6D,   3,  8, "QMB_MVII",        'C'},
    {0xFE6E,   6, 12, "Tandemix_II",     'F'},
    {0xFE6E,  16, 18, "Tandemix_II",     'J'},
    {0xFE73,  10, 12, "Vibrastik",       'J'},
    {0xFE73,  16, 18, "Vibrastik",       'J'},
};
// clang-format on

// The oldest controllers come up under their maker's product IDs, and renumerate as a tester once they are loaded.
constexpr uint16_t Bare_Controller_Product_IDs[] = {1001, 1005};
constexpr uint16_t MV_Product_ID = 0xFE6A;

constexpr uint8_t RAM_Request = 0xA0;
constexpr Vendor_Request Read_Variant_Code{.request = 0x28, .value = 0x41};
constexpr size_t Piece_Size = 64;
constexpr size_t Internal_RAM_End = 0x2000;

bool Hold_CPU(Device_Index device, Controller controller, bool held)
{
    const std::array<uint8_t, 1> reset_bit{held};
    return Tester_Vendor_Write({RAM_Request, static_cast<uint16_t>(controller)}, reset_bit, device);
}

bool Write_And_Verify(platform::Usb_Device& usb, Controller controller, size_t address, Const_Bytes piece)
{
    const Vendor_Request request{RAM_Request, static_cast<uint16_t>(address)};
    if (usb.Vendor_Out(request, piece) != piece.size())
        return false;

    // The FX2 answers from the even address below, so an odd piece starts one byte in.
    const size_t skipped = controller == Controller::FX2 ? address % 2 : 0;
    std::array<uint8_t, Piece_Size + 1> echo{};
    const auto received = usb.Vendor_In(request, Bytes{echo}.first(piece.size() + 1));
    return received >= skipped + piece.size() && std::ranges::equal(piece, Bytes{echo}.subspan(skipped, piece.size()));
}

bool Write_RAM(Device_Index device, Controller controller, const Firmware_Image& image)
{
    const auto usb = Open_Tester_Device(device);
    if (!usb)
        return false;
    for (const auto& [start, length] : image.segments) {
        if (start >= Internal_RAM_End)
            continue;
        for (size_t address = start; address < start + length; address += Piece_Size) {
            const auto piece =
                Const_Bytes{image.memory}.subspan(address, std::min(Piece_Size, start + length - address));
            if (!Write_And_Verify(*usb, controller, address, piece))
                return false;
        }
    }
    return true;
}

enum class Download {
    Loaded,
    /// The file was missing or malformed, or the CPU would not stop: the controller runs what it ran before.
    Not_Started,
    /// The CPU stays in reset rather than run half a program.
    Broken_Off,
};

Download Download_Firmware_Hex(const std::string& name, Device_Index device, Controller controller)
{
    const auto text = platform::Read_Firmware_File("c:\\kv_usb\\" + name + ".hex");
    const auto image = text ? Parse_Intel_Hex(*text) : std::nullopt;
    if (!image || !Hold_CPU(device, controller, true))
        return Download::Not_Started;
    const bool loaded = Write_RAM(device, controller, *image) && Hold_CPU(device, controller, false);
    return loaded ? Download::Loaded : Download::Broken_Off;
}

std::string File_Name(const Firmware_File& file, uint16_t version)
{
    constexpr std::string_view revisions = "_ABCDEFGHIJKL";
    return std::string(file.stem) + "_Rev" + revisions[revisions.find(file.revision) + version - file.first_version];
}

bool Is_Bare_Controller(Device_Index device)
{
    return std::ranges::count(Bare_Controller_Product_IDs, Tester_Product_ID(device)) != 0;
}

bool Load_Firmware(Device_Index device)
{
    if (Is_Bare_Controller(device))
        return Download_Firmware_Hex("QMB_MV_Rev_", device, Controller::AN21xx) == Download::Loaded;

    const uint16_t version = Tester_Device_Version(device);
    for (const Firmware_File& file : Firmware_File_Table) {
        if (file.product != Tester_Product_ID(device) || version < file.first_version || version > file.last_version)
            continue;
        if (file.needs_operators)
            Download_Firmware_Hex("Aux_OPERATORS", device, Controller::FX2);
        return Download_Firmware_Hex(File_Name(file, version), device, file.controller) == Download::Loaded;
    }
    return false;
}

// The first GX units identify as an MV. Only their memory, which the MV firmware can read, tells them apart.
// One whose GX firmware cannot be loaded goes on as an MV, unless the load stopped its controller.
void Reload_GX_Variant_Firmware(Device_Index device)
{
    if (Tester_Product_ID(device) != MV_Product_ID || Tester_Device_Version(device) != 0)
        return;
    std::array<uint8_t, 2> variant{};
    if (!Tester_Vendor_Read(Read_Variant_Code, variant, device) || !Starts_With_Ignoring_Case(Text_In(variant), "GX"))
        return;
    if (Download_Firmware_Hex("QMB_GX_Rev_", device, Controller::AN21xx) == Download::Broken_Off)
        Set_Tester_Usable(device, false);
    platform::Sleep(4s);
    Follow_Renumerated_Testers();
}

} // namespace

size_t Enumerate_And_Flash_Testers(bool flash)
{
    const size_t count = Rebuild_Tester_Device_Table();
    if (!Read_Tester_Descriptors())
        return 0;
    if (!flash)
        return count;

    bool renumerating = false;
    for (Device_Index device = 0; device < count; ++device) {
        Set_Tester_Usable(device, Load_Firmware(device));
        renumerating |= Is_Bare_Controller(device);
    }
    platform::Sleep(6s); // The controllers restart.

    if (renumerating && !Read_Tester_Descriptors()) {
        for (Device_Index device = 0; device < count; ++device)
            Set_Tester_Usable(device, false);
        return 0;
    }
    for (Device_Index device = 0; device < count; ++device)
        Reload_GX_Variant_Firmware(device);
    return count;
}

} // namespace qmb
