// The simulated world of the tester side's targets, and the library's life in it.
#pragma once

#include "simulator/amplifiers/drive_path.h"
#include "simulator/core/world.h"
#include "tests/fuzz/targets/input.h"

namespace qmb::fuzz {

class Lab {
public:
    Lab();
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    /// Plugs in a tester with the sample, the amplifiers and the instruments that the input chooses.
    void Equip(Input& input);
    /// Loads the library and lists the testers. Returns how many are usable.
    int List_Testers();
    /// Selects the tester, makes the calls that the rest of the input chooses, and unloads the library.
    void Run_Host(Input& input);

    sim::World& world = sim::The_World();
    sim::Tester* tester = nullptr;
    sim::Drive_Path* path = nullptr;
};

} // namespace qmb::fuzz
