/*
 * Key events reach one shared queue through two listeners installed in the input layer, and the
 * focused receiver's update adds the repeats of the held key to that queue. The first receiver
 * whose base creation succeeds installs the listeners and the last one destroyed puts the previous
 * ones back, so a receiver must be counted once. A press records its engine key before pushing its
 * code, because the release stops the repeat by key and not by character. Codes stay queued until
 * something calls Pop.
 */
#include "ui/KeyboardReceiverItem.h"

#include "platform/KeyTables.h"

#include <new>

u32 CKeyboardInput::LastRepeatTime = 0;
bool CKeyboardInput::RepeatClockStarted = false;

// ---------------------------------------------------------------- CKeyboardInput

CKeyboardInput::~CKeyboardInput()
{
    delete m_SavedKeyDown;
    delete m_SavedKeyUp;
}

void CKeyboardInput::Push(u32 code)
{
    if (code == 0)
        return;
    if (m_WriteIndex >= kQueueSize)
    {
        // A dropped code leaves the repeat code and its timer as they were.
        if (m_ReadIndex == 0)
            return;
        // With 256 written and 250 read, the six unread codes move to slots 0 to 5 and the new one
        // goes into slot 6. The ascending copy overwrites no code before it has moved, since the
        // source starts at least one slot ahead.
        const u32 unread = m_WriteIndex - m_ReadIndex;
        for (u32 i = 0; i < unread; ++i)
            m_Queue[i] = m_Queue[m_ReadIndex + i];
        m_WriteIndex = unread;
        m_ReadIndex = 0;
    }
    m_Queue[m_WriteIndex++] = code;
    m_RepeatCode = code;
    // Repeats are pushed through here too, so this sets both the first delay and the interval
    // between repeats.
    m_RepeatTimer = 0;
}

u32 CKeyboardInput::Pop()
{
    if (m_ReadIndex >= m_WriteIndex)
        return 0;
    const u32 code = m_Queue[m_ReadIndex];
    m_Queue[m_ReadIndex++] = 0;
    if (m_ReadIndex == m_WriteIndex)
        Clear();
    return code;
}

void CKeyboardInput::Repeat(u32 timeMs)
{
    if (!m_Enabled)
        return;
    // Without a first reference time, the whole engine clock would count as held time and a key
    // would repeat at once.
    if (!RepeatClockStarted)
    {
        RepeatClockStarted = true;
        LastRepeatTime = timeMs;
    }
    if (m_RepeatCode != 0)
    {
        // The unsigned difference stays right when the millisecond clock wraps. From a timer of 0
        // with updates 16 ms apart, twelve give 192 and push nothing; the thirteenth gives 208 and
        // repeats.
        m_RepeatTimer += timeMs - LastRepeatTime;
        if (m_RepeatTimer > kRepeatDelayMs)
            Push(m_RepeatCode);
    }
    // Advanced even when no key is held, so that idle time is not added to the next key's timer.
    LastRepeatTime = timeMs;
}

void CKeyboardInput::OnKeyReleased(u32 key)
{
    // Only the last key pressed repeats: with A held and then B, releasing A changes nothing.
    if (key == m_RepeatKey)
        m_RepeatCode = m_RepeatKey = 0;
}

// ---------------------------------------------------------------- the listeners

u32 KeyboardCode(u32 key, u8 character)
{
    struct ControlKey
    {
        u32 key;
        u32 code;
    };
    static const ControlKey table[] = {{14, 1},   {117, 2},  {28, 3},   {108, 4},  {113, 5},
                                       {102, 6},  {111, 7},  {112, 8},  {109, 9},  {114, 10},
                                       {116, 11}, {110, 12}, {115, 13}, {15, 14},  {1, 15}};
    // The table comes before the character, so key 28 gives 3 whatever character it carries.
    for (const ControlKey& k : table)
        if (k.key == key)
            return k.code;
    return character;
}

namespace
{
// The engine key number of the last key event; 0 for a native code outside
// the table.
u32 LastEngineKey()
{
    return LastKey < 256 ? NativeToKeyCode[LastKey] : 0;
}

CKeyboardInput* EnabledInput()
{
    // Looks the object up without creating it: a key event must not install the listeners by
    // itself.
    CKeyboardInput* input = CKeyboardReceiverItem::FindKeyboardInput();
    return input && input->m_Enabled ? input : nullptr;
}
} // namespace

void OnKeyboardKeyPressed(void* unused)
{
    (void)unused;
    CKeyboardInput* input = EnabledInput();
    if (!input)
        return;
    const u8 character = static_cast<u8>(GetLastKeyChar());
    const u32 key = LastEngineKey();
    const u32 code = KeyboardCode(key, character);
    // Returning before m_RepeatKey is set lets a key without a code be pressed while the held key
    // goes on repeating.
    if (code == 0)
        return;
    input->m_RepeatKey = key;
    input->Push(code);
}

void OnKeyboardKeyReleased(void* unused)
{
    (void)unused;
    if (CKeyboardInput* input = EnabledInput())
        input->OnKeyReleased(LastEngineKey());
}

// ---------------------------------------------------------------- CKeyboardReceiverItem

CKeyboardReceiverItem::CKeyboardReceiverItem() : CItem(kItemKeyboardReceiver) {}
CKeyboardReceiverItem::CKeyboardReceiverItem(i32 kind) : CItem(kind) {}

CKeyboardReceiverItem::~CKeyboardReceiverItem()
{
    // After an earlier Destroy, m_Counted is already 0 and the shared count does not drop twice.
    CKeyboardReceiverItem::Destroy();
}

bool CKeyboardReceiverItem::CreateBase(const char* name, float x, float y, float width, float height)
{
    if (!CItem::CreateBase(name, x, y, width, height))
        return false;
    SetFocus(true);
    // Creating the same item again without a Destroy must not count it twice.
    if (!m_Counted)
    {
        if (s_Count == 0)
            GetKeyboardInput();
        ++s_Count;
        m_Counted = 1;
    }
    return true;
}

void CKeyboardReceiverItem::Destroy()
{
    CItem::Destroy();
    // The focus passes to no other receiver; one must be given it or be created.
    if (s_Focused == this)
        s_Focused = nullptr;
    m_Focus = 0;
    if (m_Counted)
    {
        m_Counted = 0;
        if (--s_Count <= 0)
        {
            s_Count = 0;
            ReleaseKeyboardInput();
        }
    }
}

void CKeyboardReceiverItem::SetFocus(bool on)
{
    if (on)
    {
        if (s_Focused && s_Focused != this)
            s_Focused->m_Focus = 0;
        s_Focused = this;
    }
    m_Focus = on ? 1 : 0;
}

void CKeyboardReceiverItem::Update(u32 timeMs)
{
    if (!m_Enabled)
        return;
    CItem::Update(timeMs);
    if (m_Focus)
        ProcessKeys(timeMs);
}

void CKeyboardReceiverItem::ProcessKeys(u32 timeMs)
{
    if (CKeyboardInput* input = GetKeyboardInput())
        input->Repeat(timeMs);
}

CKeyboardInput* CKeyboardReceiverItem::GetKeyboardInput()
{
    if (s_Input)
        return s_Input;
    auto* input = new (std::nothrow) CKeyboardInput();
    if (!input)
        return nullptr;
    // The clones must be taken before the assignments below replace the listeners.
    input->m_SavedKeyDown = KeyDownListener ? KeyDownListener.Get()->Clone() : nullptr;
    input->m_SavedKeyUp = KeyUpListener ? KeyUpListener.Get()->Clone() : nullptr;
    KeyDownListener = CInputFunctionHandler(&OnKeyboardKeyPressed);
    KeyUpListener = CInputFunctionHandler(&OnKeyboardKeyReleased);
    input->Clear();
    s_Input = input;
    return input;
}

void CKeyboardReceiverItem::ReleaseKeyboardInput()
{
    CKeyboardInput* input = s_Input;
    if (!input)
        return;
    s_Input = nullptr;
    // The holders take clones; the installed listeners are freed on the way.
    KeyDownListener = input->m_SavedKeyDown;
    KeyUpListener = input->m_SavedKeyUp;
    // Must follow both assignments, since the destructor frees the saved listeners that they read.
    delete input;
}
