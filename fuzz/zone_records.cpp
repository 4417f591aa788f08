// The zone, view and fixed-view record readers on any bytes: the first byte
// chooses the kind and the second how many bytes the item header claims
// beyond the record, the rest is the record.
#include "ItemRecordFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const char* const kinds[] = {"CZoneItem", "CViewItem", "CFixedViewItem"};
    item_record_fuzz::Run(kinds[data[0] % 3], data[1],
                          std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    return 0;
}
