// hdata db-import on any bytes as an OBJ (with a material file beside it), a
// glTF or a GLB scene, run as the tool runs it (the scene library reads in a
// child process, so its crash is a failed import): the import succeeds or
// fails with one line and nothing written; what it writes reads back as a
// whole .db scene. The conversion itself is fuzzed in process by db_convert.
#include "SeedCheck.h"
#include "DbImportFuzz.h"
#include "assets3d/DbFile.h"
#include "hdata/DbImport.h"
#include "platform/Exception.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const CDbImportInput input = WriteDbImportInput("db-import", data, size);
    std::ostringstream err;
    const int result = ImportDbScene(input.in.string(), input.out.string(), err);
    const std::string message = err.str();
    if (result != 0)
    {
        if (std::filesystem::exists(input.out) || message.find('\n') + 1 != message.size())
            __builtin_trap(); // a failed import writes nothing and says one line
        return 0;
    }
    std::ifstream back(input.out, std::ios::binary);
    CDbScene scene;
    scene.Read(back); // throws (and fails the run) when the import wrote what the reader refuses
    FuzzInputRead();
    return 0;
}
