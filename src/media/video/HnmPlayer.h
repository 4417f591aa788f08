#pragma once
// The threaded player of Hnm files (media/video/HnmFile.h). A reader thread
// reads frames ahead into a ring of slots; the frame step (DecodeFrame)
// empties it, called by whatever paces the playback: here the multimedia
// timer at the frame rate. The setters answer false while the player plays
// ("hRun" signalled); the other operations answer one of the codes below and
// keep the last one.
//
// Threads: the caller's (Open, Play, Close, setters), the reader thread and
// the pacing thread (the timer's). The fields two threads share are atomics,
// a slot is published in the ring with release order only once its data is
// complete, and its busy byte is cleared after. One lock keeps Play's set-up
// and Close apart: a Close from another thread ends the playing at once (so
// that Play's waits end) and frees nothing before Play has returned.
// "hclose" and "hRun" are unnamed manual-reset events of each player.
#include "host/Jpeg.h"
#include "host/Print.h" // DEVMODEA, the DIB section
#include "host/Threads.h"
#include "host/Types.h"
#include "host/WaveOut.h"
#include "media/pixels/AlphaOverlay.h"
#include "media/soundlib/Adpcm.h"
#include "media/video/HnmFile.h"

#include <xvid.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBigFile;
class SoundManager;
class DirectDrawManager;
struct SoundHandle;
class IDirectDrawSurface4;
struct CDDSURFACE;

// True when the DirectX level (media/ddraw/DXInfo.h) is 5 (DirectX 6) or more.
bool CheckDirectXVersion();

constexpr i32 kHnmPlayerVersion = 20300;
// What the player gives the sound library it creates, and the DirectDraw
// library (that library's own header declares 102026).
constexpr u32 kHnmSoundLibraryVersion = 110008;
constexpr i32 kHnmDirectDrawVersion = 102026;

enum : i32
{
    kHnmOk = 0,
    kHnmErrMemory = 1,
    kHnmErrOpen = 2,       // Open refused or its file failed; output format without a file
    kHnmErrRead = 3,       // read failure; Play refused; the awaited frame still being read
    kHnmErrNoPicture = 4,  // a frame without a picture chunk
    kHnmErrVersion = 5,    // Init given another interface version
    kHnmErrSound = 6,      // sound library failure
    kHnmErrDirectDraw = 7, // DirectDraw library failure
    kHnmErrWindow = 8,     // DIB section or window creation failed
    kHnmErrEndOfData = 9,  // a frame length of 0
    kHnmErrArgument = 10,  // output depth, output mode, scaled width or source kind
    kHnmErrThread = 11,    // a thread failed to start
    kHnmErrApc = 12,       // APC sound failure
    kHnmErrWaveOut = 13,   // waveOut failure
};

enum : i32
{
    kHnmSourceFile = 0,
    kHnmSourceBigFile = 1,
    kHnmSourceMemory = 2,
};

enum : i32
{
    kHnmOutputSurface = 0,
    kHnmOutputWindow = 1,
    kHnmOutputMemory = 2,
};

// The sound buffers kept in flight on the waveOut road, each one frame long.
constexpr u32 kHnmWaveBuffers = 32;

// One waveOut buffer: its header (the data, P bytes, owned by the record)
// and the output it is written to.
struct HnmWaveBuffer
{
    WAVEHDR header{};
    HWAVEOUT device = nullptr;
    std::unique_ptr<u8[]> data;
};

// One frame read into memory. Owns its data.
struct HnmFrameSlot
{
    std::unique_ptr<u8[]> data; // the frame's chunks
    u32 size = 0;               // frame length - 4
    i32 frameNumber = 0;        // in the file, from 0
    std::atomic<u8> busy{1};    // 1 until the slot is published in the ring
};

// Where a Hnm file is read from: a plain file, an entry of a big-file archive
// (mode 0x8000) or a whole file in memory. Every kind knows its size, and no
// read passes it.
class CHnmSource
{
public:
    ~CHnmSource() { Close(); }

    i32 kind = kHnmSourceFile;
    CBigFile* bigFile = nullptr;  // kind 1
    std::size_t memoryLength = 0; // kind 2: the file's length beside its address

    // Kind 2: `path` is the address of the whole file in memory.
    bool Open(const char* path);
    bool Seek(u32 offset); // from the start of the file
    bool Read(void* buffer, u32 n);
    void Close();
    // The bytes after the current position.
    u64 Remaining() const;

private:
    std::FILE* m_File = nullptr;
    i64 m_Entry = -1;
    const u8* m_Memory = nullptr;
    const u8* m_Pointer = nullptr;
    u64 m_Position = 0;
    u64 m_Size = 0;
};

// Reads the frame at the source's position: its length word, then length - 4
// bytes into a new slot (busy) numbered `frameNumber`. 0 with the slot; 9 for
// a length of 0; 3 for a failed read, a length of 1 to 3 or one past the
// source's end; 1 when the frame's memory cannot be had. `fault` (when
// given) receives a few words naming what failed.
i32 HnmReadFrame(CHnmSource& source, i32 frameNumber, std::unique_ptr<HnmFrameSlot>& slot,
                 const char** fault = nullptr);

class CHnmPlayer
{
public:
    using FrameCallback = void (*)(void* user);
    // The chunk's header, its data, its data size, the user value.
    using ChunkCallback = void (*)(const u8* header, const u8* data, u32 size, void* user);
    // Phase 0 asks for the background: the callback returns its address and
    // writes its pitch in pixels back (`pixels` is null). Phase 1 hands over
    // the blended output and its pitch; its result is not used.
    using AlphaCallback = void* (*)(i32 phase, void* pixels, u32* pitch, void* user);

    CHnmPlayer();
    ~CHnmPlayer();
    CHnmPlayer(const CHnmPlayer&) = delete;
    CHnmPlayer& operator=(const CHnmPlayer&) = delete;

    // flags bit 0: create a sound library when none is given; bit 1: create a
    // DirectDraw library when none is given.
    i32 Init(i32 version, u32 flags, SoundManager* sound, DirectDrawManager* directDraw);
    void Destroy();

    // Setters: false while playing. A memory source (kind 2) needs the file's
    // length: without one the call is refused (last error 10, a trace line).
    bool SetSource(i32 kind, CBigFile* bigFile, std::size_t memoryLength = 0);
    bool SetLoop(bool loop);
    bool SetFrameCount(i32 n);
    bool SelectSoundStream(i32 n); // not refused while playing
    bool SetScaledOutput(i32 width);
    bool SetWindowed(bool windowed, i32 x, i32 y);
    bool SetUseDirectX(u8 use);
    void SetPosition(i32 x, i32 y); // never refused
    bool SetChunkCallback(ChunkCallback callback, void* user);
    bool SetFrameCallback(FrameCallback callback, void* user);
    HANDLE CreateFrameEvent();
    void SetAlphaCallback(AlphaCallback callback, void* user); // never refused

    i32 Open(const char* path, i32 depth);
    i32 ReadHeader(i32 depth);
    // 15, 16 or 32 bits: the format, the IX codec told, the picture buffers
    // re-made when the bytes per pixel change. 2 without a file, 10 for
    // another depth (0 leaves the last error as it is: the movie opens
    // without a depth), 1 when a buffer cannot be had.
    i32 SetOutputFormat(i32 depth);
    i32 Play(void* target, i32 mode, std::uintptr_t argument, i32 slots);
    i32 Pause();
    i32 Resume();
    i32 SetFrameRate(i32 fps);
    // v from 0 to 99; false for 100 and above.
    bool SetVolume(i32 v);
    // True only with sound while playing.
    bool GetSoundFormat(u32* stereo, u32* sampleRate) const;
    bool IsPlaying() const;
    // From any thread, the frame callback's included (inside Play's set-up,
    // on the timer's tick, on the sound's writer or in the sound library's
    // fill, whose stream it only stops: the next Close frees it): it waits
    // for no step or tick it is called from. A Close while one is under way
    // on another thread sleeps until that one has finished, and waits for the
    // tick, writer or fill that called it to end, so that the player may be
    // deleted once it has returned; only a Close that the one under way
    // waits for (from a frame callback, or inside Play's set-up) returns at
    // once.
    void Close();

    // The picture decoders.
    bool CreateXvidDecoder(bool useExtensions);
    void DestroyXvidDecoder();
    // Decodes into the decoder's own planes (output null) or, in the
    // output's format, into `output` with `pitch` bytes a row. False when
    // nothing was decoded.
    bool DecodeXvidFrame(const u8* bitstream, void* output, u32 length, u32 pitch);
    // The last XviD picture in the player's own 4:2:0 planes (colour space,
    // planes and strides); the Y plane is null when no picture of the
    // video's size has been decoded.
    const xvid_image_t& GetXvidImage() const { return m_XvidImage; }
    // A 3-byte picture of the video's size, rows back to back.
    bool DecodeJpegFrame(const u8* data, u8* output, u32 size);
    // In memory mode at the video's size, "JP" pictures of the library's
    // 2 x 2 layout kept as their decoded planes (JpegPlanes below), for a
    // caller that converts them while drawing, as it does the XviD planes;
    // other JPEGs are still written as 3-byte pixels. Off after a Close.
    void SetJpegPlanes(bool on) { m_JpegPlanesWanted = on ? 1 : 0; }
    // The last such picture: luma, blue and red chroma (kIjlReadPlanesFromBuffer).
    const u8* GetJpegPlane(int component) const { return m_JpegPlanes.data() + m_JpegPlaneOffset[component]; }
    u32 GetJpegPlaneStride(int component) const { return m_JpegPlaneStride[component]; }
    void BlendAlpha(const void* picture, void* background, const u8* mask, u32 width, u32 height, u32 pitch);
    void BuildAlphaTables();
    // Held by the frame step while it writes the target memory or the XviD
    // planes; whoever reads them from another thread holds it too.
    std::mutex& PictureLock() { return m_PictureLock; }
    // What the last frame step wrote, read under PictureLock: 32-bit pixels
    // of an "IX" picture, 3-byte pixels of a "JP" one or its planes, or the
    // XviD planes.
    enum class EPicture : u8
    {
        None,
        Ix,
        Jpeg,
        JpegPlanes,
        Xvid,
    };
    EPicture GetLastPicture() const { return m_LastPicture; }
    // Plays the file in a window of the player's own made over `parent` (of
    // the parent's class, at the window position, the output's size) and
    // presents each frame there from a presentation thread: through the
    // DirectDraw library when the player uses it, else through a DIB section
    // (output mode 1). 0, or 2 (open), 8 (window), 7 (DirectDraw), 11
    // (thread) or a code of Play; a failure leaves the player closed and
    // destroys the window it made. HnmPlayerWindow.cpp.
    i32 PlayInWindow(const char* path, HWND parent, i32 frameLimit);
    // A top-down DIB section of the output's size at 16 bits (2 bytes a
    // pixel) or 32: its bits, or null; the bitmap is stored in `bitmap`.
    static void* CreateDibSection(HWND window, CHnmPlayer* player, HBITMAP* bitmap, u32 bytesPerPixel);
    HWND GetWindow() const { return m_Window; }
    HBITMAP GetDibSection() const { return m_DibSection; }
    bool IsWindowed() const { return m_Windowed != 0; }
    u8 GetUseDirectX() const { return m_UseDirectX; }
    // Held over writing a picture into the DIB section or the surface record
    // and over blitting it from there.
    std::mutex& GetOutputLock() { return m_OutputLock; }

    // The frame step, for the current frame.
    i32 DecodeFrame(i32 frame, void* soundBuffer, u32 soundBufferSize);
    // The data of the first chunk of a frame with that tag and stream.
    static u8* FindChunk(HnmFrameSlot* frame, const char tag[2], u32* dataSize, u8 stream);
    // A frame's sound: "AA" of the current stream, else "AA" of stream 0,
    // else "BB" of stream 0.
    u8* FindSoundChunk(HnmFrameSlot* frame, u32* dataSize) const;

    // The sound's callbacks: waveOut's, the writer thread, and the sound
    // library stream's.
    static void WaveOutCallback(HWAVEOUT device, UINT message, std::uintptr_t player, std::uintptr_t,
                                std::uintptr_t);
    static DWORD SoundThread(void* player);
    static int StreamFormatCallback(const char* name, u32* total, u32* rate, u32* bits, u32* channels,
                                    void* player);
    static int StreamFillCallback(void* buffer, u32 size, void* player);

    // The ring (the frame step's side and the reader's). Each entry's frame
    // number is published beside its slot: HasFrame reads the numbers only,
    // so that it never touches a slot the frame step is freeing; FindFrame
    // hands out the slot itself, for the frame step (the only one that
    // removes slots) and for Play's set-up before any step runs.
    i32 ReadFrame();
    bool HasFrame(i32 frame) const;
    HnmFrameSlot* FindFrame(i32 frame) const;
    bool RemoveFrame(i32 frame);
    i32 FramesBuffered() const;

    // State, for the movie and tests.
    i32 GetLastError() const { return m_LastError.load(); }
    const u8* GetHeader() const { return m_Header; }
    u32 GetWidth() const { return m_Width; }
    u32 GetHeight() const { return m_Height; }
    i32 GetFrameCount() const { return m_FrameCount; }
    float GetFrameRate() const { return m_FrameRate; }
    u8 GetStreamCount() const { return m_StreamCount; }
    u8 GetStream() const { return m_Stream; }
    u8 GetJpegColourOrder() const { return m_JpegColourOrder; }
    u32 GetBytesPerPixel() const { return m_BytesPerPixel; }
    u32 GetGreenBits() const { return m_GreenBits; }
    u32 GetRedMask() const { return m_RedMask; }
    u32 GetGreenMask() const { return m_GreenMask; }
    u32 GetBlueMask() const { return m_BlueMask; }
    u32 GetOutputWidth() const { return m_OutputWidth; }
    u32 GetOutputHeight() const { return m_OutputHeight; }
    i32 GetScaledWidth() const { return m_ScaledWidth; }
    const u8* GetBufferA() const { return m_BufferA.get(); }
    const u8* GetBufferB() const { return m_BufferB.get(); }
    const u8* GetWorkBuffer() const { return m_BufferW.get(); }
    const u8* GetCurrentBuffer() const { return m_CurrentBuffer; }
    bool HasSound() const { return m_HasSound.load() != 0; }
    bool IsOpen() const { return m_Open.load() != 0; }
    i32 GetCurrentFrame() const { return m_CurrentFrame.load(); }
    i32 GetReadPosition() const { return m_ReadPosition.load(); }
    i32 GetLoopCount() const { return m_LoopCount.load(); }
    i32 GetRingSize() const { return m_RingSize; }
    bool IsTimerActive() const { return m_TimerActive.load() != 0; }
    u32 GetTimerPeriod() const { return m_TimerPeriod; }
    // Frames the reader has read so far (every pass of a loop counted).
    i32 GetFramesRead() const { return m_FramesRead.load(); }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    bool SoundThroughLibrary() const { return m_SoundThroughLibrary.load() != 0; }
    u32 GetSampleRate() const { return m_SampleRate; }
    u32 GetStereo() const { return m_Stereo; }
    u32 GetTotalPcmBytes() const { return m_TotalPcmBytes; }
    u32 GetBufferBytes() const { return m_BufferBytes; }
    u8 GetLoopByte() const { return m_Loop.load(); }
    HWAVEOUT GetWaveOut() const
    {
        std::lock_guard guard(m_SoundLock);
        return m_WaveOut;
    }
    SoundHandle* GetStreamHandle() const
    {
        std::lock_guard guard(m_SoundLock);
        return m_SoundStream;
    }
    i32 GetStartVolume() const { return m_StartVolume; }
    const ApcStreamState& GetApcState() const { return m_Apc; }
    DirectDrawManager* GetDirectDrawManager() const { return m_DirectDrawManager; }
    HANDLE GetFrameEvent() const { return m_FrameEvent; }

private:
    static DWORD ReaderThread(void* player);
    // The window half (HnmPlayerWindow.cpp).
    static DWORD PresentThread(void* player);
    i32 PrepareWindowOutput();  // output mode 1's set-up inside Play
    void JoinPresentThread();   // Close: the thread's end and its exit code
    void RestoreDisplay();      // Close: the screen's size back
    void ReleaseWindowOutput(); // Close: the DirectDraw library made here, the DIB section
    i32 OutputPictureLocked(HnmFrameSlot* slot);
    static void TimerTick(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void Reset();
    void ReleaseOwnManagers();
    bool Running() const;
    bool Closing() const;
    // `closes` is m_Closes as the caller began: a Close since then (a tick's,
    // while the caller waited in the kill of the old timer) starts nothing.
    bool StartTimer(u32 period, u32 closes);
    void StopTimer();
    void RunTick();
    i32 OutputPicture(HnmFrameSlot* slot);
    void SetIxOutputMode();
    bool AllocatePictureBuffers();
    void FreePictureBuffers();
    bool Scaled() const;
    void ScaleInto(const u8* source, void* destination, u32 pitch);
    void OutputJpeg(const u8* data, u32 size);
    void OutputXvid(const u8* data, u32 size);
    void OutputIx(const u8* data, u32 size, const u8* mask);
    void ScaleOut();
    void MakeXvidPlanes();
    bool ConvertJpeg(const u8* data, u32 size, void* output, u32 pitch);
    i32 DecodeJpegPlanes(const u8* data, u32 size);
    IDirectDrawSurface4* LockSurface(bool scaled, u8** pixels, u32* pitch);
    void CopyToSurface(const u8* picture);
    void TracePicture(const char* what, i32 frame);
    i32 StartSound(std::uintptr_t window);
    i32 StartLibrarySound();
    i32 StartWaveOutSound();
    bool WritePreRoll(i32* code, bool* presented);
    void StopSound();
    // On a thread inside this player's stream fill (the sound library's).
    bool InsideOwnFill() const;
    void CloseWaveOut();
    i32 DecodeSound(HnmFrameSlot* slot, i32 frame, u8* buffer, u32 size);
    void PassUserChunks(HnmFrameSlot* slot);
    void SignalFrame();
    // The frame event, then the frame callback (whose Close, on this thread,
    // never waits for another Close under way: that one waits for this
    // callback's thread).
    void HandOverFrame();
    i32 Fail(i32 code);

    // Header.
    u8 m_Header[kHnmHeaderSize] = {};
    // Video.
    u32 m_Width = 0, m_Height = 0;
    i32 m_FrameCount = 0;
    float m_FrameRate = kHnmDefaultFrameRate;
    u8 m_StreamCount = 0, m_Stream = 0, m_JpegColourOrder = 0;
    // Output (the picture half and the window are filled in by their own
    // code; the fields live here from the start).
    i32 m_OutputMode = kHnmOutputMemory;
    u32 m_BytesPerPixel = 2;
    u32 m_RedBits = 5, m_GreenBits = 5, m_BlueBits = 5;
    u32 m_RedMask = 0x7C00, m_GreenMask = 0x03E0, m_BlueMask = 0x001F;
    u32 m_OutputWidth = 0, m_OutputHeight = 0;
    i32 m_ScaledWidth = 0;
    i32 m_PositionX = 0, m_PositionY = 0;
    u8 m_Windowed = 0;
    i32 m_WindowX = 0, m_WindowY = 0;
    u8 m_UseDirectX = 0xFF;
    void* m_Target = nullptr;
    std::uintptr_t m_TargetArgument = 0;
    // Ring: the slots and, entry by entry, the number of the frame the slot
    // holds (-1 for none), set before the slot is stored and cleared before
    // it is taken out.
    std::unique_ptr<std::atomic<HnmFrameSlot*>[]> m_Ring;
    std::unique_ptr<std::atomic<i32>[]> m_RingFrames;
    i32 m_RingSize = 0;
    HANDLE m_FreeSlots = nullptr;
    // Positions: the read position is the reader's, the current frame the
    // frame step's.
    std::atomic<i32> m_ReadPosition{0}, m_CurrentFrame{0}, m_LoopCount{0};
    std::atomic<i32> m_FramesRead{0};
    std::atomic<u32> m_FramesDecoded{0}; // frame steps that decoded a frame
    // State bytes.
    std::atomic<u8> m_Open{0}, m_StepBusy{0};
    u8 m_JpegReady = 0, m_XvidReady = 0;
    std::atomic<u8> m_Loop{0};
    std::atomic<u8> m_HasSound{0};
    std::atomic<u8> m_SoundThroughLibrary{0};
    u8 m_OwnManagers = 0; // bit 0 sound, bit 1 DirectDraw
    // Events.
    HANDLE m_Close = nullptr; // "hclose"
    HANDLE m_Run = nullptr;   // "hRun"
    HANDLE m_FrameEvent = nullptr;
    // Threads.
    HANDLE m_ReaderThread = nullptr;
    DWORD m_ReaderThreadId = 0;
    HANDLE m_SoundThread = nullptr;
    HANDLE m_PresentationThread = nullptr;
    // The window half: the player's window, the DIB section and its bits,
    // the screen size saved before the display was switched, the mode asked
    // for, the off-screen surface record of the DirectDraw road.
    HWND m_Window = nullptr;
    HBITMAP m_DibSection = nullptr;
    void* m_DibBits = nullptr;
    i32 m_SavedScreenWidth = 0, m_SavedScreenHeight = 0;
    DEVMODEA m_DisplayMode{};
    bool m_DisplaySwitched = false;
    CDDSURFACE* m_SurfaceRecord = nullptr;
    std::mutex m_OutputLock;
    // Callbacks.
    FrameCallback m_FrameCallback = nullptr;
    ChunkCallback m_ChunkCallback = nullptr;
    AlphaCallback m_AlphaCallback = nullptr;
    void* m_User = nullptr;
    // Timer. The tick's thread is kept while the tick is busy: a Close that
    // the tick's frame callback calls does not wait for its own tick.
    std::atomic<u8> m_TimerActive{0}, m_SkipFirstTick{0}, m_TickBusy{0};
    std::atomic<DWORD> m_TickThread{0};
    std::atomic<u32> m_Closes{0}; // Closes begun, for a timer's start
    u32 m_TimerPeriod = 0;
    UINT m_TimerId = 0;
    // Pictures: A, B and the work buffer W, each video width x height x
    // bytes per pixel (W: the output's size), made at m_BufferPixelBytes.
    std::unique_ptr<u8[]> m_BufferA, m_BufferB, m_BufferW;
    u8* m_CurrentBuffer = nullptr;
    u32 m_BufferPixelBytes = 0;
    std::vector<u8> m_JpegScratch;
    u8 m_JpegPlanesWanted = 0;
    std::vector<u8> m_JpegPlanes; // Y, Cb and Cr of the last "JP" picture kept as planes
    std::size_t m_JpegPlaneOffset[3] = {};
    u32 m_JpegPlaneStride[3] = {};
    HnmBlitDesc m_Blit{};
    IjlCoreProperties m_Jpeg{};
    void* m_Xvid = nullptr;
    xvid_image_t m_XvidImage{};
    i32 m_XvidWidth = 0, m_XvidHeight = 0; // from the stream's last VOL
    std::vector<u8> m_XvidPlanes;          // Y, U and V of the last picture
    std::size_t m_XvidPlaneOffset[3] = {};
    int m_XvidPlaneStride[3] = {};
    u8 m_PictureTraced = 0; // one trace line a video
    EPicture m_LastPicture = EPicture::None;
    std::mutex m_PictureLock;
    i32 m_StepFrame = 0;
    // Sound: the format, P (PCM bytes per frame), the decoder, frame 0's
    // chunk saved for looping.
    u32 m_SampleRate = 0, m_Stereo = 0, m_TotalPcmBytes = 0, m_BufferBytes = 0;
    ApcStreamState m_Apc{};
    std::unique_ptr<u8[]> m_SavedChunk;
    u32 m_SavedChunkSize = 0;
    u8 m_SoundTraced = 0; // one trace line a video for its damaged sound
    // Held by the owner's calls on the sound (volume, rate, pause, resume)
    // over their use of the output or the stream, and by Close as it takes
    // either away (a Close from the frame callback, on the sound's own
    // thread, freed the output under SetVolume). Nothing waits under it.
    mutable std::mutex m_SoundLock;
    // waveOut (set and cleared under the sound lock).
    HWAVEOUT m_WaveOut = nullptr;
    WAVEFORMATEX m_WaveFormat{};
    std::unique_ptr<HnmWaveBuffer[]> m_WaveBuffers;
    u32 m_NextBuffer = 0;
    HANDLE m_BuffersDone = nullptr; // finished buffers, 0 to 32
    DWORD m_SoundThreadId = 0;
    // Sound library (the stream set and cleared under the sound lock).
    SoundHandle* m_SoundStream = nullptr;
    i32 m_StartVolume = 100;
    // Source, and the name traces give it.
    CHnmSource m_Source;
    std::string m_Path;
    // The thread of the Close under way (0: none), and an event (manual
    // reset) set while none is: another thread's Close sleeps on it.
    std::atomic<DWORD> m_CloseThread{0};
    HANDLE m_NoClose = nullptr;
    // The thread inside Play's set-up (0: none).
    std::atomic<DWORD> m_PlayThread{0};
    // Held by Play over its whole set-up and by Close once it has begun
    // (recursive: Play's own failures close, and so may a frame callback
    // that runs inside the set-up).
    std::recursive_mutex m_PlayLock;
    // Managers.
    SoundManager* m_SoundManager = nullptr;
    DirectDrawManager* m_DirectDrawManager = nullptr;
    std::atomic<i32> m_LastError{0};
    // The reader's final result, set before it ends the playback: a tick that
    // cleared m_LastError while the reader was failing gives it back.
    std::atomic<i32> m_ReaderResult{0};
};
