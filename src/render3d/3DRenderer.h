#pragma once
// The one object of the 3D decor layer. The engine core owns it and deletes
// it when it is torn down; its vertex batch, contexts and device objects
// belong to the 3D library, which declares them here.

class C3DRenderer
{
};
