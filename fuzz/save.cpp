// Save files on any bytes: the header, the picture block of a configured
// size and the check of the records, then the records read and applied, as
// a load does, onto a recording script side. A file the check accepts must
// also read back whole.
#include "SeedCheck.h"
#include "core/RecordingSaveSide.h"
#include "core/SaveFile.h"

#include <cstdio>

namespace
{
constexpr u32 kPictureWidth = 4;
constexpr u32 kPictureHeight = 3;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses whether the file carries a picture block.
    const bool withPicture = data[0] & 1;
    std::FILE* file = fmemopen(const_cast<u8*>(data + 1), size - 1, "rb");
    if (!file)
        return 0;
    SaveHeader header;
    if (ReadSaveHeader(file, header))
    {
        const long records = std::ftell(file);
        const bool valid = (!withPicture || SkipPictureBlock(file, kPictureWidth, kPictureHeight)) &&
                           CheckSaveRecords(file, header.recordCount);
        if (valid)
        {
            FuzzInputRead();
            std::fseek(file, records, SEEK_SET);
            if (withPicture)
                SkipPictureBlock(file, kPictureWidth, kPictureHeight);
            RecordingSaveSide side;
            u8 reset = 1;
            for (u32 i = 0; i < header.recordCount; ++i)
                if (ReadSaveRecord(file, side, reset) <= 0)
                    break;
        }
    }
    std::fclose(file);

    // Any bytes as records alone, read until one fails.
    file = fmemopen(const_cast<u8*>(data), size, "rb");
    if (!file)
        return 0;
    RecordingSaveSide side;
    u8 reset = 1;
    for (std::size_t i = 0; i <= size; ++i)
        if (ReadSaveRecord(file, side, reset) < 0)
            break;
    std::fclose(file);
    return 0;
}
