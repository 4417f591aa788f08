#pragma once
// The input sequence recorder and player, as far as the core holds it: the
// core owns one and deletes it when it is torn down. Recording and playing
// come with the recorder's work.

class CSequencer
{
public:
    virtual ~CSequencer() = default;

protected:
    CSequencer() = default;
};
