#pragma once
// The encyclopedia screen's interface, declared with the navigation that the
// game commands reach: show a card, one step back and one step forward in
// the history of the cards seen. The screen's widgets and card pages belong
// to the encyclopedia screen; until it is built the history is kept here
// and the current card of the engine's encyclopedia follows it.
#include "game/GameModule.h"

#include <vector>

class CBaseDocInterface : public CModuleInterface
{
public:
    using CModuleInterface::CModuleInterface;

    // Makes the card current; with `remember`, it goes on the history after
    // the current position (the cards ahead are dropped).
    virtual void DisplayCard(u32 card, bool remember);
    virtual void GetBack();
    virtual void GoTo();

    std::vector<u32> m_History;
    std::size_t m_HistoryPosition = 0; // index of the card shown in m_History
};
