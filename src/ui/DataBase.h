#pragma once
// The encyclopedia database, built by a script. Declared here with what the
// engine core calls of it; its chapters, sub-chapters and cards belong to
// the interface toolkit. An empty database has nothing to clear.

class CDataBase
{
public:
    void Clear() {}
};
