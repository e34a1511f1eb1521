// with_vibrometer PROGRAM.exe: runs a program beside a simulated RAZ-E-110, whose address it gets as its argument.
#include <cstdlib>
#include <process.h>

#include "simulator/vibrometer/streaming_controller.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return EXIT_FAILURE;
    sim::vibrometer::Streaming_Controller controller(4, sim::vibrometer::Transport::TCP);
    controller.Run_Freely();
    return static_cast<int>(_spawnl(_P_WAIT, argv[1], "host", controller.Address().c_str(), nullptr));
}
