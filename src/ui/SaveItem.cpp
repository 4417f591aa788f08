#include "ui/SaveItem.h"

#include "core/Core.h"
#include "core/SaveManager.h"
#include "graphics/Image.h"
#include "ui/ScreenUnits.h"

namespace
{
// The rows of a locked image from `top` down, as an image of its own held
// locked by the caller, so that the storage neither locks nor unlocks it.
class CRowsView final : public CImage
{
public:
    CRowsView(const CImage& base, u32 top)
    {
        flags = kImageLockOuter | kImageLockWrite;
        levels = 1;
        width = base.width;
        height = base.height - top;
        pitch = base.pitch;
        data = base.PixelAddress(0, static_cast<i32>(top));
        format = base.format;
    }
    void Lock(u32) override {}
    void Unlock() override {}
};
} // namespace

CSaveItem::CSaveItem() : CItem(kItemSave) {}

bool CSaveItem::Create(const char* name, float x, float y)
{
    CCore* core = CCore::GetInstance();
    if (!core || !core->m_SaveManager)
        return false;
    m_SaveManager = core->m_SaveManager;
    u32 sw = 0, sh = 0;
    GetScreenSize(sw, sh);
    const float width = PixelToFraction(static_cast<i32>(m_SaveManager->m_PictureWidth), sw);
    const float height = PixelToFraction(static_cast<i32>(m_SaveManager->m_PictureHeight), sh);
    return CreateBase(name, x, y, width, height);
}

void CSaveItem::OnPaint()
{
    if (!m_Visible || !m_SaveManager || !m_Target)
        return;
    u32 sw = 0, sh = 0;
    GetScreenSize(sw, sh);
    const i32 x = FractionToPixel(m_X, sw), y = FractionToPixel(m_Y, sh);
    if (x != 0)
    {
        m_SaveManager->DrawThumbnail(x, y, m_Target);
        return;
    }
    // The storage takes x 0 as its origin form (the target's top-left
    // corner); the item still belongs at its own row, so the storage draws
    // on the target's rows from there. Above the target nothing is drawn:
    // the view cannot start above the first row.
    if (y < 0 || static_cast<u32>(y) >= m_Target->height)
        return;
    if (y == 0)
    {
        m_SaveManager->DrawThumbnail(0, 0, m_Target);
        return;
    }
    CImageLockScope lock;
    lock.AddForWriting(m_Target);
    if (!m_Target->data)
        return;
    CRowsView rows(*m_Target, static_cast<u32>(y));
    m_SaveManager->DrawThumbnail(0, 0, &rows);
}
