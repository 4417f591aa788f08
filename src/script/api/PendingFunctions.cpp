// The script functions whose engine side is still to be written: each
// answers its failure value (-1, -1.0, nil, an empty text or nothing), so
// that a script calling one keeps running. The pure utilities, which have
// no failure, are whole.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "host/FloatConvert.h"
#include "platform/Input.h"

#include <cstdlib>
#include <string>
