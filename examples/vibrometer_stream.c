/*
 * Streams a thousand frames of velocity from a vibrometer, and prints them as CSV.
 *
 *     vibrometer_stream ADDRESS
 *
 * Link it with the import library of QMB_USB_Driver.dll. `./dev demo vibrometer` runs it against a simulated one.
 */
#include <stdio.h>
#include <stdlib.h>

#include "Vib.h"

enum { Frames = 1000, Buffered_Frames = 1000000, Timeout_Ms = 10000 };

static bool Succeeded(int32_t status)
{
    if (status == VibStatusSuccess)
        return true;
    char text[256];
    VibLastCommunicationStatus(text, sizeof text);
    fprintf(stderr, "Status %d: %s\n", (int)status, text);
    return false;
}

static bool Print_Velocity(int32_t acquisition)
{
    double frames_per_second = 0;
    int32_t full_scale = 0;
    uint32_t count = 0; /* A controller may put several samples into each frame. */
    if (!Succeeded(VibBaseSampleRateInHz(acquisition, &frames_per_second)) ||
        !Succeeded(VibChannelMaxValue(acquisition, VibChannelVelocity, &full_scale)) ||
        !Succeeded(VibReadData(acquisition, Frames, Timeout_Ms)) ||
        !Succeeded(VibExtractedSampleCount(acquisition, VibChannelVelocity, 0, &count)))
        return false;

    int32_t* samples = malloc(count * sizeof *samples);
    const bool extracted = Succeeded(VibGetInt32Data(acquisition, VibChannelVelocity, 0, samples, count));
    if (extracted) {
        printf("time_us,velocity_of_full_scale\n");
        for (uint32_t k = 0; k < count; ++k)
            printf("%.1f,%.6f\n", 1e6 * k * Frames / count / frames_per_second, (double)samples[k] / full_scale);
    }
    free(samples);
    return extracted;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: vibrometer_stream ADDRESS\n");
        return EXIT_FAILURE;
    }

    int32_t communication = 0;
    int32_t acquisition = 0;
    bool done = Succeeded(VibOpenTcpEthernetCommunication(&communication, argv[1], Timeout_Ms)) &&
                Succeeded(VibOpenDataAcquisition(&acquisition, communication, Buffered_Frames)) &&
                Succeeded(VibStartDataAcquisition(acquisition));
    if (done) {
        done = Print_Velocity(acquisition);
        done = Succeeded(VibStopDataAcquisition(acquisition)) && done;
    }
    VibCloseDataAcquisition(acquisition);
    VibCloseCommunication(communication);
    return done ? EXIT_SUCCESS : EXIT_FAILURE;
}
