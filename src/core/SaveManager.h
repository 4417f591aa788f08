#pragma once
// The engine's save storage, as far as the core holds it: the core takes the
// game's storage at start-up and deletes it when it is torn down. Records,
// the save picture and the save files come with the save work.

class CSaveManager
{
public:
    virtual ~CSaveManager() = default;

protected:
    CSaveManager() = default;
};
