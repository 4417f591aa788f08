/*
 * Shows a JPEG file as a screen item. The file is decoded to 24 bits, converted once to the
 * screen's pixel format and kept in m_Surface, which OnPaint copies to the target. Create loads
 * before it sets up the base item, because the item's size is the picture's share of the screen.
 * Update reports the mouse to the script. PreRefresh must run before Refresh: it saves the
 * position and destroys the item, which Refresh then builds again from the kept name and file.
 */
#include "ui/JpegItem.h"

#include "core/Core.h"
#include "graphics/Blit.h"
#include "graphics/Convert.h"
#include "graphics/JpegReader.h"
#include "graphics/PixelConvert.h"
#include "host/FloatConvert.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "raster/MipmapImage.h"
#include "ui/PictureBlit.h"

#include <cstring>

namespace
{
// The 24-bit decode into the surface, both locked: the dedicated converters
// for the three screen formats they are written for, the general conversion
// for any other.
void ConvertPicture(CImage& surface, CImage& picture)
{
    const CPixelFormat& f = surface.format;
    // A five-bit blue mask is accepted with red at 0x7C00 or 0xF800, an eight-bit one with red at
    // 0xFF0000. Any other layout, or a null answer from the chooser, takes the general conversion.
    const bool written = f.blueMask == 0x1F ? (f.redMask == 0x7C00 || f.redMask == 0xF800)
                                             : (f.redMask == 0xFF0000 && f.blueMask == 0xFF);
    if (PixelConverter convert = written ? ChooseRgb24Converter(f) : nullptr)
        convert(picture.data, surface.data, picture.width, picture.height, surface.pitch);
    else
        ConvertImage(&surface, &picture, nullptr, false, 0);
}
} // namespace

CJpegItem::CJpegItem() : CItem(kItemJpeg) {}

CJpegItem::~CJpegItem()
{
    CJpegItem::Destroy();
}

void CJpegItem::Destroy()
{
    m_Surface.Release();
    CItem::Destroy();
}

bool CJpegItem::Create(const char* name, const char* file, CDirectDrawWindow* display, float x, float y, float w,
                       float h)
{
    (void)w, (void)h;
    // The requested size is dropped: the item takes its size from the picture.
    return Create(name, file, display, x, y);
}

bool CJpegItem::Create(const char* name, const char* file, CDirectDrawWindow* display, float x, float y)
{
    (void)display;
    m_File = file ? file : "";
    // Stays 0 until both the load and the base creation succeed; OnPaint draws nothing while it is
    // 0.
    m_Created = 0;
    if (!LoadImage(m_File.c_str()))
    {
        DebugTrace("Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond !");
        TraceFault(m_File.c_str());
        return false;
    }
    const CCore* core = CCore::GetInstance();
    const u32 sw = core ? core->m_ScreenWidth : 0, sh = core ? core->m_ScreenHeight : 0;
    // Sizes are fractions of the screen: a picture 320 wide on a screen 640 wide gives 0.5. An
    // unknown screen size gives 0 instead of a division by zero.
    const float w = sw ? static_cast<float>(m_PictureWidth) / static_cast<float>(sw) : 0.0f;
    const float h = sh ? static_cast<float>(m_PictureHeight) / static_cast<float>(sh) : 0.0f;
    m_FullScreen = x == 0.0f && y == 0.0f && m_PictureWidth == sw && m_PictureHeight == sh;
    if (!CreateBase(name, x, y, w, h))
    {
        DebugTrace("Erreur( CJpegItem \\ Create ) : Erreur appel createur class de base !");
        return false;
    }
    m_Created = 1;
    return true;
}

void CJpegItem::Fallback()
{
    MakeCheckerboard(m_Surface, 0);
}

void CJpegItem::TraceFault(const char* file) const
{
    // Silent when m_LoadFault is null, which is how LoadImage signals that it has already traced
    // the failure itself.
    if (m_LoadFault)
        DebugTrace("Erreur( CJpegItem \\ LoadImage ) : Fichier %s illisible (%s) !", file ? file : "", m_LoadFault);
}

bool CJpegItem::LoadImage(const char* file)
{
    CCore* core = CCore::GetInstance();
    u32 handle = 0;
    // From here on m_LoadFault doubles as the failure flag: the open is tried only while it is
    // null, and the handle is valid only if it stays null.
    m_LoadFault = !file || !*file ? "no name" : nullptr;
    if (!m_LoadFault && (!core || !core->m_FileManager.Open(&handle, file, "rb")))
        m_LoadFault = "not found";
    if (m_LoadFault)
    {
        Fallback();
        return false;
    }
    CFileManager& files = core->m_FileManager;
    m_Surface.Release();
    CJpegReader reader(&files, handle);
    // A zero side is refused like an unreadable header, so the sizes used below are never zero.
    if (!CJpegReader::ReadHeader(&reader) || reader.m_Width == 0 || reader.m_Height == 0)
    {
        ijlFree(&reader.m_Properties);
        files.Close(handle);
        m_LoadFault = "header";
        Fallback();
        return false;
    }
    const u32 channels = reader.m_Properties.jpegChannels;
    // Both buffers weighed before the first is made: a header of a few
    // bytes may describe gigabytes.
    CScriptMemoryCharge decoding;
    if (m_PixelCharger)
    {
        // Bits are rounded up to whole bytes, so 15 and 16 bits both count 2. A 640 x 480 picture
        // on a 16-bit screen needs 307200 * (3 + 2) = 1536000 bytes. The charge is declared
        // outside this block so that it lasts until the function returns, while both buffers are
        // in use.
        const std::size_t screen = (core->m_ScreenFormat.bitsPerPixel + 7u) / 8u;
        const std::size_t need = std::size_t{reader.m_Width} * reader.m_Height * (3 + screen);
        if (!m_PixelCharger(decoding, need))
        {
            ijlFree(&reader.m_Properties);
            files.Close(handle);
            DebugTrace("Erreur( CJpegItem \\ LoadImage ) : Fichier %s trop grand pour la mémoire des scripts (%u x "
                       "%u, %zu octets) !",
                       file, static_cast<unsigned>(reader.m_Width), static_cast<unsigned>(reader.m_Height), need);
            m_LoadFault = nullptr; // traced here, with the size
            Fallback();
            return false;
        }
    }
    m_PictureWidth = reader.m_Width;
    m_PictureHeight = reader.m_Height;
    // Set only once the surface has been filled. A surface that could not be made and both caught
    // exceptions leave it false, so they share the one failure exit after the file is closed.
    bool made = false;
    try
    {
        const CPixelFormat rgb24(kPixelFormatR8G8B8);
        CMipmapImage picture(m_PictureWidth, m_PictureHeight, &rgb24, 0, 1);
        picture.flags |= kImageLockRead | kImageLockWrite;
        picture.Lock(0);
        // A decoding error is traced by the reader; what was decoded stays,
        // and what was not is black (a stream it cannot decode at all, such
        // as a CMYK picture, decodes nothing).
        std::memset(picture.data, 0, std::size_t(picture.pitch) * 3 * m_PictureHeight);
        if (!CJpegReader::ReadImage(&reader, &picture))
        {
            // The reader's line gives only the library's number.
            m_LoadFault = channels == 4 ? "CMYK: only RGB and grey pictures decode" : "pixels";
            // TraceFault prints only while m_LoadFault is set, so the reason is set just for this
            // call; the load goes on and can still succeed.
            TraceFault(file);
            m_LoadFault = nullptr; // the picture is kept
        }
        else if (reader.m_Properties.jpegCut)
        {
            // Drawn all the same, grey below the cut: the line names it.
            m_LoadFault = "cut short: the rows past the end of the file are grey";
            TraceFault(file);
            m_LoadFault = nullptr;
        }
        m_Surface.Initialize(m_PictureWidth, m_PictureHeight, &core->m_ScreenFormat,
                             core->m_HardwareDisplay ? kSurfaceVideoMemory : kSurfaceSystemMemory);
        if (m_Surface.surface)
        {
            m_Surface.flags |= kImageLockWrite;
            m_Surface.Lock(0);
            // Must come before either image is unlocked, since the conversion works directly on
            // both data pointers.
            ConvertPicture(m_Surface, picture);
            m_Surface.flags &= kImageUnlockMask;
            m_Surface.Unlock();
            made = true;
        }
        picture.flags &= kImageUnlockMask;
        picture.Unlock();
    }
    catch (const Halcyte::CException&)
    {
        // Unlike the local picture, m_Surface outlives the try block, so its lock flags must not
        // stay set after an exception.
        m_Surface.flags &= kImageUnlockMask;
    }
    catch (const std::bad_alloc&)
    {
    }
    files.Close(handle);
    if (!made)
    {
        m_LoadFault = "memory";
        Fallback();
        return false;
    }
    return true;
}

void CJpegItem::OnPaint()
{
    if (!m_Visible || !m_Created || !m_Surface.surface)
        return;
    // A target that is not a DirectDraw surface gives null here, and nothing is drawn.
    auto* target = dynamic_cast<CDirectDrawSurface*>(m_Target);
    if (!target)
        return;
    if (m_FullScreen)
    {
        Blit(target, &m_Surface, DDBLT_WAIT);
        return;
    }
    const CCore* core = CCore::GetInstance();
    u32 rw = 0, rh = 0;
    PictureReference(rw, rh);
    if (!core || !rw || !rh)
        return;
    const u32 W = core->m_ScreenWidth, H = core->m_ScreenHeight;
    // The corners are inclusive, hence the - 1. With W = 1024, rw = 640, a picture 320 wide and
    // m_X = 0.25, the left edge is 256, the width 1024 * 320 / 640 = 512 and the right edge 767.
    // Multiplying first matters: 320 / 640 alone would be 0 in integers.
    const float fx = static_cast<float>(W) * m_X, fy = static_cast<float>(H) * m_Y;
    // The picture's share of the screen by unsigned division, as it always was.
    const CRect rect(TruncateToInt32(fx), TruncateToInt32(fy),
                     TruncateToInt32(fx + static_cast<float>(W * m_PictureWidth / rw) - 1.0f),
                     TruncateToInt32(fy + static_cast<float>(H * m_PictureHeight / rh) - 1.0f));
    BlitPicture(target, &m_Surface, rect);
}

void CJpegItem::Update(u32 timeMs)
{
    (void)timeMs;
    CCore* core = CCore::GetInstance();
    if (!core || m_Owner == 0 || m_Script == -1 || !m_Enabled || !core->m_CursorState.m_Visible)
        return;
    const float sw = core->m_ScreenWidth ? core->m_ScreenWidth : 1.0f;
    const float sh = core->m_ScreenHeight ? core->m_ScreenHeight : 1.0f;
    // The size is set again before each hit test, from the same screen dimensions that divide the
    // cursor position, so both are in the same units.
    SetSize(static_cast<float>(m_PictureWidth) / sw, static_cast<float>(m_PictureHeight) / sh);
    if (!CItem::HitTest(static_cast<float>(CursorX) / sw, static_cast<float>(CursorY) / sh))
        return;
    if (!m_FocusSent)
    {
        // Raised before the script is called, so later updates do not send Focus again while it
        // stays set.
        m_FocusSent = 1;
        NotifyScript("Focus", static_cast<std::intptr_t>(m_Owner), 1);
    }
    // Unlike Focus, no flag holds this back: it is sent on every update that finds the button set
    // with the mouse over the item.
    if (core->m_MouseButtons[0])
        NotifyScript("Clic", static_cast<std::intptr_t>(m_Owner), 0);
}

void CJpegItem::PreRefresh()
{
    m_SavedX = GetPosX();
    m_SavedY = GetPosY();
    Destroy();
}

void CJpegItem::Refresh()
{
    // Copies, so that the arguments do not point into m_File, which Create assigns.
    const std::string name = m_Name;
    const std::string file = m_File;
    // Create ignores the display, so null will do. It works out the size and m_FullScreen again
    // from the screen as it is now.
    Create(name.c_str(), file.c_str(), nullptr, m_SavedX, m_SavedY);
}
