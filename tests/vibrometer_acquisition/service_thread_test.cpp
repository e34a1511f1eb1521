/*
 * Checks how ServiceThread starts, stops and shields a service, and on Windows how process and
 * thread priorities follow an acquisition. Service supplies the observed side: Run counts itself
 * and calls whatever work the test has set, and Stop merely counts, so work has to end by itself.
 * The counters are atomic because both threads use them, whereas errors is read only after the
 * thread has been stopped.
 */
#include "tests/vibrometer_acquisition/rig.h"
#include "vibrometer_io/command/priority_boost.h"
#include "vibrometer_io/command/service_thread.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vib_test {
namespace {

using Vibrometer::IO::ServiceThread;

struct Service : Vibrometer::IO::IService {
    void Run() override
    {
        // Counted before the work, because the first test's work waits until the stops have caught
        // up with the runs.
        ++runs;
        work();
    }

    void Stop() override { ++stops; }

    void ReportError(const std::exception& error) override
    {
        errors.emplace_back(error.what());
        // Throws on the service's thread, where an exception that escaped would end the process,
        // so the report must be shielded as well.
        throw std::runtime_error("the report fails too");
    }

    std::function<void()> work;
    std::atomic<int> runs = 0;
    std::atomic<int> stops = 0;
    std::vector<std::string> errors;
};

TEST(Service_Thread, Runs_The_Service_Once_For_Each_Start_That_Follows_A_Stop)
{
    Service service;
    service.work = [&] { Eventually([&] { return service.stops >= service.runs; }); };
    {
        ServiceThread thread(service);
        // Nothing runs yet, so this stop must not reach the service. The two stops counted at the
        // end come from the later Stop and the destructor.
        thread.Stop();
        thread.Start();
        thread.Start();
        thread.Stop();
        EXPECT_EQ(service.runs, 1);
        thread.Start();
    }
    EXPECT_EQ(service.runs, 2);
    EXPECT_EQ(service.stops, 2);
}

TEST(Service_Thread, No_Exception_Ends_The_Process_And_Standard_Ones_Are_Reported)
{
    Service service;
    ServiceThread thread(service);
    // The integer is no std::exception, so it is swallowed without a report and only "broken" is
    // recorded.
    const std::function<void()> failures[] = {[] { throw std::runtime_error("broken"); }, [] { throw 42; }};
    for (const auto& failure : failures) {
        service.work = failure;
        thread.Start();
        thread.Stop();
    }
    EXPECT_THAT(service.errors, testing::ElementsAre("broken"));
    EXPECT_EQ(service.stops, 2);
}

TEST(Service_Thread, Refuses_To_Wait_For_Itself)
{
    Service service;
    ServiceThread thread(service);
    std::atomic<bool> refused = false;
    service.work = [&] {
        try {
            // Called on the service's own thread, which would otherwise wait for its own end
            // forever.
            thread.Stop();
        } catch (const std::system_error& error) {
            refused = error.code() == std::errc::resource_deadlock_would_occur;
        }
    };
    thread.Start();
    EXPECT_TRUE(Eventually([&] { return refused.load(); }));
}

#ifdef _WIN32

TEST(Priority_Boost, Lasts_Until_The_Last_Acquisition_Closes_And_Restores_The_Class_At_Load)
{
    const auto priority_class = [] { return GetPriorityClass(GetCurrentProcess()); };
    const DWORD at_load = priority_class();
    // Differs from the class at load, so the last check can tell which of the two is restored.
    SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
    Rig rig(3, UDP);
    ASSERT_OK(rig.Open());
    // Opening is enough to raise the class, but it may happen a little later, hence the polling.
    EXPECT_TRUE(Eventually([&] { return priority_class() == HIGH_PRIORITY_CLASS; }));

    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    {
        const Vibrometer::IO::PriorityBoost boost;
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
    }
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

    // The end of the short boost above must not lower the process while the acquisition is open.
    EXPECT_EQ(priority_class(), DWORD{HIGH_PRIORITY_CLASS});
    rig.Close();
    EXPECT_EQ(priority_class(), at_load);
}

#endif

} // namespace
} // namespace vib_test
