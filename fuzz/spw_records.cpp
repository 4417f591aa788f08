// The sprite item's record reader, its animations' sound blocks and
// transitions included, on any bytes: the first byte says how many bytes the
// item header claims less than the record holds, the rest is the record.
#include "ItemRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 1)
        return 0;
    item_record_fuzz::Run("CSpwItem", data[0],
                          std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
