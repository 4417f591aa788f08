/*
 * Runs the life of a DirectSound manager: it lists the sound devices, opens one, keeps the primary
 * buffer and the 3D listener, and tears everything down again. Init fills the device table, a
 * caller picks an entry with GetDevice, and Open turns that entry into a live DirectSound object
 * that the other calls use. Failures go through Fail into one error code and detail per manager,
 * which GetLastErrorText turns into words. Close first marks the manager as closing, then leaves
 * the freeing to FreeClosed, which runs once no other holder remains. The instance list is guarded
 * by m_ListLock, the hold count and closing state by m_HoldLock, and running service steps by the
 * service lock.
 */
#include "media/soundlib/SoundManager.h"

#include "host/FileVersion.h"
#include "host/MessageBox.h"
#include "host/System.h"
#include "host/Timers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
const char kBanner[] = "Velk Sound Library Version 1.10.0 (DX8 SDK compiled)";

// Null becomes an empty string, so a null result means that the allocation failed. The copy comes
// from malloc and must be released with std::free, as FreeDevice and the destructor do.
char* CopyText(const char* text)
{
    if (!text)
        text = "";
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Mirrors the vector in place: (1, 2, 3) becomes (1, -2, 3), and a second call restores it. The
// signature is that of a converter, so SetCoordinateSystem can install it like a client's own;
// Convert ignores the return value.
int FlipY(float* vector)
{
    vector[1] = -vector[1];
    return 1;
}

struct ErrorText
{
    i32 code;
    const char* text;
};

// GetErrorText searches these rows by code, so their order is free but the codes must stay
// distinct. The only placeholders FormatErrorText understands are "%s" and "%x"; another
// conversion would be printed literally.
const ErrorText kErrorTexts[] = {
    {-1010, "%sSound Manager already Opened. Can't open twice."},
    {-1020, "%sSound Manager is not Opened. Can't close."},
    {-1030, "%scannot create direct sound object (%x)."},
    {-1040, "%scannot set priority level for application and device (%x)."},
    {-1050, "%scannot set format for primary buffer (%x)."},
    {-1060, "%sSound manager not opened"},
    {-1070, "%sPrimary buffer not allocated"},
    {-1080, "%sEnumarate device failed (%x)."},
    {-1100, "%scant open given sound file."},
    {-1110, "%serror while reading sound file (%x)."},
    {-1120, "%scannot allocate memory for sound (%x)."},
    {-1130, "%sReally fatal error (%x)."},
    {-1140, "%serror locking secondary buffer (%x)."},
    {-1150, "%serror unlocking secondary buffer (%x)."},
    {-1160, "%sget status failed (%x)."},
    {-1170, "%sbuffer lost (%x)."},
    {-1180, "%scan't allocate buffer (%x)."},
    {-1190, "%scan't play sound (%x)."},
    {-1200, "%sDialog box failed"},
    {-1210, "%sstop sound failed (%x)."},
    {-1220, "%sset volume failed (%x)."},
    {-1230, "%sset pan failed (%x)."},
    {-1240, "%sset frequency failed (%x)."},
    {-1250, "%sset position failed (%x)."},
    {-1260, "%sset position failed (%x)."},
    {-1270, "%sdirectsound object getcaps failed (%x)."},
    {-1280, "%sgetspeaker config failed (%x)."},
    {-1290, "%sget 3d buffer interface failed (%x)."},
    {-1300, "%sget property set interface failed (%x)."},
    {-1310, "%sget property set interface failed (%x)."},
    {-1320, "%sSound manager was not opened in 3D mode"},
    {-1330, "%sget sound notify interface failed (%x)."},
    {-1340, "%sset notify positions failed (%x)."},
    {-1350, "%sDirectSound Not initialized."},
    {-1370, "%sLoadSoundUser user info failed."},
    {-1380, "%sLoadSoundUser user read failed."},
    {-1390, "%sNo listener exist."},
    {-1400, "%sBad system coordinates (%x)."},
    {-1410, "%sUnsupported DirectSound Version (%x)."},
    {-1420, "%sWindow error (%x)."},
    {-1430, "%sNo DirectSound Installed (%x)."},
    {-1440, "%sBad DirectSoundVersion detail (%x)."},
    {-1450, "%scannot use percent notification (%x)."},
    {-1460, "%scannot create critical section object (%x)."},
    {-1470, "%scannot continue the sound (%x)."},
    {-1480, "%scannot pause the sound (%x)."},
    {-1490, "%scannot get sound buffer format (%x)."},
    {-1500, "%scannot get sound buffer caps (%x)."},
    {-1510, "%sGiven instance is now unavailable (%x)."},
};

// Formats a text of the table: the "%s" takes the prefix, the "%x" the
// detail, wherever they stand.
void FormatErrorText(char* out, std::size_t size, const char* text, const char* prefix, u32 detail)
{
    // Characters are stored while at + 1 < size, which keeps the last byte for the terminator;
    // longer output is cut, not overrun. With detail 255, "%sbuffer lost (%x)." gives the prefix
    // followed by "buffer lost (ff).".
    std::size_t at = 0;
    auto put = [&](const char* s) {
        while (*s && at + 1 < size)
            out[at++] = *s++;
    };
    for (const char* p = text; *p; ++p)
    {
        if (p[0] == '%' && p[1] == 's')
        {
            put(prefix);
            // Skips the letter after the percent sign; the loop's own increment then moves past
            // it.
            ++p;
        }
        else if (p[0] == '%' && p[1] == 'x')
        {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", detail);
            put(hex);
            ++p;
        }
        else if (at + 1 < size)
            out[at++] = *p;
    }
    out[at] = '\0';
}
} // namespace

SoundManager::SoundManager()
{
    // Reset leaves the three settings below alone, so they are given once here and survive a later
    // Open, which calls Reset again.
    Reset();
    m_BufferBudget = kSoundBufferBudget;
    m_VolumeScale = 100;
    m_Trace = false;
    SetBigFile(nullptr);
    InstallBigFileIOProc();
}

SoundManager::~SoundManager()
{
    // Destroyed by a callback of one of its own steps: that step goes on
    // once the callback has returned, without the manager.
    NoteDestroyed(this);
    RemoveBigFileIOProc();
    // Called from a callback, Close marks the manager and returns without waiting, so the records
    // may still exist here; the wait further down deals with them.
    if (m_Opened)
        Close();
    std::free(m_VersionText);
    std::free(m_VersionNumbers);
    for (int i = 0; i < m_DeviceCount; ++i)
        FreeDevice(m_Devices[i]);
    std::free(m_Devices);
    // The manager goes now: whatever other threads hold of it is awaited,
    // and a Close left to the last holder (this thread's own step among
    // them) frees the records here.
    if (AwaitHolders(OwnHolds()))
        FreeClosed();
    // The lock exists only if Init got as far as creating it, hence the flag. It goes last, after
    // the holders have been awaited.
    if (m_LocksMade)
        DeleteCriticalSection(&m_NamesLock);
}

void SoundManager::ClearError()
{
    m_LastError = 0;
    m_ErrorDetail = 0;
}

// Returns false so that a failing step can record its error and leave in one statement. The detail
// is an HRESULT, an argument position or another small number, and shows up in the message where
// the text has a "%x".
bool SoundManager::Fail(i32 code, u32 detail)
{
    m_LastError = code;
    m_ErrorDetail = detail;
    return false;
}

// Puts the per-open state back to its defaults. Pointers are overwritten without being released or
// freed, so it must run only while nothing is open: in the constructor, and in Open after the
// m_Opened test.
void SoundManager::Reset()
{
    m_Opened = false;
    m_Window = nullptr;
    {
        std::lock_guard guard(m_ListLock);
        m_BufferMemory = 0;
        m_Instances = nullptr;
        m_InstanceSlots = 0;
    }
    m_DirectSound = nullptr;
    m_Primary = nullptr;
    ClearError();
    ResetListenerRecord();
    m_Listener.listener = nullptr;
    m_ReverbCaps = 7;
    m_ReverbDirty = false;
    m_ListenerDirty = false;
    m_OpenFlags = 2;
    m_CoordinateMode = 1;
    m_Converter = nullptr;
    m_DefaultPan = 0;
    m_DefaultVolume = 100;
    m_DefaultFrequency = 0;
    m_DefaultPosition = 0;
    m_StreamPortionCount = 32;
    m_StreamPortionBytes = 8192;
    m_ReversePan = false;
    m_SoftwareBuffers = false;
    m_LastInstance = -1;
    m_ServicePeriod = 5;
}

// Prepares the manager for Open. A version mismatch only shows a warning and the call goes on;
// with checkDirectSound set, DirectSound below 4.5 is refused. It may be called again: the device
// table is rebuilt, while the lock is made once.
bool SoundManager::Init(u32 headerVersion, bool checkDirectSound)
{
    ClearError();
    if (headerVersion != kSoundLibraryVersion)
    {
        char text[512];
        std::snprintf(text, sizeof text,
                      "VELKSND.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for "
                      "updated library\nat technical direction offices.",
                      static_cast<int>(kSoundLibraryVersion), static_cast<int>(headerVersion));
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_Banner = kBanner;
    if (checkDirectSound)
    {
        if (!GetDirectSoundVersion())
            return false;
        // ParseVersion has succeeded by now, so at least two numbers are present. For example 4.4
        // fails with detail 4, while 4.5 and 5.0 pass.
        if (m_VersionNumbers[0] < 4)
            return Fail(kSoundErrVersion, 0);
        if (m_VersionNumbers[0] == 4 && m_VersionNumbers[1] < 5)
            return Fail(kSoundErrVersion, m_VersionNumbers[1]);
    }
    if (!EnumerateDevices())
        return false;
    if (!m_LocksMade)
    {
        InitializeCriticalSection(&m_NamesLock);
        if (!m_NamesLock.lock)
            return Fail(kSoundErrCriticalSection, 0);
        m_LocksMade = true;
    }
    return true;
}

// Reads the file version of dsound.dll as text. The string table is named after a language and
// code page, so the translation pair is fetched first and built into the path of the second query.
bool SoundManager::GetDirectSoundVersion()
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA("dsound.dll", &handle);
    if (size == 0)
        return Fail(kSoundErrNoDirectSoundInstalled, 0);
    void* block = std::malloc(size);
    if (!block)
        return Fail(kSoundErrMemory, 0);
    void* value = nullptr;
    UINT length = 0;
    bool ok = GetFileVersionInfoA("dsound.dll", handle, size, block) &&
              VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length) && length >= 4;
    if (ok)
    {
        // The pair is two 16-bit values, which is why at least 4 bytes are required above. 0x0409
        // and 0x04b0 give the path "\StringFileInfo\040904b0\FileVersion".
        u16 pair[2];
        std::memcpy(pair, value, 4);
        char query[64];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", pair[0], pair[1]);
        ok = VerQueryValueA(block, query, &value, &length) != FALSE;
    }
    if (!ok)
    {
        std::free(block);
        return Fail(kSoundErrVersionWindow, 0);
    }
    // The text found by the query lies inside the version block, so it has to be copied before the
    // block is freed.
    std::free(m_VersionText);
    m_VersionText = CopyText(static_cast<const char*>(value));
    std::free(block);
    if (!m_VersionText)
        return Fail(kSoundErrMemory, 0);
    return ParseVersion(m_VersionText);
}

// Splits the text at its dots into up to four numbers: "4.09.00.0904" gives 4, 9, 0 and 904.
// Missing pieces stay 0 from calloc and further ones are ignored. With fewer than two pieces the
// call fails with the piece count as detail, though the numbers read so far are kept.
bool SoundManager::ParseVersion(const char* text)
{
    // strtok_r writes terminators into the text it splits, so it works on a copy and m_VersionText
    // stays whole.
    char* copy = CopyText(text);
    auto* numbers = static_cast<u32*>(std::calloc(4, sizeof(u32)));
    if (!copy || !numbers)
    {
        std::free(copy);
        std::free(numbers);
        return Fail(kSoundErrMemory, 0);
    }
    u32 pieces = 0;
    char* rest = nullptr;
    // The explicit base 10 matters: with automatic base detection a piece such as "09" would be
    // read as octal and end at 0.
    for (char* piece = strtok_r(copy, ".", &rest); piece && pieces < 4; piece = strtok_r(nullptr, ".", &rest))
        numbers[pieces++] = static_cast<u32>(std::strtoul(piece, nullptr, 10));
    std::free(copy);
    std::free(m_VersionNumbers);
    m_VersionNumbers = numbers;
    if (pieces < 2)
        return Fail(kSoundErrVersionDetail, pieces);
    return true;
}

// DirectSound calls this for each device during EnumerateDevices, with the manager as context.
// TRUE asks for the next device; FALSE ends the listing, which happens when the table cannot grow.
BOOL SoundManager::DeviceEnumCallback(GUID* guid, const char* description, const char* module, void* context)
{
    auto* self = static_cast<SoundManager*>(context);
    auto* grown = static_cast<SoundDeviceEntry*>(
        std::realloc(self->m_Devices, sizeof(SoundDeviceEntry) * static_cast<std::size_t>(self->m_DeviceCount + 1)));
    if (!grown)
        return FALSE;
    // Stored at once, because realloc may have moved the table and released the old block.
    self->m_Devices = grown;
    self->Trace("Found device %s, driver %s, lpguid %p", description ? description : "", module ? module : "",
                static_cast<void*>(guid));
    SoundDeviceEntry& entry = grown[self->m_DeviceCount++];
    entry = SoundDeviceEntry{kSoundDeviceTag, nullptr, CopyText(description), CopyText(module), nullptr, 0};
    // DirectSound reports the primary device with a null GUID. It is kept as null, and
    // DirectSoundCreate then opens the default device for it.
    if (guid)
    {
        entry.guid = static_cast<GUID*>(std::malloc(sizeof(GUID)));
        if (entry.guid)
            *entry.guid = *guid;
    }
    return TRUE;
}

// Frees what the entry owns but not the entry itself, which is a slot in the m_Devices array.
void SoundManager::FreeDevice(SoundDeviceEntry& entry)
{
    std::free(entry.guid);
    std::free(entry.description);
    std::free(entry.module);
    std::free(entry.caps);
    entry = SoundDeviceEntry{};
}

// Works in two passes: the callback collects the reported devices, then each is opened briefly to
// read its caps and speaker setup. Devices that cannot be opened are dropped. Pointers handed out
// earlier by GetDevice are invalid after this, since the table is freed first.
bool SoundManager::EnumerateDevices()
{
    // A second Init lists the devices again instead of adding them twice.
    for (int i = 0; i < m_DeviceCount; ++i)
        FreeDevice(m_Devices[i]);
    std::free(m_Devices);
    m_Devices = nullptr;
    m_DeviceCount = 0;
    const HRESULT result = DirectSoundEnumerateA(&DeviceEnumCallback, this);
    if (FAILED(result))
        return Fail(kSoundErrEnumerate, static_cast<u32>(result));
    for (int i = 0; i < m_DeviceCount;)
    {
        SoundDeviceEntry& entry = m_Devices[i];
        IDirectSound* ds = nullptr;
        if (SUCCEEDED(DirectSoundCreate(entry.guid, &ds, nullptr)))
        {
            // GetDeviceCaps asks whatever m_DirectSound points to, so the temporary object takes
            // its place for the query and the previous one is put back before the release. If the
            // caps cannot be read, the device stays listed with null caps.
            IDirectSound* previous = m_DirectSound;
            m_DirectSound = ds;
            GetDeviceCaps(&entry);
            DWORD speakers = 0;
            if (SUCCEEDED(ds->GetSpeakerConfig(&speakers)))
                entry.speakerConfig = speakers;
            m_DirectSound = previous;
            ds->Release();
            ++i;
            continue;
        }
        Trace("Skipping device %d : %s. Can't initializing it...", i, entry.description ? entry.description : "");
        FreeDevice(entry);
        // Closes the gap left by the dropped entry. With 3 devices and i at 1, one entry moves
        // down. The index is not advanced, so the entry that moved into this slot is examined
        // next.
        std::memmove(&m_Devices[i], &m_Devices[i + 1], sizeof(SoundDeviceEntry) * static_cast<std::size_t>(m_DeviceCount - i - 1));
        --m_DeviceCount;
    }
    return true;
}

int SoundManager::GetDeviceCount()
{
    ClearError();
    return m_DeviceCount;
}

// The result points into the manager's own table and must not be freed by the caller. A bad index
// gives null without recording an error.
SoundDeviceEntry* SoundManager::GetDevice(int index)
{
    ClearError();
    if (index < 0 || index >= m_DeviceCount)
        return nullptr;
    return &m_Devices[index];
}

// Queries the object in m_DirectSound, not the device the entry describes, so the two must belong
// together when it is called. The size field serves as a tag that marks a real entry. The caps
// block is made on first use, reused later, and dropped on failure so that stale caps are not left
// behind.
bool SoundManager::GetDeviceCaps(SoundDeviceEntry* entry)
{
    if (!entry || entry->size != kSoundDeviceTag)
        return Fail(kSoundErrArgument, 1);
    if (!m_DirectSound)
        return Fail(kSoundErrNoDirectSound, 0);
    if (!entry->caps)
    {
        entry->caps = static_cast<DSCAPS*>(std::calloc(1, sizeof(DSCAPS)));
        if (!entry->caps)
            return Fail(kSoundErrMemory, 0);
    }
    // DirectSound requires the size to be filled in before the call and rejects the structure
    // otherwise.
    entry->caps->dwSize = sizeof(DSCAPS);
    const HRESULT result = m_DirectSound->GetCaps(entry->caps);
    if (FAILED(result))
    {
        std::free(entry->caps);
        entry->caps = nullptr;
        return Fail(kSoundErrCaps, static_cast<u32>(result));
    }
    return true;
}

bool SoundManager::GetSpeakerConfig(u32* config)
{
    ClearError();
    if (!m_DirectSound)
        return Fail(kSoundErrNoDirectSound, 0);
    if (!config)
        return Fail(kSoundErrArgument, 1);
    DWORD value = 0;
    const HRESULT result = m_DirectSound->GetSpeakerConfig(&value);
    if (FAILED(result))
        return Fail(kSoundErrSpeaker, static_cast<u32>(result));
    *config = value;
    return true;
}

bool SoundManager::SetSpeakerConfig(u32 config)
{
    ClearError();
    if (!m_DirectSound)
        return Fail(kSoundErrNoDirectSound, 0);
    const HRESULT result = m_DirectSound->SetSpeakerConfig(config);
    if (FAILED(result))
        return Fail(kSoundErrSpeaker, static_cast<u32>(result));
    return true;
}

// Opens one device in either 2D or 3D mode. Settings made before this call, such as the service
// period, reverse pan or coordinate system, are put back to defaults by Reset, so they belong
// after a successful Open. On failure the interfaces obtained so far are released and the manager
// can be opened again.
bool SoundManager::Open(HWND window, SoundDeviceEntry* device, u32 flags)
{
    ClearError();
    if (m_Opened)
        return Fail(kSoundErrAlreadyOpen, 0);
    if (!device || device->size != kSoundDeviceTag)
        return Fail(kSoundErrArgument, 0);
    const bool is3D = (flags & kSoundOpen3D) != 0;
    // The comparison is true when both mode flags are set or neither is, so exactly one must be
    // given.
    if (is3D == ((flags & kSoundOpen2D) != 0))
        return Fail(kSoundErrArgument, 0);
    Reset();
    m_Listener.listener = nullptr;
    Trace("Selected device = %s", device->description ? device->description : "");
    IDirectSound* ds = nullptr;
    HRESULT result = DirectSoundCreate(device->guid, &ds, nullptr);
    if (FAILED(result))
        return Fail(kSoundErrCreate, static_cast<u32>(result));
    m_DirectSound = ds;
    m_Window = window;
    // Set before the setup is complete, because SetCooperativeLevel refuses to work on a manager
    // that is not open; abandon clears it again.
    m_Opened = true;
    m_OpenFlags = flags;
    // Undoes a half-finished open. The listener and primary buffer are released before the
    // DirectSound object they came from. It leaves the error code untouched and returns false, so
    // the failing step can return it directly.
    auto abandon = [&] {
        if (m_Listener.listener)
            m_Listener.listener->Release();
        m_Listener.listener = nullptr;
        if (m_Primary)
            m_Primary->Release();
        m_Primary = nullptr;
        m_DirectSound->Release();
        m_DirectSound = nullptr;
        m_Opened = false;
        m_Window = nullptr;
        return false;
    };
    // This has to precede the primary format: DirectSound refuses SetFormat at its normal
    // cooperative level.
    if (!SetCooperativeLevel(window, 3))
        return abandon();
    if (!CreatePrimaryBuffer(flags))
        return abandon();
    if (is3D && !m_Listener.listener)
    {
        result = m_Primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&m_Listener.listener));
        if (FAILED(result))
        {
            m_Listener.listener = nullptr;
            Fail(kSoundErrNoListener, static_cast<u32>(result));
            return abandon();
        }
        // A failure in sending the initial listener values does not fail the open, so whatever
        // error it leaves is cleared.
        CommitListener();
        ClearError();
    }
    if (!SetPrimaryFormat(22050, 16, 2))
    {
        const i32 code = m_LastError;
        const u32 detail = m_ErrorDetail;
        abandon();
        return Fail(code, detail);
    }
    m_ReverbDirty = false;
    m_ListenerDirty = false;
    // A card that mixes buffers in hardware but offers none for streaming is switched to software
    // buffers, as is an open that asks for them. Null caps count as no information, and then the
    // flag alone decides.
    const DSCAPS* caps = device->caps;
    if ((caps && caps->dwMaxHwMixingAllBuffers != 0 && caps->dwMaxHwMixingStreamingBuffers == 0) ||
        (flags & kSoundOpenSoftware))
        m_SoftwareBuffers = true;
    return true;
}

bool SoundManager::CreatePrimaryBuffer(u32 flags)
{
    // An existing primary buffer is kept and merely started again. The 3D control flag is needed
    // for Open to obtain the listener interface from this buffer.
    if (!m_Primary)
    {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(DSBUFFERDESC);
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | ((flags & kSoundOpen3D) ? DSBCAPS_CTRL3D : 0);
        const HRESULT result = m_DirectSound->CreateSoundBuffer(&desc, &m_Primary, nullptr);
        if (FAILED(result))
        {
            m_Primary = nullptr;
            return Fail(kSoundErrPrimaryCreate, static_cast<u32>(result));
        }
    }
    // A primary buffer can be played only with the looping flag. The result is not checked, so a
    // failure here does not fail the open.
    m_Primary->Play(0, 0, DSBPLAY_LOOPING);
    return true;
}

// Returns true once the close has been accepted. For an ordinary caller the holders have been
// awaited by then; from a callback the freeing may still be pending, and m_Opened stays set until
// it is done. A second Close in that time fails as not open.
bool SoundManager::Close()
{
    ClearError();
    // Marked under the service lock, which every step runs under and which
    // a service takes to start: from here every handle call answers -1060,
    // nothing new is registered, serviced or opened, a step not yet at its
    // callback fires none, and every service is asked to stop. Nothing is
    // freed while anything holds the manager.
    EnterService();
    if (!m_Opened || m_Closing)
    {
        LeaveService();
        return Fail(kSoundErrNotOpenClose, 0);
    }
    // From a callback (of this manager or of another) nothing is awaited: a
    // holder may be waiting for the very step that runs this Close.
    const bool fromCallback = HoldsAnyManager();
    {
        std::lock_guard guard(m_HoldLock);
        m_Closing = fromCallback ? kClosingLast : kClosingWait;
    }
    ++m_Opening; // the handles made until now are refused from here
    {
        std::lock_guard guard(m_ListLock);
        for (u32 i = 0; i < m_InstanceSlots; ++i)
            if (SoundBufferRecord* instance = m_Instances[i]; instance && instance->stopEvent)
                SetEvent(instance->stopEvent);
    }
    LeaveService();
    if (fromCallback)
    {
        // With no hold left nobody would come later to free the records, so it is done here. The
        // state changes to kClosingFree under the hold lock, so that another thread testing for
        // kClosingLast cannot claim the same work.
        bool freeHere = false;
        {
            std::lock_guard guard(m_HoldLock);
            if (m_Holds == 0 && m_Closing == kClosingLast)
            {
                m_Closing = kClosingFree;
                freeHere = true;
            }
        }
        if (freeHere)
            FreeClosed();
        return true;
    }
    if (AwaitHolders(0))
        FreeClosed();
    return true;
}

// Frees everything the open created: instances first, then the listener, the primary buffer and
// the DirectSound object. It must run once per close, with no other holder left. The list is
// detached under its lock and walked afterwards without it, so the releases below do not run with
// that lock held.
void SoundManager::FreeClosed()
{
    SoundBufferRecord** list = nullptr;
    u32 slots = 0;
    {
        // Each instance leaves its sound while the list still gives its
        // index: a record kept past the close holds no index that a later
        // instance would take.
        std::lock_guard guard(m_ListLock);
        for (u32 i = 0; i < m_InstanceSlots; ++i)
            if (m_Instances[i] && m_Instances[i]->sound)
                RemoveInstanceFromSound(m_Instances[i], m_Instances[i]->sound);
        list = m_Instances;
        slots = m_InstanceSlots;
        m_Instances = nullptr;
        m_InstanceSlots = 0;
    }
    for (u32 i = 0; i < slots; ++i)
        if (SoundBufferRecord* instance = list[i])
        {
            // A one-shot's sound belongs to its end, which frees it: one that
            // has not fired when its service ends here leaves it to the close.
            EnterService();
            const bool oneShot = instance->serviceActive && instance->portions && instance->portionCount == 1 &&
                                 instance->portions[0].callback == &PlayOnceEnd;
            const bool unfired = oneShot && instance->currentPortion == 0;
            // Taken now, because the instance record is gone by the time the sound is unloaded.
            // currentPortion still at 0 is what shows that the single portion's callback has not
            // fired.
            SoundRecord* unplayed = unfired ? instance->sound : nullptr;
            LeaveService();
            // Its service ends here: a timer's tick in flight is awaited by
            // the kill, and refused before it touches the record.
            ReleaseInstance(instance);
            FreeInstanceRecord(instance);
            if (unplayed)
            {
                UnloadSound(unplayed);
                std::free(unplayed);
            }
        }
    std::free(list);
    if (m_Listener.listener)
        m_Listener.listener->Release();
    m_Listener.listener = nullptr;
    if (m_Primary)
        m_Primary->Release();
    m_Primary = nullptr;
    if (m_DirectSound)
        m_DirectSound->Release();
    m_DirectSound = nullptr;
    m_Window = nullptr;
    // m_Opened is cleared last, so Open keeps refusing while interfaces are being released. The
    // closing state is then reset and those waiting on m_HoldsChanged are woken.
    EnterService();
    m_Opened = false;
    {
        std::lock_guard guard(m_HoldLock);
        m_Closing = kClosingNone;
        m_HoldsChanged.notify_all();
    }
    LeaveService();
}

// The detail of an argument error is the position of the bad argument: 1 for a null window, 2 for
// a level outside 1 to 4.
bool SoundManager::SetCooperativeLevel(HWND window, int level)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!window)
        return Fail(kSoundErrArgument, 1);
    if (level < 1 || level > 4)
        return Fail(kSoundErrArgument, 2);
    if (!m_DirectSound)
        return Fail(kSoundErrNoDirectSound, 0);
    const HRESULT result = m_DirectSound->SetCooperativeLevel(window, static_cast<DWORD>(level));
    if (FAILED(result))
        return Fail(kSoundErrCooperative, static_cast<u32>(result));
    return true;
}

bool SoundManager::SetPrimaryFormat(u16 rate, u16 bits, u16 channels)
{
    ClearError();
    if (!m_Primary)
        return Fail(kSoundErrNoPrimary, 0);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    // Block align is the bytes of one sample across the channels. Open's 22050 Hz, 16 bits and 2
    // channels give 16 / 8 * 2 = 4, and 4 * 22050 = 88200 bytes a second.
    format.nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format.nAvgBytesPerSec = static_cast<DWORD>(format.nBlockAlign) * rate;
    const HRESULT result = m_Primary->SetFormat(&format);
    if (FAILED(result))
        return Fail(kSoundErrPrimaryFormat, static_cast<u32>(result));
    return true;
}

// Mode 2 flips the y axis, mode 4 installs the client's converter, and other modes leave vectors
// as they are. A null converter with mode 4 also means no conversion, since Convert tests the
// pointer.
bool SoundManager::SetCoordinateSystem(int mode, SoundCoordinateConverter converter)
{
    ClearError();
    m_CoordinateMode = mode;
    switch (mode)
    {
    case 2:
        m_Converter = &FlipY;
        break;
    case 4:
        m_Converter = converter;
        break;
    default:
        m_Converter = nullptr;
        break;
    }
    return true;
}

void SoundManager::Convert(D3DVECTOR& vector)
{
    if (m_Converter)
    {
        float v[3] = {vector.x, vector.y, vector.z};
        m_Converter(v);
        vector = {v[0], v[1], v[2]};
    }
}

void SoundManager::SetTrace(bool on)
{
    m_Trace = on;
}

void SoundManager::Trace(const char* format, ...)
{
    if (!m_Trace)
        return;
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    // One byte is held back for the newline: at most 4094 characters and a terminator are written,
    // so the strcat still fits into the 4096 bytes.
    std::vsnprintf(text, sizeof text - 1, format, arguments);
    va_end(arguments);
    std::strcat(text, "\n");
    OutputDebugStringA(text);
}

const char* SoundManager::GetBanner()
{
    ClearError();
    Trace("%s", kBanner);
    return kBanner;
}

int SoundManager::GetLastError()
{
    return m_LastError;
}

// Builds a prefix from the code and merges it with the matching row; -1060 gives "SoundManager
// Error -1060", a tab and "Sound manager not opened". Codes without a row, 0 among them, read as
// undefined. The text lasts until the same thread's next call.
const char* SoundManager::GetErrorText(int code, u32 detail)
{
    // One buffer per thread: a stream's thread and the client may both ask.
    thread_local char text[256];
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "SoundManager Error %4d\t", code);
    const char* row = "%sUndefined error.";
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            row = e.text;
    FormatErrorText(text, sizeof text, row, prefix, detail);
    return text;
}

const char* SoundManager::GetLastErrorText()
{
    return GetErrorText(m_LastError, m_ErrorDetail);
}

void SoundManager::SetServicePeriod(u32 milliseconds)
{
    m_ServicePeriod = milliseconds;
}

void SoundManager::SetReversePan(bool on)
{
    m_ReversePan = on;
}

HWND SoundManager::GetWindow()
{
    return m_Window;
}

IDirectSound* SoundManager::GetDirectSound()
{
    return m_DirectSound;
}

// Points at the manager's own record, so it is not null even when no 3D listener is open; the
// interface inside it is null then.
SoundListenerRecord* SoundManager::GetListener()
{
    return &m_Listener;
}

GUID* SoundManager::GetDeviceGuid(SoundDeviceEntry* entry)
{
    return entry ? entry->guid : nullptr;
}

DSCAPS* SoundManager::GetDeviceCapsBlock(SoundDeviceEntry* entry)
{
    return entry ? entry->caps : nullptr;
}

u32 SoundManager::GetDeviceSpeakerConfig(SoundDeviceEntry* entry)
{
    return entry ? entry->speakerConfig : 0;
}

const char* SoundManager::GetVersionString()
{
    return m_VersionText;
}

const u32* SoundManager::GetVersionNumbers()
{
    return m_VersionNumbers;
}

// Takes the list lock because Reset writes the counter under the same lock.
u32 SoundManager::GetBufferMemory()
{
    std::lock_guard guard(m_ListLock);
    return m_BufferMemory;
}

u32* SoundManager::GetBufferBudget()
{
    return &m_BufferBudget;
}

u32 SoundManager::GetInstanceSlotCount()
{
    std::lock_guard guard(m_ListLock);
    return m_InstanceSlots;
}

// A value outside 0 to 100 is refused and the old scale kept; the false result leaves the last
// error unchanged.
bool SoundManager::SetVolumeScale(int percent)
{
    if (percent < 0 || percent > 100)
        return false;
    m_VolumeScale = percent;
    return true;
}

namespace
{
// A linear level between min and max in hundredths of a decibel: -10000 at
// min, 0 at max, -2000 x log10((min + max) / value) between (truncated).
int LevelToHundredths(int min, int max, int value)
{
    if (value < min)
        value = min;
    if (value > max)
        value = max;
    if (value == min)
        return -10000;
    if (value == max)
        return 0;
    // Reached when min is below zero; the formula below would divide by zero. The value counts as
    // 1 instead: for -10 to 100 the result is -2000 x log10(90), which is -3908.
    if (value == 0)
        return static_cast<int>(-2000.0 * std::log10(static_cast<double>(min + max)));
    return static_cast<int>(-2000.0 * std::log10(static_cast<double>(min + max) / value));
}
} // namespace

int SoundManager::PercentToVolume(int min, int max, int value)
{
    return LevelToHundredths(min, max, value);
}

// Uses the same curve as the volume. With min 0 the result runs from -10000 to 0, and nothing in
// it tells left from right.
int SoundManager::PercentToPan(int min, int max, int value)
{
    return LevelToHundredths(min, max, value);
}

// The lock covers the lookup alone, and the returned pointer carries no hold on the record. An
// index past the end gives null, as an empty slot does.
SoundBufferRecord* SoundManager::GetInstanceSlot(u32 index)
{
    std::lock_guard guard(m_ListLock);
    return index < m_InstanceSlots ? m_Instances[index] : nullptr;
}

// Gives null instead of throwing when the manager's memory cannot be allocated. The result is
// released with SoundManagerDestroy, which accepts null.
SoundManager* SoundManagerCreate()
{
    return new (std::nothrow) SoundManager;
}

void SoundManagerDestroy(SoundManager* manager)
{
    delete manager;
}
