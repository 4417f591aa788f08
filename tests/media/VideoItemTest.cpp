// The video item over a double of the movie, on a core with an 800 x 600
// screen: its refusals and failures, placement, states, subtitles; and over
// the Hnm movie, a video with sound drawn frame by frame.
#include "core/DisplayCoreTest.h"
#include "host/DirectSound.null.h"
#include "host/Gdi.null.h"
#include "host/WaveOut.null.h"
#include "ui/FontManager.h"
#include "media/HnmSoundFile.h"
#include "media/Movie.h"
#include "media/video/HnmMovie.h"
#include "media/video/HnmPlayer.h"
#include "media/video/SubtitleTable.h"
#include "media/video/VideoItem.h"
#include "ui/TxtItem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A movie of 640 x 480 whose state and time the test sets; it logs what the
// item asks of it. Like the Hnm movie it refuses every sound track.
class MovieDouble : public CMovie
{
public:
    explicit MovieDouble(std::vector<std::string>* log) : m_Log(log) {}
    ~MovieDouble() override { m_Log->push_back("movie deleted"); }
    CImage* GetImage() override { return nullptr; }
    void SoundTrack(i32 track) override
    {
        m_Log->push_back("track " + std::to_string(track));
        throw std::runtime_error("CHnmMovie::SoundTrack : not supported");
    }
    i32 GetWidth() override { return 640; }
    i32 GetHeight() override { return 480; }
    void Open(const char* path) override
    {
        m_Log->push_back(std::string("open ") + (std::string(path).find("BAD") != std::string::npos ? "bad" : "ok"));
        if (std::string(path).find("BAD") != std::string::npos)
            throw std::runtime_error("CHnmMovie::Open : error opening Hnm file");
    }
    void Play() override
    {
        m_Log->push_back("play");
        state = 2;
    }
    i32 GetState() override { return state; }
    void Stop() override
    {
        m_Log->push_back("stop");
        state = 1;
    }
    void Draw(CImage* target, const CRect& rect, bool clearBorders) override
    {
        m_Log->push_back("draw " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "-" +
                         std::to_string(rect.right) + "," + std::to_string(rect.bottom) +
                         (clearBorders ? " clear" : "") + (target ? "" : " no target"));
    }
    void WaitFrame() override { m_Log->push_back("wait"); }
    float GetCurrentTime() override { return time; }
    float GetFrameRate() override { return rate; }
    void SetVolume(float) override {}
    void Close() override {}
    void Pause(bool) override {}

    i32 state = 1;
    float time = 0.0f;
    float rate = 0.0f; // none: the time alone decides

private:
    std::vector<std::string>* m_Log;
};

std::vector<std::string>* s_Log = nullptr;
MovieDouble* s_Movie = nullptr;

class TransitionCore : public CCore
{
public:
    CTransition* CreateTransition(i32 number) override
    {
        s_Log->push_back("transition " + std::to_string(number));
        return nullptr;
    }
};

class VideoItemTest : public DisplayCoreTest
{
protected:
    CCore* NewCore() override { return new TransitionCore(); }
    void SetUp() override
    {
        DisplayCoreTest::SetUp();
        MakeScreen(800, 600, kPixelFormatR5G6B5);
        fonts.engine.metrics.Boxes(16, 13, 8);
        // Font 1, the one the core asks for subtitles.
        static const FontDescription table[] = {{"Arial", 16, 400, 0}, {"Arial", 20, 700, 0}};
        ASSERT_TRUE(core->m_FontManager.Create(2, table, ANSI_CHARSET));
        std::filesystem::create_directories(root / "CMN/CMN");
        Put("INTRO.HNM", "movie");
        Put("BAD.HNM", "movie");
        core->m_FileManager.SetEngine(&engine);
        core->m_FileManager.SetRootPath(root.string().c_str());
        core->m_FileManager.ReadInstallDescription(nullptr);
        s_Log = &log;
        previousMaker = CVideoItem::SetMovieMaker(
            []() -> CMovie*
            {
                s_Movie = new MovieDouble(s_Log);
                return s_Movie;
            });
        host.system.debugCalls.clear();
    }
    void TearDown() override
    {
        CVideoItem::SetMovieMaker(previousMaker);
        s_Log = nullptr;
        s_Movie = nullptr;
        core->m_FontManager.ReleaseFonts();
        DisplayCoreTest::TearDown();
    }
    void Put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(root / "CMN/CMN" / name, std::ios::binary) << bytes;
        HostClearPathCache();
    }
    bool Create(CVideoItem& item, const char* file = "INTRO.HNM", float x = -1.0f, float y = -1.0f)
    {
        return item.Create(file, Window(), file, x, y, 800.0f, 600.0f, true, true);
    }
    static HWND Window() { return reinterpret_cast<HWND>(0x1234); }

    struct DevEngine : CFileManagerEngine
    {
        bool IsDevMode() const override { return true; }
        void SetGameVersion(i32, i32, i32) override {}
    };
    DevEngine engine;
    CScopedNullFontEngine fonts;
    std::vector<std::string> log;
    CVideoItem::MovieMaker previousMaker = nullptr;
};

struct Refusal
{
    const char* name;
    bool window;
    const char* file;
    float width, height;
};

class VideoItemRefusal : public VideoItemTest, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(VideoItemRefusal, ChangesNothing)
{
    const Refusal& r = GetParam();
    CVideoItem item;
    EXPECT_FALSE(item.Create("V", r.window ? Window() : nullptr, r.file, -1.0f, -1.0f, r.width, r.height, true, true));
    EXPECT_EQ(item.GetState(), 3);
    EXPECT_EQ(item.GetMovie(), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Traced("CVideoItem"), 0);
}

INSTANTIATE_TEST_SUITE_P(Arguments, VideoItemRefusal,
                         ::testing::Values(Refusal{"NoWindow", false, "INTRO.HNM", 800.0f, 600.0f},
                                           Refusal{"NoFile", true, nullptr, 800.0f, 600.0f},
                                           Refusal{"ZeroWidth", true, "INTRO.HNM", 0.0f, 600.0f},
                                           Refusal{"NegativeHeight", true, "INTRO.HNM", 800.0f, -1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoItemTest, CentresTheMovieAtItsOwnSizeAndDrawsItInThoseScreenPixels)
{
    CVideoItem item;
    ASSERT_TRUE(Create(item));
    EXPECT_EQ(item.GetState(), 0);
    EXPECT_FLOAT_EQ(item.GetPosX(), 0.1f);
    EXPECT_FLOAT_EQ(item.GetPosY(), 0.1f);
    EXPECT_FLOAT_EQ(item.GetWidth(), 0.8f);
    EXPECT_FLOAT_EQ(item.GetHeight(), 0.8f);
    EXPECT_EQ(item.GetName(), "INTRO.HNM");
    ASSERT_TRUE(item.Play());
    EXPECT_EQ(item.GetState(), 1);
    item.Update(40);
    item.OnPaint();
    EXPECT_EQ(log, (std::vector<std::string>{"track 1", "open ok", "play", "wait", "draw 80,60-719,539 clear"}));
    EXPECT_EQ(item.GetState(), 1);
}

TEST_F(VideoItemTest, APositionGivenIsUsedAsItStands)
{
    CVideoItem item;
    ASSERT_TRUE(Create(item, "INTRO.HNM", 0.0f, 0.2f));
    item.Play();
    log.clear();
    item.OnPaint();
    EXPECT_EQ(log, (std::vector<std::string>{"draw 0,120-639,599 clear"}));
}

TEST_F(VideoItemTest, AStoppedMovieEndsTheVideoAtThePaintAndStopGoesBackToReady)
{
    CVideoItem item;
    ASSERT_TRUE(Create(item));
    ASSERT_TRUE(item.Play());
    s_Movie->state = 1; // the movie stopped itself at the end of the video
    log.clear();
    item.OnPaint();
    EXPECT_EQ(log, (std::vector<std::string>{"transition 35"}));
    EXPECT_EQ(item.GetState(), 2);
    EXPECT_TRUE(item.Stop());
    EXPECT_EQ(item.GetState(), 0);
}

TEST_F(VideoItemTest, AMissingFileOrAMovieThatCannotOpenFailsCreateWithTheTraceLine)
{
    // The line gives the reason as a picture's does.
    for (const auto& [file, reason] : {std::pair<const char*, const char*>{"MISSING.HNM", "not found"},
                                       {"BAD.HNM", "the player cannot open it"}})
    {
        CVideoItem item;
        host.system.debugCalls.clear();
        EXPECT_FALSE(Create(item, file)) << file;
        EXPECT_EQ(item.GetMovie(), nullptr);
        EXPECT_EQ(Traced(std::string("Erreur( CVideoItem \\ Open ) : Erreur lecture video ") + file + " impossible ! (" +
                         reason + ")"),
                  1);
        // Without a movie the item ends at once and does nothing else.
        EXPECT_FALSE(item.Play());
        EXPECT_EQ(item.GetState(), 2);
        EXPECT_FALSE(item.Stop());
        item.Update(40);
        item.OnPaint();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"track 1", "movie deleted", "track 1", "open bad", "movie deleted"}));
}

TEST_F(VideoItemTest, WithoutAMovieMakerCreateFailsWithTheTraceLine)
{
    CVideoItem::SetMovieMaker(nullptr);
    CVideoItem item;
    EXPECT_FALSE(Create(item));
    EXPECT_EQ(Traced("Erreur( CVideoItem \\ Open ) : Erreur lecture video INTRO.HNM impossible ! (no video player)"), 1);
}

TEST_F(VideoItemTest, StopReleasesTheWorkImageOnlyAbove640By480)
{
    CPixelFormat format(kPixelFormatA8R8G8B8);
    for (u8 high : {0, 1})
    {
        core->m_HighResolution = high;
        CVideoItem item;
        ASSERT_TRUE(Create(item));
        s_Movie->m_WorkImage.Create(4, 4, &format, 0, 1);
        ASSERT_NE(s_Movie->m_WorkImage.GetBlock(), nullptr);
        item.Play();
        EXPECT_TRUE(item.Stop());
        EXPECT_EQ(s_Movie->m_WorkImage.GetBlock() == nullptr, high == 1) << int(high);
    }
}

TEST_F(VideoItemTest, SubtitlesArePaintedStrictlyInsideTheirIntervals)
{
    Put("INTRO.SRT", "1\r\n00:00:01,000 --> 00:00:02,000\r\nBonjour\r\n\r\n");
    CVideoItem item;
    ASSERT_TRUE(Create(item));
    item.m_SubtitleBaseTime = 60.0f;
    ASSERT_TRUE(item.LoadSubtitles("INTRO.SRT", 1, nullptr)) << host.system.DebugText();
    ASSERT_NE(item.GetSubtitleTable(), nullptr);
    ASSERT_NE(item.GetSubtitleText(), nullptr);
    EXPECT_EQ(item.GetSubtitleText()->GetName(), "SubTitle");
    EXPECT_FLOAT_EQ(item.GetSubtitleTable()->GetBaseTime(), 60.0f);
    ASSERT_EQ(item.GetSubtitleTable()->GetRecords().size(), 1u);
    item.Play();
    const std::string before = item.GetSubtitleText()->GetText();
    for (float t : {0.5f, 1.0f})
    {
        s_Movie->time = t;
        item.OnPaint();
        EXPECT_EQ(item.GetSubtitleText()->GetText(), before) << t;
    }
    s_Movie->time = 1.5f;
    item.OnPaint();
    EXPECT_STREQ(item.GetSubtitleText()->GetText(), "Bonjour");
}

// A film of 8 frames a second: after N frames the movie's time is N / 8, the
// end of frame N - 1 on screen; frame k covers k / 8 to (k + 1) / 8 s. A line
// shows on every frame it overlaps: the one that holds its start and the one
// that holds its end included, a frame it only touches at an edge not.
struct FramedLineCase
{
    const char* name;
    const char* start; // milliseconds of the line's start and end in the file
    const char* end;
    const char* shown; // frames 0 to 6: S shown, . not
};

class VideoItemFramedSubtitleTest : public VideoItemTest, public ::testing::WithParamInterface<FramedLineCase>
{
};

TEST_P(VideoItemFramedSubtitleTest, ALineShowsOnEveryFrameItOverlaps)
{
    Put("FILM.SRT", std::string("1\r\n00:00:00,") + GetParam().start + " --> 00:00:00," + GetParam().end +
                        "\r\nThe tower keeps a film.\r\n\r\n2\r\n00:00:01,000 --> 00:00:01,250\r\nLater.\r\n\r\n");
    CVideoItem item;
    ASSERT_TRUE(Create(item));
    item.m_SubtitleBaseTime = 60.0f;
    ASSERT_TRUE(item.LoadSubtitles("FILM.SRT", 1, nullptr)) << host.system.DebugText();
    item.Play();
    s_Movie->rate = 8.0f;
    std::string shown;
    for (int frames = 1; frames <= 7; ++frames)
    {
        item.GetSubtitleText()->SetText("-");
        s_Movie->time = float(frames) / 8.0f;
        item.OnPaint();
        shown += std::string(item.GetSubtitleText()->GetText()) == "-" ? '.' : 'S';
    }
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, VideoItemFramedSubtitleTest,
    ::testing::Values(
        // From 0.125 s, frame 1's start, to frame 5's start: frames 1 to 4.
        FramedLineCase{"OnFramesEdges", "125", "625", ".SSSS.."},
        // The end inside frame 4 (0.5 to 0.625 s): frame 4 still shows it.
        FramedLineCase{"EndInsideAFrame", "125", "600", ".SSSS.."},
        // The start inside frame 1 (0.125 to 0.25 s): frame 1 already shows it.
        FramedLineCase{"StartInsideAFrame", "200", "625", ".SSSS.."},
        FramedLineCase{"StartLateInAFrame", "240", "500", ".SSS..."},
        // Both inside frame 2 (0.25 to 0.375 s): shorter than a frame, shown on it.
        FramedLineCase{"ShorterThanAFrame", "300", "350", "..S...."},
        // From frame 3's start into it: that frame only.
        FramedLineCase{"ShortFromAFramesStart", "375", "400", "...S..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoItemTest, AGivenTableIsUsedAndNotOwnedAndASubtitleFileThatFailsStillAnswersTrue)
{
    CSrtSubtitleTable table;
    {
        CVideoItem item;
        ASSERT_TRUE(Create(item));
        EXPECT_EQ(item.GetSubtitleText(), nullptr); // no subtitles asked: no text item
        EXPECT_TRUE(item.LoadSubtitles("MISSING.SRT", 1, &table));
        EXPECT_EQ(item.GetSubtitleTable(), &table);
        EXPECT_FLOAT_EQ(table.GetBaseTime(), 100.0f);
    }
    EXPECT_TRUE(table.GetRecords().empty()); // still alive after the item
}

// The Hnm movie's video with sound, paced by the null sound device, drawn by
// the item as the game draws it: Update waits for the next frame, OnPaint
// draws it. The device plays one buffer (one frame's sound) per engine
// frame, so that each frame is decoded only once the one before it was
// drawn: every frame of the video is drawn, the first (the sound's pre-roll
// presents it) and the last (decoded as the playback ends, and drawn by an
// engine frame that comes after the end) included.
TEST_F(VideoItemTest, AVideoWithSoundDrawsEveryFrame)
{
    CVideoItem::SetMovieMaker(&CVideoItem::MakeHnmMovie);
    SoundFileSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frameColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
                         0xFF00FF, 0xFFFFFF, 0x808080, 0x800000, 0x008000};
    const SoundFile file = MakeSoundFile(spec);
    Put("SOUND.HNM", std::string(file.hnm.begin(), file.hnm.end()));
    // The player's threads sleep beside the test's: a system whose sleeps are
    // real and safe from any thread, until the movie is gone.
    struct ScopedSystem
    {
        CThreadedNullSystem system;
        CHostSystem* previous = SetHostSystem(&system);
        ~ScopedSystem() { SetHostSystem(previous); }
    } threads;
    CScopedNullSound sound;
    CScopedWaveOutHooks waveOut;
    CVideoItem item;
    ASSERT_TRUE(Create(item, "SOUND.HNM"));
    auto* movie = dynamic_cast<CHnmMovie*>(item.GetMovie());
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(item.Play());
    CHnmPlayer* player = movie->GetPlayer();
    ASSERT_TRUE(player->HasSound());
    // Frame 0 is there as Play returns (else the first Update below would
    // wait for a frame that only the device's next buffer brings).
    ASSERT_EQ(WaitForSingleObject(player->GetFrameEvent(), 0), WAIT_OBJECT_0);
    SetEvent(player->GetFrameEvent());
    const std::size_t p = player->GetBufferBytes();
    auto played = [&]
    {
        CWaveOutRecord r;
        return WaveOutInspect(player->GetWaveOut(), &r) ? r.played.size() : 0;
    };
    // The nearest of the frames' colours to the picture's centre.
    auto shown = [&]
    {
        const u32 v = Pixel(BackSurface, 368 + 32, 276 + 24);
        const int r = int(v >> 11) << 3, g = int((v >> 5) & 63) << 2, b = int(v & 31) << 3;
        int best = -1, bestDistance = 1 << 30;
        for (std::size_t n = 0; n < spec.frameColours.size(); ++n)
        {
            const u32 c = spec.frameColours[n];
            const int d =
                std::abs(r - int(c >> 16)) + std::abs(g - int((c >> 8) & 0xFF)) + std::abs(b - int(c & 0xFF));
            if (d < bestDistance)
                best = int(n), bestDistance = d;
        }
        return best;
    };
    std::vector<int> drawn;
    for (u32 frame = 0; frame <= spec.frames + 2 && item.GetState() != 2; ++frame)
    {
        // Buffer f - 1 played: frame f is decoded, and no frame after it.
        if (frame > 0 && frame <= spec.frames)
        {
            ASSERT_TRUE(
                WaitUntil([&] { return played() >= frame * p; }, [&] { sound.system.Default().Advance(1); }))
                << frame;
        }
        // The last frame's buffer heard: the playback has ended, its sound
        // played out.
        if (frame == spec.frames)
        {
            ASSERT_TRUE(WaitUntil([&] { return !player->IsPlaying(); }));
        }
        item.Update(40);
        item.OnPaint();
        if (item.GetState() == 1 && (drawn.empty() || drawn.back() != shown()))
            drawn.push_back(shown());
    }
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(item.GetState(), 2);
    EXPECT_EQ(movie->GetState(), kMovieStopped);
}
} // namespace
