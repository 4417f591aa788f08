// The 3D routine table: 518 rows in the order selection walks them. Class
// bytes start at rows 0 (C), 134 (3DNow!), 273 (Pentium III), 274 (Pentium II
// and III), 276 (Pentium II) and 413 (MMX). The MMX and Pentium II depth-only
// and shadow rows (273-276, 413) have their own set-up, row walker and span
// (ClassRoutines.h); so does every 3DNow! row (134-272; k63d/Routines.h).
// A row of another class than C that a C row matches in features (the twin
// bit aside) and target depth draws with that C row's routines until its
// class's own are written; the other class rows and the
// textured C rows whose spans are not written yet draw the wireframe, as a
// combination without routines does. The textured C rows draw with the spans
// of TextureSpans.h. Feature words follow from the names
// ("Zi32" 0x106, "Texture32" 0x4008, "Texture8" 0x8008, other textures 0x8,
// "FastPerspective" 0x200002, Opacity, Gouraudmono, Add, SrcSubDest,
// DestSubSrc, Var), except the fourteen C rows 52, 53, 61-63, 73-75, 85-87
// and 97-99, kept as they are because selection matches on them; a
// FastPerspective row right after its Linear twin carries RF_LINEARTWIN.
#include "raster/ClassRoutines.h"
#include "raster/FlatSpans.h"
#include "raster/Rasterizer.h"
#include "raster/TextureSpans.h"
#include "raster/TriangleSetup.h"
#include "raster/k63d/Routines.h"

// Maps a mode word and a feature word to the set-up, fill and span routines that
// SelectRoutineForMode publishes into RasterState. The walk starts at the first row whose low mask
// byte equals the class exactly, takes the first match, then retries from row 0 as class C. Mode
// 0x210 with features 0x0020000A, images permitting, reaches row 232: mask 0x610 covers it and bit
// 0x40000000 is ignored. Order matters: row 0 is the fallback, GetReferenceRecord stops at the
// first row outside class C, and DrawTriangle steps back one row from a 0x40000000 row, here to
// 231.
const CRoutineRecord RoutineTable[kRoutineCount] = {
    {0x601, 0x00040000, WireframeSetupC, nullptr, nullptr, "wireframe"},                            // 0
    {0x601, 0x00000806, TriangleSetupC, TriangleFillC, Zi32b15C, "Zi32b15C"},                       // 1
    {0x601, 0x00000106, TriangleSetupC, TriangleFillC, Zi32b32C, "Zi32b32C"},                       // 2
    {0x601, 0x00000107, TriangleSetupC, TriangleFillC, Zi32FlatC, "Zi32FlatC"},                     // 3
    {0x601, 0x00000001, TriangleSetupC, TriangleFillC, FlatC, "FlatC"},                             // 4
    {0x2001, 0x00010117, TriangleSetupC, TriangleFillC, ShadowFlatC, "ShadowFlatC"},                // 5
    {0x601, 0x00008008, TriangleSetupC, TriangleFillC, Texture8Linear1516C, "Texture8Linear1516C"}, // 6
    {0x601, 0x00408008, TriangleSetupC, TriangleFillC, Texture8LinearOpacity1516C,
     "Texture8LinearOpacity1516C"}, // 7
    {0x601, 0x00108008, TriangleSetupC, TriangleFillC, Texture8LinearGouraudmono1516C,
     "Texture8LinearGouraudmono1516C"}, // 8
    {0x601, 0x00508008, TriangleSetupC, TriangleFillC, Texture8LinearOpacityGouraudmono1516C,
     "Texture8LinearOpacityGouraudmono1516C"}, // 9
    {0x601, 0x02008008, TriangleSetupC, TriangleFillC, Texture8LinearAddTransparency1516C,
     "Texture8LinearAddTransparency1516C"}, // 10
    {0x601, 0x04008008, TriangleSetupC, TriangleFillC, Texture8LinearSrcSubDestTransparency1516C,
     "Texture8LinearSrcSubDestTransparency1516C"}, // 11
    {0x601, 0x08008008, TriangleSetupC, TriangleFillC, Texture8LinearDestSubSrcTransparency1516C,
     "Texture8LinearDestSubSrcTransparency1516C"}, // 12
    {0x601, 0x12008008, TriangleSetupC, TriangleFillC, Texture8LinearAddVarTransparency1516C,
     "Texture8LinearAddVarTransparency1516C"}, // 13
    {0x601, 0x14008008, TriangleSetupC, TriangleFillC, Texture8LinearSrcSubDestVarTransparency1516C,
     "Texture8LinearSrcSubDestVarTransparency1516C"}, // 14
    {0x601, 0x18008008, TriangleSetupC, TriangleFillC, Texture8LinearDestSubSrcVarTransparency1516C,
     "Texture8LinearDestSubSrcVarTransparency1516C"}, // 15
    {0x601, 0x10108008, TriangleSetupC, TriangleFillC, Texture8LinearVarTransparencyGouraudmono1516C,
     "Texture8LinearVarTransparencyGouraudmono1516C"}, // 16
    {0x601, 0x10508008, TriangleSetupC, TriangleFillC, Texture8LinearVarTransparencyOpacityGouraudmono1516C,
     "Texture8LinearVarTransparencyOpacityGouraudmono1516C"}, // 17
    {0x601, 0x0020800A, TriangleSetupC, TriangleFillC, Texture8FastPerspective1516C,
     "Texture8FastPerspective1516C"}, // 18
    {0x601, 0x0060800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveOpacity1516C,
     "Texture8FastPerspectiveOpacity1516C"}, // 19
    {0x601, 0x0030800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveGouraudmono1516C,
     "Texture8FastPerspectiveGouraudmono1516C"}, // 20
    {0x601, 0x0070800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveOpacityGouraudmono1516C,
     "Texture8FastPerspectiveOpacityGouraudmono1516C"}, // 21
    {0x601, 0x0220800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveAddTransparency1516C,
     "Texture8FastPerspectiveAddTransparency1516C"}, // 22
    {0x601, 0x0420800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveSrcSubDestTransparency1516C,
     "Texture8FastPerspectiveSrcSubDestTransparency1516C"}, // 23
    {0x601, 0x0820800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveDestSubSrcTransparency1516C,
     "Texture8FastPerspectiveDestSubSrcTransparency1516C"}, // 24
    {0x601, 0x1220800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveAddVarTransparency1516C,
     "Texture8FastPerspectiveAddVarTransparency1516C"}, // 25
    {0x601, 0x1420800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveSrcSubDestVarTransparency1516C,
     "Texture8FastPerspectiveSrcSubDestVarTransparency1516C"}, // 26
    {0x601, 0x1820800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveDestSubSrcVarTransparency1516C,
     "Texture8FastPerspectiveDestSubSrcVarTransparency1516C"}, // 27
    {0x601, 0x1030800A, TriangleSetupC, TriangleFillC, Texture8FastPerspectiveVarTransparencyGouraudmono1516C,
     "Texture8FastPerspectiveVarTransparencyGouraudmono1516C"}, // 28
    {0x601, 0x1070800A, TriangleSetupC, TriangleFillC,
     Texture8FastPerspectiveVarTransparencyOpacityGouraudmono1516C,
     "Texture8FastPerspectiveVarTransparencyOpacityGouraudmono1516C"}, // 29
    {0x601, 0x0000810E, TriangleSetupC, TriangleFillC, Zi32Texture8Linear1516C,
     "Zi32Texture8Linear1516C"}, // 30
    {0x601, 0x0040810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearOpacity1516C,
     "Zi32Texture8LinearOpacity1516C"}, // 31
    {0x601, 0x0010810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearGouraudmono1516C,
     "Zi32Texture8LinearGouraudmono1516C"}, // 32
    {0x601, 0x0050810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearOpacityGouraudmono1516C,
     "Zi32Texture8LinearOpacityGouraudmono1516C"}, // 33
    {0x601, 0x0200810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearAddTransparency1516C,
     "Zi32Texture8LinearAddTransparency1516C"}, // 34
    {0x601, 0x0400810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearSrcSubDestTransparency1516C,
     "Zi32Texture8LinearSrcSubDestTransparency1516C"}, // 35
    {0x601, 0x0800810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearDestSubSrcTransparency1516C,
     "Zi32Texture8LinearDestSubSrcTransparency1516C"}, // 36
    {0x601, 0x1200810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearAddVarTransparency1516C,
     "Zi32Texture8LinearAddVarTransparency1516C"}, // 37
    {0x601, 0x1400810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearSrcSubDestVarTransparency1516C,
     "Zi32Texture8LinearSrcSubDestVarTransparency1516C"}, // 38
    {0x601, 0x1800810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearDestSubSrcVarTransparency1516C,
     "Zi32Texture8LinearDestSubSrcVarTransparency1516C"}, // 39
    {0x601, 0x1010810E, TriangleSetupC, TriangleFillC, Zi32Texture8LinearVarTransparencyGouraudmono1516C,
     "Zi32Texture8LinearVarTransparencyGouraudmono1516C"}, // 40
    {0x601, 0x1050810E, TriangleSetupC, TriangleFillC,
     Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516C,
     "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516C"}, // 41
    {0x601, 0x0020810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspective1516C,
     "Zi32Texture8FastPerspective1516C"}, // 42
    {0x601, 0x0060810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveOpacity1516C,
     "Zi32Texture8FastPerspectiveOpacity1516C"}, // 43
    {0x601, 0x0030810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveGouraudmono1516C,
     "Zi32Texture8FastPerspectiveGouraudmono1516C"}, // 44
    {0x601, 0x0070810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveOpacityGouraudmono1516C,
     "Zi32Texture8FastPerspectiveOpacityGouraudmono1516C"}, // 45
    {0x601, 0x0220810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveAddTransparency1516C,
     "Zi32Texture8FastPerspectiveAddTransparency1516C"}, // 46
    {0x601, 0x0420810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516C,
     "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516C"}, // 47
    {0x601, 0x0820810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516C,
     "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516C"}, // 48
    {0x601, 0x1220810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveAddVarTransparency1516C,
     "Zi32Texture8FastPerspectiveAddVarTransparency1516C"}, // 49
    {0x601, 0x1420810E, TriangleSetupC, TriangleFillC,
     Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516C,
     "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516C"}, // 50
    {0x601, 0x1820810E, TriangleSetupC, TriangleFillC,
     Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516C,
     "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516C"}, // 51
    {0x601, 0x1030810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveVarTransparency1516C,
     "Zi32Texture8FastPerspectiveVarTransparency1516C"}, // 52
    {0x601, 0x1070810E, TriangleSetupC, TriangleFillC, Zi32Texture8FastPerspectiveVarTransparencyOpacity1516C,
     "Zi32Texture8FastPerspectiveVarTransparencyOpacity1516C"}, // 53
    {0x601, 0x00000008, TriangleSetupC, TriangleFillC, Texture1516Linear1516C,
     "Texture1516Linear1516C"}, // 54
    {0x601, 0x00400008, TriangleSetupC, TriangleFillC, Texture1516LinearOpacity1516C,
     "Texture1516LinearOpacity1516C"}, // 55
    {0x601, 0x00100008, TriangleSetupC, TriangleFillC, Texture1516LinearGouraudmono1516C,
     "Texture1516LinearGouraudmono1516C"}, // 56
    {0x601, 0x00500008, TriangleSetupC, TriangleFillC, Texture1516LinearOpacityGouraudmono1516C,
     "Texture1516LinearOpacityGouraudmono1516C"}, // 57
    {0x601, 0x02000008, TriangleSetupC, TriangleFillC, Texture1516LinearAddTransparency1516C,
     "Texture1516LinearAddTransparency1516C"}, // 58
    {0x601, 0x04000008, TriangleSetupC, TriangleFillC, Texture1516LinearSrcSubDestTransparency1516C,
     "Texture1516LinearSrcSubDestTransparency1516C"}, // 59
    {0x601, 0x08000008, TriangleSetupC, TriangleFillC, Texture1516LinearDestSubSrcTransparency1516C,
     "Texture1516LinearDestSubSrcTransparency1516C"}, // 60
    {0x601, 0x12000008, TriangleSetupC, TriangleFillC, Texture1516LinearAddVarTransparencyGouraudmono1516C,
     "Texture1516LinearAddVarTransparencyGouraudmono1516C"}, // 61
    {0x601, 0x14000008, TriangleSetupC, TriangleFillC,
     Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C,
     "Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C"}, // 62
    {0x601, 0x18000008, TriangleSetupC, TriangleFillC,
     Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C,
     "Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C"}, // 63
    {0x601, 0x10100008, TriangleSetupC, TriangleFillC, Texture1516LinearVarTransparencyGouraudmono1516C,
     "Texture1516LinearVarTransparencyGouraudmono1516C"}, // 64
    {0x601, 0x10500008, TriangleSetupC, TriangleFillC,
     Texture1516LinearVarTransparencyOpacityGouraudmono1516C,
     "Texture1516LinearVarTransparencyOpacityGouraudmono1516C"}, // 65
    {0x601, 0x0020000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspective1516C,
     "Texture1516FastPerspective1516C"}, // 66
    {0x601, 0x0060000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspectiveOpacity1516C,
     "Texture1516FastPerspectiveOpacity1516C"}, // 67
    {0x601, 0x0030000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspectiveGouraudmono1516C,
     "Texture1516FastPerspectiveGouraudmono1516C"}, // 68
    {0x601, 0x0070000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspectiveOpacityGouraudmono1516C,
     "Texture1516FastPerspectiveOpacityGouraudmono1516C"}, // 69
    {0x601, 0x0220000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspectiveAddTransparency1516C,
     "Texture1516FastPerspectiveAddTransparency1516C"}, // 70
    {0x601, 0x0420000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspectiveSrcSubDestTransparency1516C,
     "Texture1516FastPerspectiveSrcSubDestTransparency1516C"}, // 71
    {0x601, 0x0820000A, TriangleSetupC, TriangleFillC, Texture1516FastPerspectiveDestSubSrcTransparency1516C,
     "Texture1516FastPerspectiveDestSubSrcTransparency1516C"}, // 72
    {0x601, 0x1220000A, TriangleSetupC, TriangleFillC,
     Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C,
     "Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C"}, // 73
    {0x601, 0x1420000A, TriangleSetupC, TriangleFillC,
     Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C,
     "Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C"}, // 74
    {0x601, 0x1820000A, TriangleSetupC, TriangleFillC,
     Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C,
     "Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C"}, // 75
    {0x601, 0x1030000A, TriangleSetupC, TriangleFillC,
     Texture1516FastPerspectiveVarTransparencyGouraudmono1516C,
     "Texture1516FastPerspectiveVarTransparencyGouraudmono1516C"}, // 76
    {0x601, 0x1070000A, TriangleSetupC, TriangleFillC,
     Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C,
     "Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C"}, // 77
    {0x601, 0x0000010E, TriangleSetupC, TriangleFillC, Zi32Texture1516Linear1516C,
     "Zi32Texture1516Linear1516C"}, // 78
    {0x601, 0x0040010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearOpacity1516C,
     "Zi32Texture1516LinearOpacity1516C"}, // 79
    {0x601, 0x0010010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearGouraudmono1516C,
     "Zi32Texture1516LinearGouraudmono1516C"}, // 80
    {0x601, 0x0050010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearOpacityGouraudmono1516C,
     "Zi32Texture1516LinearOpacityGouraudmono1516C"}, // 81
    {0x601, 0x0200010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearAddTransparency1516C,
     "Zi32Texture1516LinearAddTransparency1516C"}, // 82
    {0x601, 0x0400010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearSrcSubDestTransparency1516C,
     "Zi32Texture1516LinearSrcSubDestTransparency1516C"}, // 83
    {0x601, 0x0800010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearDestSubSrcTransparency1516C,
     "Zi32Texture1516LinearDestSubSrcTransparency1516C"}, // 84
    {0x601, 0x1200010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516LinearAddVarTransparencyGouraudmono1516C,
     "Zi32Texture1516LinearAddVarTransparencyGouraudmono1516C"}, // 85
    {0x601, 0x1400010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C,
     "Zi32Texture1516LinearSrcSubDestVarTransparencyGouraudmono1516C"}, // 86
    {0x601, 0x1800010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C,
     "Zi32Texture1516LinearDestSubSrcVarTransparencyGouraudmono1516C"}, // 87
    {0x601, 0x1010010E, TriangleSetupC, TriangleFillC, Zi32Texture1516LinearVarTransparencyGouraudmono1516C,
     "Zi32Texture1516LinearVarTransparencyGouraudmono1516C"}, // 88
    {0x601, 0x1050010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516LinearVarTransparencyOpacityGouraudmono1516C,
     "Zi32Texture1516LinearVarTransparencyOpacityGouraudmono1516C"}, // 89
    {0x601, 0x0020010E, TriangleSetupC, TriangleFillC, Zi32Texture1516FastPerspective1516C,
     "Zi32Texture1516FastPerspective1516C"}, // 90
    {0x601, 0x0060010E, TriangleSetupC, TriangleFillC, Zi32Texture1516FastPerspectiveOpacity1516C,
     "Zi32Texture1516FastPerspectiveOpacity1516C"}, // 91
    {0x601, 0x0030010E, TriangleSetupC, TriangleFillC, Zi32Texture1516FastPerspectiveGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveGouraudmono1516C"}, // 92
    {0x601, 0x0070010E, TriangleSetupC, TriangleFillC, Zi32Texture1516FastPerspectiveOpacityGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveOpacityGouraudmono1516C"}, // 93
    {0x601, 0x0220010E, TriangleSetupC, TriangleFillC, Zi32Texture1516FastPerspectiveAddTransparency1516C,
     "Zi32Texture1516FastPerspectiveAddTransparency1516C"}, // 94
    {0x601, 0x0420010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveSrcSubDestTransparency1516C,
     "Zi32Texture1516FastPerspectiveSrcSubDestTransparency1516C"}, // 95
    {0x601, 0x0820010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveDestSubSrcTransparency1516C,
     "Zi32Texture1516FastPerspectiveDestSubSrcTransparency1516C"}, // 96
    {0x601, 0x1220010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveAddVarTransparencyGouraudmono1516C"}, // 97
    {0x601, 0x1420010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveSrcSubDestVarTransparencyGouraudmono1516C"}, // 98
    {0x601, 0x1820010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C"}, // 99
    {0x601, 0x1030010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveVarTransparencyGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveVarTransparencyGouraudmono1516C"}, // 100
    {0x601, 0x1070010E, TriangleSetupC, TriangleFillC,
     Zi32Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C,
     "Zi32Texture1516FastPerspectiveVarTransparencyOpacityGouraudmono1516C"},                      // 101
    {0x1001, 0x00004008, TriangleSetupC, TriangleFillC, Texture32Linear32C, "Texture32Linear32C"}, // 102
    {0x1001, 0x00404008, TriangleSetupC, TriangleFillC, Texture32LinearOpacity32C,
     "Texture32LinearOpacity32C"}, // 103
    {0x1001, 0x00104008, TriangleSetupC, TriangleFillC, Texture32LinearGouraudmono32C,
     "Texture32LinearGouraudmono32C"}, // 104
    {0x1001, 0x00504008, TriangleSetupC, TriangleFillC, Texture32LinearOpacityGouraudmono32C,
     "Texture32LinearOpacityGouraudmono32C"}, // 105
    {0x1001, 0x0020400A, TriangleSetupC, TriangleFillC, Texture32FastPerspective32C,
     "Texture32FastPerspective32C"}, // 106
    {0x1001, 0x0060400A, TriangleSetupC, TriangleFillC, Texture32FastPerspectiveOpacity32C,
     "Texture32FastPerspectiveOpacity32C"}, // 107
    {0x1001, 0x0030400A, TriangleSetupC, TriangleFillC, Texture32FastPerspectiveGouraudmono32C,
     "Texture32FastPerspectiveGouraudmono32C"}, // 108
    {0x1001, 0x0070400A, TriangleSetupC, TriangleFillC, Texture32FastPerspectiveOpacityGouraudmono32C,
     "Texture32FastPerspectiveOpacityGouraudmono32C"}, // 109
    {0x1001, 0x0000410E, TriangleSetupC, TriangleFillC, Zi32Texture32Linear32C,
     "Zi32Texture32Linear32C"}, // 110
    {0x1001, 0x0040410E, TriangleSetupC, TriangleFillC, Zi32Texture32LinearOpacity32C,
     "Zi32Texture32LinearOpacity32C"}, // 111
    {0x1001, 0x0010410E, TriangleSetupC, TriangleFillC, Zi32Texture32LinearGouraudmono32C,
     "Zi32Texture32LinearGouraudmono32C"}, // 112
    {0x1001, 0x0050410E, TriangleSetupC, TriangleFillC, Zi32Texture32LinearOpacityGouraudmono32C,
     "Zi32Texture32LinearOpacityGouraudmono32C"}, // 113
    {0x1001, 0x0020410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspective32C,
     "Zi32Texture32FastPerspective32C"}, // 114
    {0x1001, 0x0060410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspectiveOpacity32C,
     "Zi32Texture32FastPerspectiveOpacity32C"}, // 115
    {0x1001, 0x0030410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspectiveGouraudmono32C,
     "Zi32Texture32FastPerspectiveGouraudmono32C"}, // 116
    {0x1001, 0x0070410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspectiveOpacityGouraudmono32C,
     "Zi32Texture32FastPerspectiveOpacityGouraudmono32C"},                                        // 117
    {0x801, 0x00004008, TriangleSetupC, TriangleFillC, Texture32Linear24C, "Texture32Linear24C"}, // 118
    {0x801, 0x00404008, TriangleSetupC, TriangleFillC, Texture32LinearOpacity24C,
     "Texture32LinearOpacity24C"}, // 119
    {0x801, 0x00104008, TriangleSetupC, TriangleFillC, Texture32LinearGouraudmono24C,
     "Texture32LinearGouraudmono24C"}, // 120
    {0x801, 0x00504008, TriangleSetupC, TriangleFillC, Texture32LinearOpacityGouraudmono24C,
     "Texture32LinearOpacityGouraudmono24C"}, // 121
    {0x801, 0x0020400A, TriangleSetupC, TriangleFillC, Texture32FastPerspective24C,
     "Texture32FastPerspective24C"}, // 122
    {0x801, 0x0060400A, TriangleSetupC, TriangleFillC, Texture32FastPerspectiveOpacity24C,
     "Texture32FastPerspectiveOpacity24C"}, // 123
    {0x801, 0x0030400A, TriangleSetupC, TriangleFillC, Texture32FastPerspectiveGouraudmono24C,
     "Texture32FastPerspectiveGouraudmono24C"}, // 124
    {0x801, 0x0070400A, TriangleSetupC, TriangleFillC, Texture32FastPerspectiveOpacityGouraudmono24C,
     "Texture32FastPerspectiveOpacityGouraudmono24C"}, // 125
    {0x801, 0x0000410E, TriangleSetupC, TriangleFillC, Zi32Texture32Linear24C,
     "Zi32Texture32Linear24C"}, // 126
    {0x801, 0x0040410E, TriangleSetupC, TriangleFillC, Zi32Texture32LinearOpacity24C,
     "Zi32Texture32LinearOpacity24C"}, // 127
    {0x801, 0x0010410E, TriangleSetupC, TriangleFillC, Zi32Texture32LinearGouraudmono24C,
     "Zi32Texture32LinearGouraudmono24C"}, // 128
    {0x801, 0x0050410E, TriangleSetupC, TriangleFillC, Zi32Texture32LinearOpacityGouraudmono24C,
     "Zi32Texture32LinearOpacityGouraudmono24C"}, // 129
    {0x801, 0x0020410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspective24C,
     "Zi32Texture32FastPerspective24C"}, // 130
    {0x801, 0x0060410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspectiveOpacity24C,
     "Zi32Texture32FastPerspectiveOpacity24C"}, // 131
    {0x801, 0x0030410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspectiveGouraudmono24C,
     "Zi32Texture32FastPerspectiveGouraudmono24C"}, // 132
    {0x801, 0x0070410E, TriangleSetupC, TriangleFillC, Zi32Texture32FastPerspectiveOpacityGouraudmono24C,
     "Zi32Texture32FastPerspectiveOpacityGouraudmono24C"},                              // 133
    {0x610, 0x00000806, K63D::SetupDepthOnlyK63D, K63D::ScanDepthOnlyK63D, K63D::Zi32b15AsmMMX3, "Zi32b15AsmMMX3"},     // 134
    {0x610, 0x00000106, K63D::SetupDepthOnlyK63D, K63D::ScanDepthOnlyK63D, K63D::Zi32b32AsmMMX3, "Zi32b32AsmMMX3"},     // 135
    {0x2010, 0x00010117, K63D::SetupShadowK63D, K63D::ScanShadowK63D, K63D::ShadowFlatK63D, "ShadowFlatK63D"}, // 136
    {0x610, 0x0010810E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture8LinearGouraudmono1516K63D, "Zi32Texture8LinearGouraudmono1516K63D"}, // 137
    {0x610, 0x4030810E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture8FastPerspectiveGouraudmono1516K63D, "Zi32Texture8FastPerspectiveGouraudmono1516K63D"}, // 138
    {0x610, 0x0050810E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture8LinearOpacityGouraudmono1516K63D, "Zi32Texture8LinearOpacityGouraudmono1516K63D"}, // 139
    {0x610, 0x4070810E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D, "Zi32Texture8FastPerspectiveOpacityGouraudmono1516K63D"}, // 140
    {0x610, 0x0200810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearAddTransparency1516K63D, "Zi32Texture8LinearAddTransparency1516K63D"}, // 141
    {0x610, 0x4220810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveAddTransparency1516K63D, "Zi32Texture8FastPerspectiveAddTransparency1516K63D"}, // 142
    {0x610, 0x1010810E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture8LinearVarTransparencyGouraudmono1516K63D, "Zi32Texture8LinearVarTransparencyGouraudmono1516K63D"}, // 143
    {0x610, 0x5030810E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D, "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516K63D"}, // 144
    {0x610, 0x1050810E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D, "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516K63D"}, // 145
    {0x610, 0x5070810E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6, "Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156K6"}, // 146
    {0x610, 0x0000810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8Linear1516K63D, "Zi32Texture8Linear1516K63D"}, // 147
    {0x610, 0x4020810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspective1516K63D, "Zi32Texture8FastPerspective1516K63D"}, // 148
    {0x610, 0x0040810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearOpacity1516K63D, "Zi32Texture8LinearOpacity1516K63D"}, // 149
    {0x610, 0x4060810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveOpacity1516K63D, "Zi32Texture8FastPerspectiveOpacity1516K63D"}, // 150
    {0x610, 0x0210810E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture8LinearAddTransparencyGouraudmono1516K63D, "Zi32Texture8LinearAddTransparencyGouraudmono1516K63D"}, // 151
    {0x610, 0x4230810E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D, "Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516K63D"}, // 152
    {0x610, 0x0400810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearSrcSubDestTransparency1516K63D, "Zi32Texture8LinearSrcSubDestTransparency1516K63D"}, // 153
    {0x610, 0x4420810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D, "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516K63D"}, // 154
    {0x610, 0x0800810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearDestSubSrcTransparency1516K63D, "Zi32Texture8LinearDestSubSrcTransparency1516K63D"}, // 155
    {0x610, 0x4820810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D, "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516K63D"}, // 156
    {0x610, 0x1200810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearAddVarTransparency1516K63D, "Zi32Texture8LinearAddVarTransparency1516K63D"}, // 157
    {0x610, 0x5220810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveAddVarTransparency1516K63D, "Zi32Texture8FastPerspectiveAddVarTransparency1516K63D"}, // 158
    {0x610, 0x1400810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearSrcSubDestVarTransparency1516K63D, "Zi32Texture8LinearSrcSubDestVarTransparency1516K63D"}, // 159
    {0x610, 0x5420810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II, "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II"}, // 160
    {0x610, 0x1800810E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture8LinearDestSubSrcVarTransparency1516K63D, "Zi32Texture8LinearDestSubSrcVarTransparency1516K63D"}, // 161
    {0x610, 0x5820810E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II, "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II"}, // 162
    {0x610, 0x12008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearAddVarTransparency1516K63D, "Texture8LinearAddVarTransparency1516K63D"}, // 163
    {0x610, 0x5220800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveAddVarTransparency1516K63D, "Texture8FastPerspectiveAddVarTransparency1516K63D"}, // 164
    {0x610, 0x14008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearSrcSubDestVarTransparency1516K63D, "Texture8LinearSrcSubDestVarTransparency1516K63D"}, // 165
    {0x610, 0x5420800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D, "Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D"}, // 166
    {0x610, 0x18008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearDestSubSrcVarTransparency1516K63D, "Texture8LinearDestSubSrcVarTransparency1516K63D"}, // 167
    {0x610, 0x5820800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D, "Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D"}, // 168
    {0x610, 0x00108008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture8LinearGouraudmono1516K63D, "Texture8LinearGouraudmono1516K63D"}, // 169
    {0x610, 0x4030800A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture8FastPerspectiveGouraudmono1516K63D, "Texture8FastPerspectiveGouraudmono1516K63D"}, // 170
    {0x610, 0x00508008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture8LinearGouraudmonoOpacity1516K63D, "Texture8LinearGouraudmonoOpacity1516K63D"}, // 171
    {0x610, 0x4070800A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture8FastPerspectiveOpacityGouraudmono1516K63D, "Texture8FastPerspectiveOpacityGouraudmono1516K63D"}, // 172
    {0x610, 0x02008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearAddTransparency1516K63D, "Texture8LinearAddTransparency1516K63D"}, // 173
    {0x610, 0x4220800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveAddTransparency1516K63D, "Texture8FastPerspectiveAddTransparency1516K63D"}, // 174
    {0x610, 0x10108008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture8LinearVarTransparencyGouraudmono1516K63D, "Texture8LinearVarTransparencyGouraudmono1516K63D"}, // 175
    {0x610, 0x5030800A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D, "Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D"}, // 176
    {0x610, 0x10508008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture8LinearVarTransparencyOpacityGouraudmono1516K63D, "Texture8LinearVarTransparencyOpacityGouraudmono1516K63D"}, // 177
    {0x610, 0x5070800A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D, "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D"}, // 178
    {0x610, 0x00008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8Linear1516K63D, "Texture8Linear1516K63D"}, // 179
    {0x610, 0x4020800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspective1516K63D, "Texture8FastPerspective1516K63D"}, // 180
    {0x610, 0x00408008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearOpacity1516K63D, "Texture8LinearOpacity1516K63D"}, // 181
    {0x610, 0x4060800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveOpacity1516K63D, "Texture8FastPerspectiveOpacity1516K63D"}, // 182
    {0x610, 0x02108008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture8LinearAddTransparencyGouraudmono1516K63D, "Texture8LinearAddTransparencyGouraudmono1516K63D"}, // 183
    {0x610, 0x4230800A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D, "Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D"}, // 184
    {0x610, 0x04008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearSrcSubDestTransparency1516K63D, "Texture8LinearSrcSubDestTransparency1516K63D"}, // 185
    {0x610, 0x4420800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveSrcSubDestTransparency1516K63D, "Texture8FastPerspectiveSrcSubDestTransparency1516K63D"}, // 186
    {0x610, 0x08008008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture8LinearDestSubSrcTransparency1516K63D, "Texture8LinearDestSubSrcTransparency1516K63D"}, // 187
    {0x610, 0x4820800A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture8FastPerspectiveDestSubSrcTransparency1516K63D, "Texture8FastPerspectiveDestSubSrcTransparency1516K63D"}, // 188
    {0x610, 0x0010010E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture16LinearGouraudmono1516K63D, "Zi32Texture16LinearGouraudmono1516K63D"}, // 189
    {0x610, 0x4030010E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture16FastPerspectiveGouraudmono1516K63D, "Zi32Texture16FastPerspectiveGouraudmono1516K63D"}, // 190
    {0x610, 0x0050010E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture16LinearOpacityGouraudmono1516K63D, "Zi32Texture16LinearOpacityGouraudmono1516K63D"}, // 191
    {0x610, 0x4070010E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D, "Zi32Texture16FastPerspectiveOpacityGouraudmono1516K63D"}, // 192
    {0x610, 0x0200010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearAddTransparency1516K63D, "Zi32Texture16LinearAddTransparency1516K63D"}, // 193
    {0x610, 0x4220010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveAddTransparency1516K63D, "Zi32Texture16FastPerspectiveAddTransparency1516K63D"}, // 194
    {0x610, 0x1010010E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture16LinearVarTransparencyGouraudmono1516K63D, "Zi32Texture16LinearVarTransparencyGouraudmono1516K63D"}, // 195
    {0x610, 0x5030010E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D, "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516K63D"}, // 196
    {0x610, 0x1050010E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II, "Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II"}, // 197
    {0x610, 0x5070010E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6, "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156K6"}, // 198
    {0x610, 0x0000010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16Linear1516K63D, "Zi32Texture16Linear1516K63D"}, // 199
    {0x610, 0x4020010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspective1516K63D, "Zi32Texture16FastPerspective1516K63D"}, // 200
    {0x610, 0x0040010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearOpacity1516K63D, "Zi32Texture16LinearOpacity1516K63D"}, // 201
    {0x610, 0x4060010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveOpacity1516K63D, "Zi32Texture16FastPerspectiveOpacity1516K63D"}, // 202
    {0x610, 0x0210010E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture16LinearAddTransparencyGouraudmono1516K63D, "Zi32Texture16LinearAddTransparencyGouraudmono1516K63D"}, // 203
    {0x610, 0x4230010E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II, "Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II"}, // 204
    {0x610, 0x0400010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearSrcSubDestTransparency1516K63D, "Zi32Texture16LinearSrcSubDestTransparency1516K63D"}, // 205
    {0x610, 0x4420010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D, "Zi32Texture16FastPerspectiveSrcSubDestTransparency1516K63D"}, // 206
    {0x610, 0x0800010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearDestSubSrcTransparency1516K63D, "Zi32Texture16LinearDestSubSrcTransparency1516K63D"}, // 207
    {0x610, 0x4820010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D, "Zi32Texture16FastPerspectiveDestSubSrcTransparency1516K63D"}, // 208
    {0x610, 0x1200010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearAddVarTransparency1516K63D, "Zi32Texture16LinearAddVarTransparency1516K63D"}, // 209
    {0x610, 0x5220010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveAddVarTransparency1516K63D, "Zi32Texture16FastPerspectiveAddVarTransparency1516K63D"}, // 210
    {0x610, 0x1400010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearSrcSubDestVarTransparency1516K63D, "Zi32Texture16LinearSrcSubDestVarTransparency1516K63D"}, // 211
    {0x610, 0x5420010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6, "Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516K6"}, // 212
    {0x610, 0x1800010E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture16LinearDestSubSrcVarTransparency1516K63D, "Zi32Texture16LinearDestSubSrcVarTransparency1516K63D"}, // 213
    {0x610, 0x5820010E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6, "Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516K6"}, // 214
    {0x610, 0x12000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearAddVarTransparency1516K63D, "Texture16LinearAddVarTransparency1516K63D"}, // 215
    {0x610, 0x5220000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveAddVarTransparency1516K63D, "Texture16FastPerspectiveAddVarTransparency1516K63D"}, // 216
    {0x610, 0x14000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearSrcSubDestVarTransparency1516K63D, "Texture16LinearSrcSubDestVarTransparency1516K63D"}, // 217
    {0x610, 0x5420000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D, "Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D"}, // 218
    {0x610, 0x18000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearDestSubSrcVarTransparency1516K63D, "Texture16LinearDestSubSrcVarTransparency1516K63D"}, // 219
    {0x610, 0x5820000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D, "Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D"}, // 220
    {0x610, 0x00100008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture16LinearGouraudmono1516K63D, "Texture16LinearGouraudmono1516K63D"}, // 221
    {0x610, 0x4030000A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture16FastPerspectiveGouraudmono1516K63D, "Texture16FastPerspectiveGouraudmono1516K63D"}, // 222
    {0x610, 0x00500008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture16LinearGouraudmonoOpacity1516K63D, "Texture16LinearGouraudmonoOpacity1516K63D"}, // 223
    {0x610, 0x4070000A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture16FastPerspectiveOpacityGouraudmono1516K63D, "Texture16FastPerspectiveOpacityGouraudmono1516K63D"}, // 224
    {0x610, 0x02000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearAddTransparency1516K63D, "Texture16LinearAddTransparency1516K63D"}, // 225
    {0x610, 0x4220000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveAddTransparency1516K63D, "Texture16FastPerspectiveAddTransparency1516K63D"}, // 226
    {0x610, 0x10100008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture16LinearVarTransparencyGouraudmono1516K63D, "Texture16LinearVarTransparencyGouraudmono1516K63D"}, // 227
    {0x610, 0x5030000A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D, "Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D"}, // 228
    {0x610, 0x10500008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture16LinearVarTransparencyOpacityGouraudmono1516K63D, "Texture16LinearVarTransparencyOpacityGouraudmono1516K63D"}, // 229
    {0x610, 0x5070000A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D, "Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D"}, // 230
    {0x610, 0x00000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16Linear1516K63D, "Texture16Linear1516K63D"}, // 231
    {0x610, 0x4020000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspective1516K63D, "Texture16FastPerspective1516K63D"}, // 232
    {0x610, 0x00400008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearOpacity1516K63D, "Texture16LinearOpacity1516K63D"}, // 233
    {0x610, 0x4060000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveOpacity1516K63D, "Texture16FastPerspectiveOpacity1516K63D"}, // 234
    {0x610, 0x02100008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture16LinearAddTransparencyGouraudmono1516K63D, "Texture16LinearAddTransparencyGouraudmono1516K63D"}, // 235
    {0x610, 0x4230000A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D, "Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D"}, // 236
    {0x610, 0x04000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearSrcSubDestTransparency1516K63D, "Texture16LinearSrcSubDestTransparency1516K63D"}, // 237
    {0x610, 0x4420000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveSrcSubDestTransparency1516K63D, "Texture16FastPerspectiveSrcSubDestTransparency1516K63D"}, // 238
    {0x610, 0x08000008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture16LinearDestSubSrcTransparency1516K63D, "Texture16LinearDestSubSrcTransparency1516K63D"}, // 239
    {0x610, 0x4820000A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture16FastPerspectiveDestSubSrcTransparency1516K63D, "Texture16FastPerspectiveDestSubSrcTransparency1516K63D"}, // 240
    {0x1010, 0x00004008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture32Linear32AsmK63D, "Texture32Linear32AsmK63D"}, // 241
    {0x1010, 0x00404008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture32LinearOpacity32AsmK63D, "Texture32LinearOpacity32AsmK63D"}, // 242
    {0x1010, 0x00104008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture32LinearGouraudmono32AsmK63D, "Texture32LinearGouraudmono32AsmK63D"}, // 243
    {0x1010, 0x00504008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture32LinearOpacityGouraudmono32AsmK63D, "Texture32LinearOpacityGouraudmono32AsmK63D"}, // 244
    {0x1010, 0x0020400A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture32FastPerspective32AsmK63D, "Texture32FastPerspective32AsmK63D"}, // 245
    {0x1010, 0x0060400A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture32FastPerspectiveOpacity32AsmK63D, "Texture32FastPerspectiveOpacity32AsmK63D"}, // 246
    {0x1010, 0x0030400A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture32FastPerspectiveGouraudmono32AsmK63D, "Texture32FastPerspectiveGouraudmono32AsmK63D"}, // 247
    {0x1010, 0x0070400A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture32FastPerspectiveOpacityGouraudmono32AsmK63D, "Texture32FastPerspectiveOpacityGouraudmono32AsmK63D"}, // 248
    {0x1010, 0x0000410E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture32Linear32AsmK63D, "Zi32Texture32Linear32AsmK63D"}, // 249
    {0x1010, 0x0040410E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture32LinearOpacity32AsmK63D, "Zi32Texture32LinearOpacity32AsmK63D"}, // 250
    {0x1010, 0x0010410E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture32LinearGouraudmono32AsmK63D, "Zi32Texture32LinearGouraudmono32AsmK63D"}, // 251
    {0x1010, 0x0050410E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture32LinearOpacityGouraudmono32AsmK63D, "Zi32Texture32LinearOpacityGouraudmono32AsmK63D"}, // 252
    {0x1010, 0x0020410E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture32FastPerspective32AsmK63D, "Zi32Texture32FastPerspective32AsmK63D"}, // 253
    {0x1010, 0x0060410E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture32FastPerspectiveOpacity32AsmK63D, "Zi32Texture32FastPerspectiveOpacity32AsmK63D"}, // 254
    {0x1010, 0x0030410E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture32FastPerspectiveGouraudmono32AsmK63D, "Zi32Texture32FastPerspectiveGouraudmono32AsmK63D"}, // 255
    {0x1010, 0x0070410E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmK63D, "Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmK63D"},                                        // 256
    {0x810, 0x00004008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture32Linear24AsmK63D, "Texture32Linear24AsmK63D"}, // 257
    {0x810, 0x00404008, K63D::SetupLinearK63D, K63D::ScanLinearK63D, K63D::Texture32LinearOpacity24AsmK63D, "Texture32LinearOpacity24AsmK63D"}, // 258
    {0x810, 0x00104008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture32LinearGouraudmono24AsmK63D, "Texture32LinearGouraudmono24AsmK63D"}, // 259
    {0x810, 0x00504008, K63D::SetupGouraudK63D, K63D::ScanGouraudK63D, K63D::Texture32LinearOpacityGouraudmono24AsmK63D, "Texture32LinearOpacityGouraudmono24AsmK63D"}, // 260
    {0x810, 0x0020400A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture32FastPerspective24AsmK63D, "Texture32FastPerspective24AsmK63D"}, // 261
    {0x810, 0x0060400A, K63D::SetupPerspectiveK63D, K63D::ScanPerspectiveK63D, K63D::Texture32FastPerspectiveOpacity24AsmK63D, "Texture32FastPerspectiveOpacity24AsmK63D"}, // 262
    {0x810, 0x0030400A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture32FastPerspectiveGouraudmono24AsmK63D, "Texture32FastPerspectiveGouraudmono24AsmK63D"}, // 263
    {0x810, 0x0070400A, K63D::SetupPerspectiveGouraudK63D, K63D::ScanPerspectiveGouraudK63D, K63D::Texture32FastPerspectiveOpacityGouraudmono24AsmK63D, "Texture32FastPerspectiveOpacityGouraudmono24AsmK63D"}, // 264
    {0x810, 0x0000410E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture32Linear24AsmK63D, "Zi32Texture32Linear24AsmK63D"}, // 265
    {0x810, 0x0040410E, K63D::SetupLinearDepthK63D, K63D::ScanLinearDepthK63D, K63D::Zi32Texture32LinearOpacity24AsmK63D, "Zi32Texture32LinearOpacity24AsmK63D"}, // 266
    {0x810, 0x0010410E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture32LinearGouraudmono24AsmK63D, "Zi32Texture32LinearGouraudmono24AsmK63D"}, // 267
    {0x810, 0x0050410E, K63D::SetupGouraudDepthK63D, K63D::ScanGouraudDepthK63D, K63D::Zi32Texture32LinearOpacityGouraudmono24AsmK63D, "Zi32Texture32LinearOpacityGouraudmono24AsmK63D"}, // 268
    {0x810, 0x0020410E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture32FastPerspective24AsmK63D, "Zi32Texture32FastPerspective24AsmK63D"}, // 269
    {0x810, 0x0060410E, K63D::SetupPerspectiveDepthK63D, K63D::ScanPerspectiveDepthK63D, K63D::Zi32Texture32FastPerspectiveOpacity24AsmK63D, "Zi32Texture32FastPerspectiveOpacity24AsmK63D"}, // 270
    {0x810, 0x0030410E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture32FastPerspectiveGouraudmono24AsmK63D, "Zi32Texture32FastPerspectiveGouraudmono24AsmK63D"}, // 271
    {0x810, 0x0070410E, K63D::SetupPerspectiveGouraudDepthK63D, K63D::ScanPerspectiveGouraudDepthK63D, K63D::Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmK63D, "Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmK63D"},                                   // 272
    {0x2020, 0x00010117, SetupShadowFlatII, RowWalkerShadowFlatII, ShadowFlatPIII, "ShadowFlatP!!!"},            // 273
    {0x628, 0x00000806, SetupZi32bII, RowWalkerZi32bII, Zi32b15AsmMMX3, "Zi32b15AsmMMX3"},                // 274
    {0x628, 0x00000106, SetupZi32bII, RowWalkerZi32bII, Zi32b32AsmMMX3, "Zi32b32AsmMMX3"},                // 275
    {0x2008, 0x00010117, SetupShadowFlatII, RowWalkerShadowFlatII, ShadowFlatPII, "ShadowFlatPII"},             // 276
    {0x628, 0x0010810E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture8LinearGouraudmono1516MX, "Zi32Texture8LinearGouraudmono1516II"}, // 277
    {0x628, 0x4030810E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture8FastPerspectiveGouraudmono1516MX, "Zi32Texture8FastPerspectiveGouraudmono1516II"}, // 278
    {0x628, 0x0050810E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture8LinearOpacityGouraudmono1516MX, "Zi32Texture8LinearOpacityGouraudmono1516II"}, // 279
    {0x628, 0x4070810E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX, "Zi32Texture8FastPerspectiveOpacityGouraudmono1516II"}, // 280
    {0x628, 0x0200810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearAddTransparency1516MX, "Zi32Texture8LinearAddTransparency1516II"}, // 281
    {0x628, 0x4220810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveAddTransparency1516MX, "Zi32Texture8FastPerspectiveAddTransparency1516II"}, // 282
    {0x628, 0x1010810E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture8LinearVarTransparencyGouraudmono1516MX, "Zi32Texture8LinearVarTransparencyGouraudmono1516II"}, // 283
    {0x628, 0x5030810E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX, "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516II"}, // 284
    {0x628, 0x1050810E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX, "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516II"}, // 285
    {0x628, 0x5070810E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX, "Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156II"}, // 286
    {0x628, 0x0000810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8Linear1516MX, "Zi32Texture8Linear1516II"}, // 287
    {0x628, 0x4020810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspective1516MX, "Zi32Texture8FastPerspective1516II"}, // 288
    {0x628, 0x0040810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearOpacity1516MX, "Zi32Texture8LinearOpacity1516II"}, // 289
    {0x628, 0x4060810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveOpacity1516MX, "Zi32Texture8FastPerspectiveOpacity1516II"}, // 290
    {0x628, 0x0210810E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture8LinearAddTransparencyGouraudmono1516MX, "Zi32Texture8LinearAddTransparencyGouraudmono1516II"}, // 291
    {0x628, 0x4230810E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX, "Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516II"}, // 292
    {0x628, 0x0400810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearSrcSubDestTransparency1516MX, "Zi32Texture8LinearSrcSubDestTransparency1516II"}, // 293
    {0x628, 0x4420810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX, "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516II"}, // 294
    {0x628, 0x0800810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearDestSubSrcTransparency1516MX, "Zi32Texture8LinearDestSubSrcTransparency1516II"}, // 295
    {0x628, 0x4820810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX, "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516II"}, // 296
    {0x628, 0x1200810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearAddVarTransparency1516MX, "Zi32Texture8LinearAddVarTransparency1516II"}, // 297
    {0x628, 0x5220810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveAddVarTransparency1516MX, "Zi32Texture8FastPerspectiveAddVarTransparency1516II"}, // 298
    {0x628, 0x1400810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearSrcSubDestVarTransparency1516MX, "Zi32Texture8LinearSrcSubDestVarTransparency1516II"}, // 299
    {0x628, 0x5420810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX, "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516II"}, // 300
    {0x628, 0x1800810E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture8LinearDestSubSrcVarTransparency1516MX, "Zi32Texture8LinearDestSubSrcVarTransparency1516II"}, // 301
    {0x628, 0x5820810E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX, "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516II"}, // 302
    {0x628, 0x12008008, SetupLinearII, RowWalkerLinearII, Texture8LinearAddVarTransparency1516MX, "Texture8LinearAddVarTransparency1516II"}, // 303
    {0x628, 0x5220800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveAddVarTransparency1516MX, "Texture8FastPerspectiveAddVarTransparency1516II"}, // 304
    {0x628, 0x14008008, SetupLinearII, RowWalkerLinearII, Texture8LinearSrcSubDestVarTransparency1516MX, "Texture8LinearSrcSubDestVarTransparency1516II"}, // 305
    {0x628, 0x5420800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveSrcSubDestVarTransparency1516MX, "Texture8FastPerspectiveSrcSubDestVarTransparency1516II"}, // 306
    {0x628, 0x18008008, SetupLinearII, RowWalkerLinearII, Texture8LinearDestSubSrcVarTransparency1516MX, "Texture8LinearDestSubSrcVarTransparency1516II"}, // 307
    {0x628, 0x5820800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveDestSubSrcVarTransparency1516MX, "Texture8FastPerspectiveDestSubSrcVarTransparency1516II"}, // 308
    {0x628, 0x00108008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture8LinearGouraudmono1516MX, "Texture8LinearGouraudmono1516II"}, // 309
    {0x628, 0x4030800A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture8FastPerspectiveGouraudmono1516MX, "Texture8FastPerspectiveGouraudmono1516II"}, // 310
    {0x628, 0x00508008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture8LinearGouraudmonoOpacity1516MX, "Texture8LinearGouraudmonoOpacity1516II"}, // 311
    {0x628, 0x4070800A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture8FastPerspectiveOpacityGouraudmono1516MX, "Texture8FastPerspectiveOpacityGouraudmono1516II"}, // 312
    {0x628, 0x02008008, SetupLinearII, RowWalkerLinearII, Texture8LinearAddTransparency1516MX, "Texture8LinearAddTransparency1516II"}, // 313
    {0x628, 0x4220800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveAddTransparency1516MX, "Texture8FastPerspectiveAddTransparency1516II"}, // 314
    {0x628, 0x10108008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture8LinearVarTransparencyGouraudmono1516MX, "Texture8LinearVarTransparencyGouraudmono1516II"}, // 315
    {0x628, 0x5030800A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture8FastPerspectiveVarTransparencyGouraudmono1516MX, "Texture8FastPerspectiveVarTransparencyGouraudmono1516II"}, // 316
    {0x628, 0x10508008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture8LinearVarTransparencyOpacityGouraudmono1516MX, "Texture8LinearVarTransparencyOpacityGouraudmono1516II"}, // 317
    {0x628, 0x5070800A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX, "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5II"},                                    // 318
    {0x628, 0x00008008, SetupLinearII, RowWalkerLinearII, Texture8Linear1516MX, "Texture8Linear1516II"}, // 319
    {0x628, 0x4020800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspective1516MX, "Texture8FastPerspective1516II"}, // 320
    {0x628, 0x00408008, SetupLinearII, RowWalkerLinearII, Texture8LinearOpacity1516MX, "Texture8LinearOpacity1516II"}, // 321
    {0x628, 0x4060800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveOpacity1516MX, "Texture8FastPerspectiveOpacity1516II"}, // 322
    {0x628, 0x02108008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture8LinearAddTransparencyGouraudmono1516MX, "Texture8LinearAddTransparencyGouraudmono1516II"}, // 323
    {0x628, 0x4230800A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture8FastPerspectiveAddTransparencyGouraudmono1516MX, "Texture8FastPerspectiveAddTransparencyGouraudmono1516II"}, // 324
    {0x628, 0x04008008, SetupLinearII, RowWalkerLinearII, Texture8LinearSrcSubDestTransparency1516MX, "Texture8LinearSrcSubDestTransparency1516II"}, // 325
    {0x628, 0x4420800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveSrcSubDestTransparency1516MX, "Texture8FastPerspectiveSrcSubDestTransparency1516II"}, // 326
    {0x628, 0x08008008, SetupLinearII, RowWalkerLinearII, Texture8LinearDestSubSrcTransparency1516MX, "Texture8LinearDestSubSrcTransparency1516II"}, // 327
    {0x628, 0x4820800A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture8FastPerspectiveDestSubSrcTransparency1516MX, "Texture8FastPerspectiveDestSubSrcTransparency1516II"}, // 328
    {0x628, 0x0010010E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture16LinearGouraudmono1516MX, "Zi32Texture16LinearGouraudmono1516II"}, // 329
    {0x628, 0x4030010E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture16FastPerspectiveGouraudmono1516MX, "Zi32Texture16FastPerspectiveGouraudmono1516II"}, // 330
    {0x628, 0x0050010E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture16LinearOpacityGouraudmono1516MX, "Zi32Texture16LinearOpacityGouraudmono1516II"}, // 331
    {0x628, 0x4070010E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX, "Zi32Texture16FastPerspectiveOpacityGouraudmono1516II"}, // 332
    {0x628, 0x0200010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearAddTransparency1516MX, "Zi32Texture16LinearAddTransparency1516II"}, // 333
    {0x628, 0x4220010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveAddTransparency1516MX, "Zi32Texture16FastPerspectiveAddTransparency1516II"}, // 334
    {0x628, 0x1010010E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture16LinearVarTransparencyGouraudmono1516MX, "Zi32Texture16LinearVarTransparencyGouraudmono1516II"}, // 335
    {0x628, 0x5030010E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX, "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516II"}, // 336
    {0x628, 0x1050010E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX, "Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516II"}, // 337
    {0x628, 0x5070010E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX, "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156II"}, // 338
    {0x628, 0x0000010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16Linear1516MX, "Zi32Texture16Linear1516II"}, // 339
    {0x628, 0x4020010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspective1516MX, "Zi32Texture16FastPerspective1516II"}, // 340
    {0x628, 0x0040010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearOpacity1516MX, "Zi32Texture16LinearOpacity1516II"}, // 341
    {0x628, 0x4060010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveOpacity1516MX, "Zi32Texture16FastPerspectiveOpacity1516II"}, // 342
    {0x628, 0x0210010E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture16LinearAddTransparencyGouraudmono1516MX, "Zi32Texture16LinearAddTransparencyGouraudmono1516II"}, // 343
    {0x628, 0x4230010E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX, "Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516II"}, // 344
    {0x628, 0x0400010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearSrcSubDestTransparency1516MX, "Zi32Texture16LinearSrcSubDestTransparency1516II"}, // 345
    {0x628, 0x4420010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX, "Zi32Texture16FastPerspectiveSrcSubDestTransparency1516II"}, // 346
    {0x628, 0x0800010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearDestSubSrcTransparency1516MX, "Zi32Texture16LinearDestSubSrcTransparency1516II"}, // 347
    {0x628, 0x4820010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX, "Zi32Texture16FastPerspectiveDestSubSrcTransparency1516II"}, // 348
    {0x628, 0x1200010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearAddVarTransparency1516MX, "Zi32Texture16LinearAddVarTransparency1516II"}, // 349
    {0x628, 0x5220010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveAddVarTransparency1516MX, "Zi32Texture16FastPerspectiveAddVarTransparency1516II"}, // 350
    {0x628, 0x1400010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearSrcSubDestVarTransparency1516MX, "Zi32Texture16LinearSrcSubDestVarTransparency1516II"}, // 351
    {0x628, 0x5420010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX, "Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516II"}, // 352
    {0x628, 0x1800010E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture16LinearDestSubSrcVarTransparency1516MX, "Zi32Texture16LinearDestSubSrcVarTransparency1516II"}, // 353
    {0x628, 0x5820010E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX, "Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516II"}, // 354
    {0x628, 0x12000008, SetupLinearII, RowWalkerLinearII, Texture16LinearAddVarTransparency1516MX, "Texture16LinearAddVarTransparency1516II"}, // 355
    {0x628, 0x5220000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveAddVarTransparency1516MX, "Texture16FastPerspectiveAddVarTransparency1516II"}, // 356
    {0x628, 0x14000008, SetupLinearII, RowWalkerLinearII, Texture16LinearSrcSubDestVarTransparency1516MX, "Texture16LinearSrcSubDestVarTransparency1516II"}, // 357
    {0x628, 0x5420000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveSrcSubDestVarTransparency1516MX, "Texture16FastPerspectiveSrcSubDestVarTransparency1516II"}, // 358
    {0x628, 0x18000008, SetupLinearII, RowWalkerLinearII, Texture16LinearDestSubSrcVarTransparency1516MX, "Texture16LinearDestSubSrcVarTransparency1516II"}, // 359
    {0x628, 0x5820000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveDestSubSrcVarTransparency1516MX, "Texture16FastPerspectiveDestSubSrcVarTransparency1516II"}, // 360
    {0x628, 0x00100008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture16LinearGouraudmono1516MX, "Texture16LinearGouraudmono1516II"}, // 361
    {0x628, 0x4030000A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture16FastPerspectiveGouraudmono1516MX, "Texture16FastPerspectiveGouraudmono1516II"}, // 362
    {0x628, 0x00500008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture16LinearGouraudmonoOpacity1516MX, "Texture16LinearGouraudmonoOpacity1516II"}, // 363
    {0x628, 0x4070000A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture16FastPerspectiveOpacityGouraudmono1516MX, "Texture16FastPerspectiveOpacityGouraudmono1516II"}, // 364
    {0x628, 0x02000008, SetupLinearII, RowWalkerLinearII, Texture16LinearAddTransparency1516MX, "Texture16LinearAddTransparency1516II"}, // 365
    {0x628, 0x4220000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveAddTransparency1516MX, "Texture16FastPerspectiveAddTransparency1516II"}, // 366
    {0x628, 0x10100008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture16LinearVarTransparencyGouraudmono1516MX, "Texture16LinearVarTransparencyGouraudmono1516II"}, // 367
    {0x628, 0x5030000A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture16FastPerspectiveVarTransparencyGouraudmono1516MX, "Texture16FastPerspectiveVarTransparencyGouraudmono1516II"}, // 368
    {0x628, 0x10500008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture16LinearVarTransparencyOpacityGouraudmono1516MX, "Texture16LinearVarTransparencyOpacityGouraudmono1516II"}, // 369
    {0x628, 0x5070000A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX, "Texture16FastPerspectiveVarTransparencyOpacityGourdmon5II"}, // 370
    {0x628, 0x00000008, SetupLinearII, RowWalkerLinearII, Texture16Linear1516MX, "Texture16Linear1516II"}, // 371
    {0x628, 0x4020000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspective1516MX, "Texture16FastPerspective1516II"}, // 372
    {0x628, 0x00400008, SetupLinearII, RowWalkerLinearII, Texture16LinearOpacity1516MX, "Texture16LinearOpacity1516II"}, // 373
    {0x628, 0x4060000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveOpacity1516MX, "Texture16FastPerspectiveOpacity1516II"}, // 374
    {0x628, 0x02100008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture16LinearAddTransparencyGouraudmono1516MX, "Texture16LinearAddTransparencyGouraudmono1516II"}, // 375
    {0x628, 0x4230000A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture16FastPerspectiveAddTransparencyGouraudmono1516MX, "Texture16FastPerspectiveAddTransparencyGouraudmono1516II"}, // 376
    {0x628, 0x04000008, SetupLinearII, RowWalkerLinearII, Texture16LinearSrcSubDestTransparency1516MX, "Texture16LinearSrcSubDestTransparency1516II"}, // 377
    {0x628, 0x4420000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveSrcSubDestTransparency1516MX, "Texture16FastPerspectiveSrcSubDestTransparency1516II"}, // 378
    {0x628, 0x08000008, SetupLinearII, RowWalkerLinearII, Texture16LinearDestSubSrcTransparency1516MX, "Texture16LinearDestSubSrcTransparency1516II"}, // 379
    {0x628, 0x4820000A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture16FastPerspectiveDestSubSrcTransparency1516MX, "Texture16FastPerspectiveDestSubSrcTransparency1516II"},                                           // 380
    {0x1028, 0x00004008, SetupLinearII, RowWalkerLinearII, Texture32Linear32AsmPII, "Texture32Linear32AsmPII"}, // 381
    {0x1028, 0x00404008, SetupLinearII, RowWalkerLinearII, Texture32LinearOpacity32AsmPII, "Texture32LinearOpacity32AsmPII"}, // 382
    {0x1028, 0x00104008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture32LinearGouraudmono32AsmPII, "Texture32LinearGouraudmono32AsmPII"}, // 383
    {0x1028, 0x00504008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture32LinearOpacityGouraudmono32AsmPII, "Texture32LinearOpacityGouraudmono32AsmPII"}, // 384
    {0x1028, 0x0020400A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture32FastPerspective32AsmPII, "Texture32FastPerspective32AsmPII"}, // 385
    {0x1028, 0x0060400A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture32FastPerspectiveOpacity32AsmPII, "Texture32FastPerspectiveOpacity32AsmPII"}, // 386
    {0x1028, 0x0030400A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture32FastPerspectiveGouraudmono32AsmPII, "Texture32FastPerspectiveGouraudmono32AsmPII"}, // 387
    {0x1028, 0x0070400A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture32FastPerspectiveOpacityGouraudmono32AsmPII, "Texture32FastPerspectiveOpacityGouraudmono32AsmPII"}, // 388
    {0x1028, 0x0000410E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture32Linear32AsmPII, "Zi32Texture32Linear32AsmPII"}, // 389
    {0x1028, 0x0040410E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture32LinearOpacity32AsmPII, "Zi32Texture32LinearOpacity32AsmPII"}, // 390
    {0x1028, 0x0010410E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture32LinearGouraudmono32AsmPII, "Zi32Texture32LinearGouraudmono32AsmPII"}, // 391
    {0x1028, 0x0050410E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture32LinearOpacityGouraudmono32AsmPII, "Zi32Texture32LinearOpacityGouraudmono32AsmPII"}, // 392
    {0x1028, 0x0020410E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture32FastPerspective32AsmPII, "Zi32Texture32FastPerspective32AsmPII"}, // 393
    {0x1028, 0x0060410E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture32FastPerspectiveOpacity32AsmPII, "Zi32Texture32FastPerspectiveOpacity32AsmPII"}, // 394
    {0x1028, 0x0030410E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture32FastPerspectiveGouraudmono32AsmPII, "Zi32Texture32FastPerspectiveGouraudmono32AsmPII"}, // 395
    {0x1028, 0x0070410E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmPII, "Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmPII"},                                        // 396
    {0x828, 0x00004008, SetupLinearII, RowWalkerLinearII, Texture32Linear24AsmPII, "Texture32Linear24AsmPII"}, // 397
    {0x828, 0x00404008, SetupLinearII, RowWalkerLinearII, Texture32LinearOpacity24AsmPII, "Texture32LinearOpacity24AsmPII"}, // 398
    {0x828, 0x00104008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture32LinearGouraudmono24AsmPII, "Texture32LinearGouraudmono24AsmPII"}, // 399
    {0x828, 0x00504008, SetupLinearGouraudmonoII, RowWalkerLinearGouraudmonoII, Texture32LinearOpacityGouraudmono24AsmPII, "Texture32LinearOpacityGouraudmono24AsmPII"}, // 400
    {0x828, 0x0020400A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture32FastPerspective24AsmPII, "Texture32FastPerspective24AsmPII"}, // 401
    {0x828, 0x0060400A, SetupFastPerspectiveII, RowWalkerFastPerspectiveII, Texture32FastPerspectiveOpacity24AsmPII, "Texture32FastPerspectiveOpacity24AsmPII"}, // 402
    {0x828, 0x0030400A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture32FastPerspectiveGouraudmono24AsmPII, "Texture32FastPerspectiveGouraudmono24AsmPII"}, // 403
    {0x828, 0x0070400A, SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, Texture32FastPerspectiveOpacityGouraudmono24AsmPII, "Texture32FastPerspectiveOpacityGouraudmono24AsmPII"}, // 404
    {0x828, 0x0000410E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture32Linear24AsmPII, "Zi32Texture32Linear24AsmPII"}, // 405
    {0x828, 0x0040410E, SetupZi32LinearII, RowWalkerZi32LinearII, Zi32Texture32LinearOpacity24AsmPII, "Zi32Texture32LinearOpacity24AsmPII"}, // 406
    {0x828, 0x0010410E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture32LinearGouraudmono24AsmPII, "Zi32Texture32LinearGouraudmono24AsmPII"}, // 407
    {0x828, 0x0050410E, SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, Zi32Texture32LinearOpacityGouraudmono24AsmPII, "Zi32Texture32LinearOpacityGouraudmono24AsmPII"}, // 408
    {0x828, 0x0020410E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture32FastPerspective24AsmPII, "Zi32Texture32FastPerspective24AsmPII"}, // 409
    {0x828, 0x0060410E, SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, Zi32Texture32FastPerspectiveOpacity24AsmPII, "Zi32Texture32FastPerspectiveOpacity24AsmPII"}, // 410
    {0x828, 0x0030410E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture32FastPerspectiveGouraudmono24AsmPII, "Zi32Texture32FastPerspectiveGouraudmono24AsmPII"}, // 411
    {0x828, 0x0070410E, SetupZi32FastPerspectiveGouraudmonoII, RowWalkerZi32FastPerspectiveGouraudmonoII, Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmPII, "Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmPII"},                                    // 412
    {0x604, 0x00000806, SetupZi32b15MX, RowWalkerZi32b15MX, Zi32b15AsmMMX3, "Zi32b15AsmMMX3"},                // 413
    {0x604, 0x0010810E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture8LinearGouraudmono1516MX, "Zi32Texture8LinearGouraudmono1516MX"}, // 414
    {0x604, 0x4030810E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture8FastPerspectiveGouraudmono1516MX, "Zi32Texture8FastPerspectiveGouraudmono1516MX"}, // 415
    {0x604, 0x0050810E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture8LinearOpacityGouraudmono1516MX, "Zi32Texture8LinearOpacityGouraudmono1516MX"}, // 416
    {0x604, 0x4070810E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX, "Zi32Texture8FastPerspectiveOpacityGouraudmono1516MX"}, // 417
    {0x604, 0x0200810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearAddTransparency1516MX, "Zi32Texture8LinearAddTransparency1516MX"}, // 418
    {0x604, 0x4220810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveAddTransparency1516MX, "Zi32Texture8FastPerspectiveAddTransparency1516MX"}, // 419
    {0x604, 0x1010810E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture8LinearVarTransparencyGouraudmono1516MX, "Zi32Texture8LinearVarTransparencyGouraudmono1516MX"}, // 420
    {0x604, 0x5030810E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX, "Zi32Texture8FastPerspectiveVarTransparencyGoudmono1516MX"}, // 421
    {0x604, 0x1050810E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX, "Zi32Texture8LinearVarTransparencyOpacityGouraudmono1516MX"}, // 422
    {0x604, 0x5070810E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX, "Zi32Texture8FastPerspectiveVarTransparencyOpacityGoudm156MX"}, // 423
    {0x604, 0x0000810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8Linear1516MX, "Zi32Texture8Linear1516MX"}, // 424
    {0x604, 0x4020810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspective1516MX, "Zi32Texture8FastPerspective1516MX"}, // 425
    {0x604, 0x0040810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearOpacity1516MX, "Zi32Texture8LinearOpacity1516MX"}, // 426
    {0x604, 0x4060810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveOpacity1516MX, "Zi32Texture8FastPerspectiveOpacity1516MX"}, // 427
    {0x604, 0x0210810E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture8LinearAddTransparencyGouraudmono1516MX, "Zi32Texture8LinearAddTransparencyGouraudmono1516MX"}, // 428
    {0x604, 0x4230810E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX, "Zi32Texture8FastPerspectiveAddTransparencyGoudmono1516MX"}, // 429
    {0x604, 0x0400810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearSrcSubDestTransparency1516MX, "Zi32Texture8LinearSrcSubDestTransparency1516MX"}, // 430
    {0x604, 0x4420810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX, "Zi32Texture8FastPerspectiveSrcSubDestTransparency1516MX"}, // 431
    {0x604, 0x0800810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearDestSubSrcTransparency1516MX, "Zi32Texture8LinearDestSubSrcTransparency1516MX"}, // 432
    {0x604, 0x4820810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX, "Zi32Texture8FastPerspectiveDestSubSrcTransparency1516MX"}, // 433
    {0x604, 0x1200810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearAddVarTransparency1516MX, "Zi32Texture8LinearAddVarTransparency1516MX"}, // 434
    {0x604, 0x5220810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveAddVarTransparency1516MX, "Zi32Texture8FastPerspectiveAddVarTransparency1516MX"}, // 435
    {0x604, 0x1400810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearSrcSubDestVarTransparency1516MX, "Zi32Texture8LinearSrcSubDestVarTransparency1516MX"}, // 436
    {0x604, 0x5420810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX, "Zi32Texture8FastPerspectiveSrcSubDestVarTransparency1516MX"}, // 437
    {0x604, 0x1800810E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture8LinearDestSubSrcVarTransparency1516MX, "Zi32Texture8LinearDestSubSrcVarTransparency1516MX"}, // 438
    {0x604, 0x5820810E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX, "Zi32Texture8FastPerspectiveDestSubSrcVarTransparency1516MX"}, // 439
    {0x604, 0x12008008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearAddVarTransparency1516MX, "Texture8LinearAddVarTransparency1516MX"}, // 440
    {0x604, 0x5220800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveAddVarTransparency1516MX, "Texture8FastPerspectiveAddVarTransparency1516MX"}, // 441
    {0x604, 0x14008008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearSrcSubDestVarTransparency1516MX, "Texture8LinearSrcSubDestVarTransparency1516MX"}, // 442
    {0x604, 0x5420800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveSrcSubDestVarTransparency1516MX, "Texture8FastPerspectiveSrcSubDestVarTransparency1516MX"}, // 443
    {0x604, 0x18008008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearDestSubSrcVarTransparency1516MX, "Texture8LinearDestSubSrcVarTransparency1516MX"}, // 444
    {0x604, 0x5820800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveDestSubSrcVarTransparency1516MX, "Texture8FastPerspectiveDestSubSrcVarTransparency1516MX"}, // 445
    {0x604, 0x00108008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture8LinearGouraudmono1516MX, "Texture8LinearGouraudmono1516MX"}, // 446
    {0x604, 0x4030800A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture8FastPerspectiveGouraudmono1516MX, "Texture8FastPerspectiveGouraudmono1516MX"}, // 447
    {0x604, 0x00508008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture8LinearGouraudmonoOpacity1516MX, "Texture8LinearGouraudmonoOpacity1516MX"}, // 448
    {0x604, 0x4070800A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture8FastPerspectiveOpacityGouraudmono1516MX, "Texture8FastPerspectiveOpacityGouraudmono1516MX"}, // 449
    {0x604, 0x02008008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearAddTransparency1516MX, "Texture8LinearAddTransparency1516MX"}, // 450
    {0x604, 0x4220800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveAddTransparency1516MX, "Texture8FastPerspectiveAddTransparency1516MX"}, // 451
    {0x604, 0x10108008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture8LinearVarTransparencyGouraudmono1516MX, "Texture8LinearVarTransparencyGouraudmono1516MX"}, // 452
    {0x604, 0x5030800A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture8FastPerspectiveVarTransparencyGouraudmono1516MX, "Texture8FastPerspectiveVarTransparencyGouraudmono1516MX"}, // 453
    {0x604, 0x10508008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture8LinearVarTransparencyOpacityGouraudmono1516MX, "Texture8LinearVarTransparencyOpacityGouraudmono1516MX"}, // 454
    {0x604, 0x5070800A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX, "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5MX"},                                    // 455
    {0x604, 0x00008008, SetupLinearMX, RowWalkerLinearMX, Texture8Linear1516MX, "Texture8Linear1516MX"}, // 456
    {0x604, 0x4020800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspective1516MX, "Texture8FastPerspective1516MX"}, // 457
    {0x604, 0x00408008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearOpacity1516MX, "Texture8LinearOpacity1516MX"}, // 458
    {0x604, 0x4060800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveOpacity1516MX, "Texture8FastPerspectiveOpacity1516MX"}, // 459
    {0x604, 0x02108008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture8LinearAddTransparencyGouraudmono1516MX, "Texture8LinearAddTransparencyGouraudmono1516MX"}, // 460
    {0x604, 0x4230800A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture8FastPerspectiveAddTransparencyGouraudmono1516MX, "Texture8FastPerspectiveAddTransparencyGouraudmono1516MX"}, // 461
    {0x604, 0x04008008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearSrcSubDestTransparency1516MX, "Texture8LinearSrcSubDestTransparency1516MX"}, // 462
    {0x604, 0x4420800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveSrcSubDestTransparency1516MX, "Texture8FastPerspectiveSrcSubDestTransparency1516MX"}, // 463
    {0x604, 0x08008008, SetupLinearMX, RowWalkerLinearMX, Texture8LinearDestSubSrcTransparency1516MX, "Texture8LinearDestSubSrcTransparency1516MX"}, // 464
    {0x604, 0x4820800A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture8FastPerspectiveDestSubSrcTransparency1516MX, "Texture8FastPerspectiveDestSubSrcTransparency1516MX"}, // 465
    {0x604, 0x0010010E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture16LinearGouraudmono1516MX, "Zi32Texture16LinearGouraudmono1516MX"}, // 466
    {0x604, 0x4030010E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture16FastPerspectiveGouraudmono1516MX, "Zi32Texture16FastPerspectiveGouraudmono1516MX"}, // 467
    {0x604, 0x0050010E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture16LinearOpacityGouraudmono1516MX, "Zi32Texture16LinearOpacityGouraudmono1516MX"}, // 468
    {0x604, 0x4070010E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX, "Zi32Texture16FastPerspectiveOpacityGouraudmono1516MX"}, // 469
    {0x604, 0x0200010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearAddTransparency1516MX, "Zi32Texture16LinearAddTransparency1516MX"}, // 470
    {0x604, 0x4220010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveAddTransparency1516MX, "Zi32Texture16FastPerspectiveAddTransparency1516MX"}, // 471
    {0x604, 0x1010010E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture16LinearVarTransparencyGouraudmono1516MX, "Zi32Texture16LinearVarTransparencyGouraudmono1516MX"}, // 472
    {0x604, 0x5030010E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX, "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516MX"}, // 473
    {0x604, 0x1050010E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX, "Zi32Texture16LinearVarTransparencyOpacityGouraudmono1516MX"}, // 474
    {0x604, 0x5070010E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX, "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156MX"}, // 475
    {0x604, 0x0000010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16Linear1516MX, "Zi32Texture16Linear1516MX"}, // 476
    {0x604, 0x4020010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspective1516MX, "Zi32Texture16FastPerspective1516MX"}, // 477
    {0x604, 0x0040010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearOpacity1516MX, "Zi32Texture16LinearOpacity1516MX"}, // 478
    {0x604, 0x4060010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveOpacity1516MX, "Zi32Texture16FastPerspectiveOpacity1516MX"}, // 479
    {0x604, 0x0210010E, SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX, Zi32Texture16LinearAddTransparencyGouraudmono1516MX, "Zi32Texture16LinearAddTransparencyGouraudmono1516MX"}, // 480
    {0x604, 0x4230010E, SetupZi32FastPerspectiveGouraudmonoMX, RowWalkerZi32FastPerspectiveGouraudmonoMX, Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX, "Zi32Texture16FastPerspectiveAddTransparencyGoudmono1516MX"}, // 481
    {0x604, 0x0400010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearSrcSubDestTransparency1516MX, "Zi32Texture16LinearSrcSubDestTransparency1516MX"}, // 482
    {0x604, 0x4420010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX, "Zi32Texture16FastPerspectiveSrcSubDestTransparency1516MX"}, // 483
    {0x604, 0x0800010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearDestSubSrcTransparency1516MX, "Zi32Texture16LinearDestSubSrcTransparency1516MX"}, // 484
    {0x604, 0x4820010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX, "Zi32Texture16FastPerspectiveDestSubSrcTransparency1516MX"}, // 485
    {0x604, 0x1200010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearAddVarTransparency1516MX, "Zi32Texture16LinearAddVarTransparency1516MX"}, // 486
    {0x604, 0x5220010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveAddVarTransparency1516MX, "Zi32Texture16FastPerspectiveAddVarTransparency1516MX"}, // 487
    {0x604, 0x1400010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearSrcSubDestVarTransparency1516MX, "Zi32Texture16LinearSrcSubDestVarTransparency1516MX"}, // 488
    {0x604, 0x5420010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX, "Zi32Texture16FastPerspectiveSrcSubDestVarTransparency1516MX"}, // 489
    {0x604, 0x1800010E, SetupZi32LinearMX, RowWalkerZi32LinearMX, Zi32Texture16LinearDestSubSrcVarTransparency1516MX, "Zi32Texture16LinearDestSubSrcVarTransparency1516MX"}, // 490
    {0x604, 0x5820010E, SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX, Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX, "Zi32Texture16FastPerspectiveDestSubSrcVarTransparency1516MX"}, // 491
    {0x604, 0x12000008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearAddVarTransparency1516MX, "Texture16LinearAddVarTransparency1516MX"}, // 492
    {0x604, 0x5220000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveAddVarTransparency1516MX, "Texture16FastPerspectiveAddVarTransparency1516MX"}, // 493
    {0x604, 0x14000008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearSrcSubDestVarTransparency1516MX, "Texture16LinearSrcSubDestVarTransparency1516MX"}, // 494
    {0x604, 0x5420000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveSrcSubDestVarTransparency1516MX, "Texture16FastPerspectiveSrcSubDestVarTransparency1516MX"}, // 495
    {0x604, 0x18000008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearDestSubSrcVarTransparency1516MX, "Texture16LinearDestSubSrcVarTransparency1516MX"}, // 496
    {0x604, 0x5820000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveDestSubSrcVarTransparency1516MX, "Texture16FastPerspectiveDestSubSrcVarTransparency1516MX"}, // 497
    {0x604, 0x00100008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture16LinearGouraudmono1516MX, "Texture16LinearGouraudmono1516MX"}, // 498
    {0x604, 0x4030000A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture16FastPerspectiveGouraudmono1516MX, "Texture16FastPerspectiveGouraudmono1516MX"}, // 499
    {0x604, 0x00500008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture16LinearGouraudmonoOpacity1516MX, "Texture16LinearGouraudmonoOpacity1516MX"}, // 500
    {0x604, 0x4070000A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture16FastPerspectiveOpacityGouraudmono1516MX, "Texture16FastPerspectiveOpacityGouraudmono1516MX"}, // 501
    {0x604, 0x02000008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearAddTransparency1516MX, "Texture16LinearAddTransparency1516MX"}, // 502
    {0x604, 0x4220000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveAddTransparency1516MX, "Texture16FastPerspectiveAddTransparency1516MX"}, // 503
    {0x604, 0x10100008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture16LinearVarTransparencyGouraudmono1516MX, "Texture16LinearVarTransparencyGouraudmono1516MX"}, // 504
    {0x604, 0x5030000A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture16FastPerspectiveVarTransparencyGouraudmono1516MX, "Texture16FastPerspectiveVarTransparencyGouraudmono1516MX"}, // 505
    {0x604, 0x10500008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture16LinearVarTransparencyOpacityGouraudmono1516MX, "Texture16LinearVarTransparencyOpacityGouraudmono1516MX"}, // 506
    {0x604, 0x5070000A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX, "Texture16FastPerspectiveVarTransparencyOpacityGourdmon5MX"}, // 507
    {0x604, 0x00000008, SetupLinearMX, RowWalkerLinearMX, Texture16Linear1516MX, "Texture16Linear1516MX"}, // 508
    {0x604, 0x4020000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspective1516MX, "Texture16FastPerspective1516MX"}, // 509
    {0x604, 0x00400008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearOpacity1516MX, "Texture16LinearOpacity1516MX"}, // 510
    {0x604, 0x4060000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveOpacity1516MX, "Texture16FastPerspectiveOpacity1516MX"}, // 511
    {0x604, 0x02100008, SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, Texture16LinearAddTransparencyGouraudmono1516MX, "Texture16LinearAddTransparencyGouraudmono1516MX"}, // 512
    {0x604, 0x4230000A, SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX, Texture16FastPerspectiveAddTransparencyGouraudmono1516MX, "Texture16FastPerspectiveAddTransparencyGouraudmono1516MX"}, // 513
    {0x604, 0x04000008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearSrcSubDestTransparency1516MX, "Texture16LinearSrcSubDestTransparency1516MX"}, // 514
    {0x604, 0x4420000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveSrcSubDestTransparency1516MX, "Texture16FastPerspectiveSrcSubDestTransparency1516MX"}, // 515
    {0x604, 0x08000008, SetupLinearMX, RowWalkerLinearMX, Texture16LinearDestSubSrcTransparency1516MX, "Texture16LinearDestSubSrcTransparency1516MX"}, // 516
    {0x604, 0x4820000A, SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, Texture16FastPerspectiveDestSubSrcTransparency1516MX, "Texture16FastPerspectiveDestSubSrcTransparency1516MX"}, // 517
};
