#pragma once
// The background sounds of a decor or a scene: each loops while its owner is
// shown, or plays once at random moments after a delay and with a
// probability. A process-wide registry keeps, per sound name, a stack of the
// started lists that use it: the sound is created once in the sound manager,
// keeps playing across a scene change, and is driven only by the list
// started last (the top of its stack). Main thread only.
#include "host/Types.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

class CSoundManagerEx;

struct CAmbianceSound
{
    std::string name; // lower case; both the sound's name and its file name
    std::string read; // the name as the file spells it (the tools' dump shows it)
    i32 volume = 100;
    i32 panning = 0;
    i32 pitch = 0;
    i32 probability = 100; // percent
    i32 delay = 0;         // seconds of silence before the next chance
    i32 last = -1;         // engine ms at which the current wait began; -1 none
    u8 created = 0;        // this list created the sound and destroys it
};

class CAmbianceList
{
public:
    CAmbianceList() = default;
    // Frees the records only: a list is stopped by its owner before it goes.
    virtual ~CAmbianceList() = default;

    // Empties the list and reads one list from the file position: a count,
    // then per sound its name and five 32-bit values. A count that cannot
    // fit the bytes left, a short read and a name of 240 bytes or more fail
    // with a trace (the list is then empty).
    bool Read(u32 fileHandle);
    // Becomes the newest user of each sound; creates in the manager only the
    // sounds it lacks (name, name, 2, 0, 1) and sets volume, panning and
    // pitch on all of them. A null manager does nothing.
    void Start(CSoundManagerEx* manager);
    // Plays the due sounds of which this list is the top user.
    void Update(CSoundManagerEx* manager, u32 timeMs);
    // Ends this list's use of its sounds and destroys those it created.
    void Stop(CSoundManagerEx* manager);

    std::map<u32, CAmbianceSound> m_Sounds; // by position in the file
};

// The engine time read afresh from the clock, then the manager and the list
// advanced to it; nothing more without a manager.
void UpdateSoundsNow(CSoundManagerEx* manager, CAmbianceList& list);

// The registry: sound name -> stack of the started lists using it (the back
// is the top). An entry exists while a started list uses the name.
using CAmbianceUsers = std::map<std::string, std::unique_ptr<std::deque<CAmbianceList*>>>;
CAmbianceUsers& AmbianceUsers();
