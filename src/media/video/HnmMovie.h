#pragma once
// The movie over the threaded Hnm player. The player runs in memory mode and
// writes each picture into the movie's frame image (an a8r8g8b8 image of the
// video's size, locked for writing while the movie is open): 32-bit pixels
// for "IX" pictures, 3-byte pixels for "JP" ones that the library cannot
// hand over as planes, or nothing for "XV" ones and the other "JP" ones,
// which stay in the player's planes. Draw converts what the last step wrote
// into the target's format. The player has no sound library and no
// DirectDraw library: its sound goes to waveOut.
//
// Opening errors and the choice of a sound track throw
// Halcyte::CHnmMovieException; every other failure of the player is silent.
#include "host/Win32Types.h"
#include "media/Movie.h"

#include <memory>
#include <vector>

class CHnmPlayer;

class CHnmMovie : public CMovie
{
public:
    CHnmMovie();
    ~CHnmMovie() override;
    CHnmMovie(const CHnmMovie&) = delete;
    CHnmMovie& operator=(const CHnmMovie&) = delete;

    // Stores the track, keeps only bit 2 of the flags and throws: the
    // player's track is not chosen here.
    void SoundTrack(i32 track) override;
    // volume x 100 to the player, which refuses 100 and above.
    void SetVolume(float volume) override;
    CImage* GetImage() override;
    void Open(const char* path) override;
    void Close() override;
    void Play() override;
    void Pause(bool pause) override;
    void Stop() override;
    void Draw(CImage* target, const CRect& rect, bool clearBorders) override;
    void WaitFrame() override;

    CHnmPlayer* GetPlayer() const { return m_Player.get(); }
    bool HasNewFrame() const { return m_NewFrame != 0; }

private:
    void Reset();
    void DrawXvid(CImage* target, const CRect& rect);
    void DrawJpegPlanes(CImage* target, const CRect& rect);

    HANDLE m_FrameEvent = nullptr; // the player's
    std::unique_ptr<CHnmPlayer> m_Player;
    std::unique_ptr<CMipmapImage> m_FrameImage;
    u8 m_NewFrame = 0;
    std::vector<u8> m_Scratch;
};
