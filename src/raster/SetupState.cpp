/*
 * Builds the one shared record; both entries of each table pair hold equal values.
 */
#include "raster/SetupState.h"

CSetupState::CSetupState()
{
    for (int k = 0; k < 64; ++k)
    {
        countAsFloat[k][0] = countAsFloat[k][1] = float(k);
        countReciprocal[k][0] = countReciprocal[k][1] = k == 0 ? 0.0f : 1.0f / float(k);
    }
}

CSetupState SetupState;
