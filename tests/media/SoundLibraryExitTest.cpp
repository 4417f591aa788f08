// The sound library kept as a function static (as the engine keeps it) with a
// stream still served when the program ends: its destructor closes the
// stream's events and stops its service after every static built later is
// gone. The child process builds the library before anything of the host's
// threads, so that this order holds on every run.
#include "media/SoundFixture.h"

#include <cstdlib>

namespace
{
struct ExitCase
{
    const char* name;
    u32 openFlags; // the service on a timer, or on a thread of its own
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

SoundManager& Library()
{
    static SoundManager library;
    return library;
}

[[noreturn]] void ExitWithAStreamOpen(u32 openFlags)
{
    // Neither is freed: the library's destructor uses both at exit.
    SetHostSoundSystem(new CNullSoundSystem);
    auto* source = new MemorySource(MemorySource::Ramp(22050, 44100));
    SoundManager& library = Library();
    if (!library.Init(kSoundLibraryVersion, false) || !library.Open(TestWindow(), library.GetDevice(0), openFlags))
        std::_Exit(3);
    library.SetStreamParams(4, 4410);
    SoundHandle* handle = nullptr;
    if (!library.OpenStreamEx(nullptr, "stream", kStreamManagerPortions, &handle, &MemorySource::Info,
                              &MemorySource::Read, &MemorySource::Position, &MemorySource::Close, source) ||
        !handle || !handle->instance)
        std::_Exit(4);
    std::exit(0); // as main returns
}

class SoundLibraryExitDeathTest : public ::testing::TestWithParam<ExitCase>
{
};

TEST_P(SoundLibraryExitDeathTest, AStreamOpenWhenTheProgramEndsEndsItCleanly)
{
    // A fresh process for the child: nothing of the host is built before the
    // library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithAStreamOpen(GetParam().openFlags), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Services, SoundLibraryExitDeathTest,
                         ::testing::Values(ExitCase{"OnATimer", kSoundOpen2D | kSoundOpenTimerService | kSoundOpenStartTimer},
                                           ExitCase{"OnAThread", kSoundOpen2D}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });
} // namespace
