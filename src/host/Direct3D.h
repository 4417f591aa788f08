/*
 * Supplies the constants, plain data structs and abstract COM-style interfaces through which
 * drawing code talks to a device. Control starts at IDirect3D3, which reports devices and z-buffer
 * formats through callbacks and creates the viewport and the device. The device then keeps render
 * states, stage states and textures from call to call, and DrawPrimitive draws with whatever is
 * set at that moment. A viewport bounds the area drawn into and is also the way to clear it. The
 * interfaces hold no data of their own; the classes that implement them do.
 */
#pragma once
// Direct3D of the DirectX 6 generation as the engine calls it: IDirect3D3
// obtained from the DirectDraw object, the device enumeration with its
// descriptions, z-buffer and texture formats, IDirect3DDevice3 drawing
// pre-transformed triangle lists with render and texture-stage states,
// IDirect3DViewport3 and IDirect3DTexture2.
//
// Which device CreateDevice makes is the current display's choice
// (host/Display.h): the real display makes the software device
// (host/SoftwareDevice.h), the null display a recording one.
#include "host/DirectDraw.h"

// The numbers and the gaps between them are Direct3D's own, so they must not be renumbered.
// Callers compare the whole HRESULT that MakeDDResult builds, not the bare number.
constexpr HRESULT D3DERR_BADMAJORVERSION = MakeDDResult(700);
constexpr HRESULT D3DERR_BADMINORVERSION = MakeDDResult(701);
constexpr HRESULT D3DERR_INVALID_DEVICE = MakeDDResult(705);
constexpr HRESULT D3DERR_INITFAILED = MakeDDResult(706);
constexpr HRESULT D3DERR_DEVICEAGGREGATED = MakeDDResult(707);
constexpr HRESULT D3DERR_EXECUTE_CREATE_FAILED = MakeDDResult(710);
constexpr HRESULT D3DERR_EXECUTE_DESTROY_FAILED = MakeDDResult(711);
constexpr HRESULT D3DERR_EXECUTE_LOCK_FAILED = MakeDDResult(712);
constexpr HRESULT D3DERR_EXECUTE_UNLOCK_FAILED = MakeDDResult(713);
constexpr HRESULT D3DERR_EXECUTE_LOCKED = MakeDDResult(714);
constexpr HRESULT D3DERR_EXECUTE_NOT_LOCKED = MakeDDResult(715);
constexpr HRESULT D3DERR_EXECUTE_FAILED = MakeDDResult(716);
constexpr HRESULT D3DERR_EXECUTE_CLIPPED_FAILED = MakeDDResult(717);
constexpr HRESULT D3DERR_TEXTURE_NO_SUPPORT = MakeDDResult(720);
constexpr HRESULT D3DERR_TEXTURE_CREATE_FAILED = MakeDDResult(721);
constexpr HRESULT D3DERR_TEXTURE_DESTROY_FAILED = MakeDDResult(722);
constexpr HRESULT D3DERR_TEXTURE_LOCK_FAILED = MakeDDResult(723);
constexpr HRESULT D3DERR_TEXTURE_UNLOCK_FAILED = MakeDDResult(724);
constexpr HRESULT D3DERR_TEXTURE_LOAD_FAILED = MakeDDResult(725);
constexpr HRESULT D3DERR_TEXTURE_SWAP_FAILED = MakeDDResult(726);
constexpr HRESULT D3DERR_TEXTURE_LOCKED = MakeDDResult(727);
constexpr HRESULT D3DERR_TEXTURE_NOT_LOCKED = MakeDDResult(728);
constexpr HRESULT D3DERR_TEXTURE_GETSURF_FAILED = MakeDDResult(729);
constexpr HRESULT D3DERR_MATRIX_CREATE_FAILED = MakeDDResult(730);
constexpr HRESULT D3DERR_MATRIX_DESTROY_FAILED = MakeDDResult(731);
constexpr HRESULT D3DERR_MATRIX_SETDATA_FAILED = MakeDDResult(732);
constexpr HRESULT D3DERR_MATRIX_GETDATA_FAILED = MakeDDResult(733);
constexpr HRESULT D3DERR_SETVIEWPORTDATA_FAILED = MakeDDResult(734);
constexpr HRESULT D3DERR_INVALIDCURRENTVIEWPORT = MakeDDResult(735);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = MakeDDResult(736);
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = MakeDDResult(737);
constexpr HRESULT D3DERR_TEXTURE_BADSIZE = MakeDDResult(738);
constexpr HRESULT D3DERR_INVALIDRAMPTEXTURE = MakeDDResult(739);
constexpr HRESULT D3DERR_MATERIAL_CREATE_FAILED = MakeDDResult(740);
constexpr HRESULT D3DERR_MATERIAL_DESTROY_FAILED = MakeDDResult(741);
constexpr HRESULT D3DERR_MATERIAL_SETDATA_FAILED = MakeDDResult(742);
constexpr HRESULT D3DERR_MATERIAL_GETDATA_FAILED = MakeDDResult(743);
constexpr HRESULT D3DERR_INVALIDPALETTE = MakeDDResult(744);
constexpr HRESULT D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY = MakeDDResult(745);
constexpr HRESULT D3DERR_ZBUFF_NEEDS_VIDEOMEMORY = MakeDDResult(746);
constexpr HRESULT D3DERR_SURFACENOTINVIDMEM = MakeDDResult(747);
constexpr HRESULT D3DERR_LIGHT_SET_FAILED = MakeDDResult(750);
constexpr HRESULT D3DERR_LIGHTHASVIEWPORT = MakeDDResult(751);
constexpr HRESULT D3DERR_LIGHTNOTINTHISVIEWPORT = MakeDDResult(752);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDDResult(760);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDDResult(761);
constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = MakeDDResult(762);
constexpr HRESULT D3DERR_SCENE_END_FAILED = MakeDDResult(763);
constexpr HRESULT D3DERR_INBEGIN = MakeDDResult(770);
constexpr HRESULT D3DERR_NOTINBEGIN = MakeDDResult(771);
constexpr HRESULT D3DERR_NOVIEWPORTS = MakeDDResult(772);
constexpr HRESULT D3DERR_VIEWPORTDATANOTSET = MakeDDResult(773);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = MakeDDResult(774);
constexpr HRESULT D3DERR_NOCURRENTVIEWPORT = MakeDDResult(775);
constexpr HRESULT D3DERR_INVALIDVERTEXFORMAT = MakeDDResult(2048);
constexpr HRESULT D3DERR_COLORKEYATTACHED = MakeDDResult(2050);
constexpr HRESULT D3DERR_VERTEXBUFFEROPTIMIZED = MakeDDResult(2060);
constexpr HRESULT D3DERR_VBUF_CREATE_FAILED = MakeDDResult(2061);
constexpr HRESULT D3DERR_VERTEXBUFFERLOCKED = MakeDDResult(2062);
constexpr HRESULT D3DERR_VERTEXBUFFERUNLOCKFAILED = MakeDDResult(2063);
constexpr HRESULT D3DERR_ZBUFFER_NOTPRESENT = MakeDDResult(2070);
constexpr HRESULT D3DERR_STENCILBUFFER_NOTPRESENT = MakeDDResult(2071);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeDDResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeDDResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeDDResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeDDResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeDDResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeDDResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeDDResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeDDResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeDDResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeDDResult(2082);
constexpr HRESULT D3DERR_TOOMANYPRIMITIVES = MakeDDResult(2083);
constexpr HRESULT D3DERR_INVALIDMATRIX = MakeDDResult(2084);
constexpr HRESULT D3DERR_TOOMANYVERTICES = MakeDDResult(2085);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeDDResult(2086);
constexpr HRESULT D3DERR_INVALIDSTATEBLOCK = MakeDDResult(2100);
constexpr HRESULT D3DERR_INBEGINSTATEBLOCK = MakeDDResult(2101);
constexpr HRESULT D3DERR_NOTINBEGINSTATEBLOCK = MakeDDResult(2102);

using D3DVALUE = float;
using D3DCOLOR = DWORD; // 0xAARRGGBB

// Render states (the values the engine sets).
enum D3DRENDERSTATETYPE : DWORD
{
    // States are passed and stored as plain DWORDs, so nothing in the types stops a D3DCMPFUNC
    // value from being set for a blend state. The value belongs to the state it is set for:
    // D3DCMPFUNC for ZFUNC and ALPHAFUNC, D3DBLEND for SRCBLEND and DESTBLEND, D3DCULL for
    // CULLMODE.
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    // The source and destination factors take effect only while this is on; setting SRCBLEND and
    // DESTBLEND alone does not start blending.
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    // One constant colour for the whole device, which a texture stage reads by naming
    // D3DTA_TFACTOR as an argument.
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
};
// Sizes the device's state array, which is indexed directly by the state's number. An index must
// therefore be below 256; the highest state listed here is 60.
constexpr DWORD kD3DRenderStateCount = 256;

enum D3DTEXTURESTAGESTATETYPE : DWORD
{
    // A stage combines its two colour arguments with COLOROP and, separately, its two alpha
    // arguments with ALPHAOP. Changing one operation leaves the other as it was.
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    // In Direct3D this sets the addressing of both directions at once, while ADDRESSU and ADDRESSV
    // set one each. The three have separate numbers, so whoever reads the U or V state must
    // account for a write made through this one.
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};
// Each of the eight stages has its own row of 32 values, so the table holds 8 * 32 = 256 DWORDs.
// Both the stage and the state must be checked against these bounds before they are used as
// indices.
constexpr DWORD kD3DTextureStageStateCount = 32;
constexpr DWORD kD3DMaxTextureStages = 8;

enum D3DTEXTUREOP : DWORD
{
    // Ends the chain of stages when set as a colour operation: neither this stage nor a later one
    // contributes to the colour.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // Multiplies the arguments and doubles the product, clamping at full intensity. With both
    // arguments at 0.5 the result is 0.5 * 0.5 * 2 = 0.5, where plain MODULATE gives 0.25.
    D3DTOP_MODULATE2X = 5,
};

constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
// The result of the previous stage; in stage 0, which has none before it, it is the diffuse
// colour.
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
// The low four bits pick the source and the bits above them modify it, so the mask must be applied
// before comparing with a source. For example 0x12 is the complement of the texture: 0x12 & 0x0F =
// 2, with 0x10 left as the modifier.
constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

enum D3DBLEND : DWORD
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    // Set as the source factor, it stands for both factors: source alpha for the source and its
    // inverse for the destination, overriding DESTBLEND.
    D3DBLEND_BOTHSRCALPHA = 12,
};

enum D3DCMPFUNC : DWORD
{
    // The new value is the left operand and the stored or reference value the right one. LESSEQUAL
    // as ZFUNC thus passes a pixel whose z is at most the z already in the buffer.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DCULL : DWORD
{
    // The winding named is the one that is dropped, not the one that is kept, as it appears on the
    // screen.
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DSHADEMODE : DWORD
{
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
};

enum D3DTEXTUREADDRESS : DWORD
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
};

enum D3DTEXTUREMAGFILTER : DWORD
{
    D3DTFG_POINT = 1,
    D3DTFG_LINEAR = 2,
};
enum D3DTEXTUREMINFILTER : DWORD
{
    D3DTFN_POINT = 1,
    D3DTFN_LINEAR = 2,
};
enum D3DTEXTUREMIPFILTER : DWORD
{
    D3DTFP_NONE = 1,
};

enum D3DZBUFFERTYPE : DWORD
{
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
};

enum D3DPRIMITIVETYPE : DWORD
{
    // Three vertices per triangle with none shared between neighbours, so 6 vertices make 2
    // triangles.
    D3DPT_TRIANGLELIST = 4,
};

enum D3DTRANSFORMSTATETYPE : DWORD
{
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
// The position kind is a number within these bits, not a set of flags, so mask first and compare
// for equality. Testing the bit of D3DFVF_XYZRHW alone would also accept 0x006, a different,
// untransformed position format.
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
// The set count is read as (format & D3DFVF_TEXCOUNT_MASK) >> 8; for D3DFVF_TEX2 that is 0x200 >>
// 8 = 2.
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX2 = 0x200;
// The engine's vertex: screen position, z, rhw, diffuse, specular, two
// texture coordinate sets (40 bytes).
constexpr DWORD kEngineVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

// The member order is fixed by the flexible vertex format and must not change. For
// kEngineVertexFormat (0x2C4) the position takes bytes 0 to 15, diffuse starts at 16, specular at
// 20 and the texture sets at 24 and 32, which gives the stride of 40. A member added here without
// a matching format bit would shift every following vertex.
struct D3DTLVERTEX2
{
    // rhw is the reciprocal of the homogeneous w. It lets texture coordinates be interpolated in
    // perspective although the position is already in screen space.
    D3DVALUE sx, sy, sz, rhw;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu0, tv0;
    D3DVALUE tu1, tv1;
};

constexpr DWORD D3DDP_WAIT = 0x00000001;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 0x00000008;
constexpr DWORD D3DDP_DONOTLIGHT = 0x00000010;

// The flags combine, so one Clear2 call can clear colour and depth together.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// Zero stops an enumeration, so a callback that ends with the usual success value of 0 sees just
// one entry. Both values count as success for an HRESULT test; compare with the constant instead.
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

// Device description flags and capabilities (the fields the engine reads).
constexpr DWORD D3DDD_COLORMODEL = 0x00000001;
// These bits go into D3DDEVICEDESC::dwFlags and say which of its fields hold valid data.
constexpr DWORD D3DDD_DEVCAPS = 0x00000002;
constexpr DWORD D3DDD_TRICAPS = 0x00000010;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x00000080;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x00000100;

constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x00000100;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
constexpr DWORD D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x00001000;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2 = 0x00002000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x00080000;

constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x00000010;
// The device removes hidden surfaces without needing a z-buffer.
constexpr DWORD D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x00008000;
constexpr DWORD D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT = 0x00080000;

// Each bit is 1 << (value - 1) of the matching D3DCMPFUNC: LESSEQUAL is 4, so its bit is 1 << 3 =
// 0x08. A comparison can be checked against the capabilities with that shift.
constexpr DWORD D3DPCMPCAPS_NEVER = 0x01;
constexpr DWORD D3DPCMPCAPS_LESS = 0x02;
constexpr DWORD D3DPCMPCAPS_EQUAL = 0x04;
constexpr DWORD D3DPCMPCAPS_LESSEQUAL = 0x08;
constexpr DWORD D3DPCMPCAPS_GREATER = 0x10;
constexpr DWORD D3DPCMPCAPS_NOTEQUAL = 0x20;
constexpr DWORD D3DPCMPCAPS_GREATEREQUAL = 0x40;
constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x80;

// The same rule ties these bits to D3DBLEND: SRCALPHA is 5 and gives 0x10, BOTHSRCALPHA is 12 and
// gives 0x800.
constexpr DWORD D3DPBLENDCAPS_ZERO = 0x0001;
constexpr DWORD D3DPBLENDCAPS_ONE = 0x0002;
constexpr DWORD D3DPBLENDCAPS_SRCCOLOR = 0x0004;
constexpr DWORD D3DPBLENDCAPS_INVSRCCOLOR = 0x0008;
constexpr DWORD D3DPBLENDCAPS_SRCALPHA = 0x0010;
constexpr DWORD D3DPBLENDCAPS_INVSRCALPHA = 0x0020;
constexpr DWORD D3DPBLENDCAPS_BOTHSRCALPHA = 0x0800;
constexpr DWORD D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000;

// Bit depths are flags, not counts, and a field may hold several, so test them with &. Their order
// is reversed as well: the flag for 16 bits is larger than the one for 32.
constexpr DWORD DDBD_16 = 0x00000400;
constexpr DWORD DDBD_32 = 0x00000100;

struct D3DPRIMCAPS
{
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    // Takes D3DPCMPCAPS bits, as does dwAlphaCmpCaps; the two blend fields take D3DPBLENDCAPS
    // bits.
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
};

// A device description; a hardware device has a non-zero dwFlags in its
// hardware description.
struct D3DDEVICEDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxTextureWidth;
    DWORD dwMaxTextureHeight;
    DWORD dwTextureOpCaps;
    WORD wMaxTextureBlendStages;
    WORD wMaxSimultaneousTextures;
    // The colour model: non-zero (D3DCOLOR_RGB) for a device that draws.
    DWORD dcmColorModel;
};
constexpr DWORD D3DCOLOR_RGB = 2;
// Larger than the struct declared above, whose fields add up to 88 bytes. It must not serve as a
// byte count for copying or clearing a D3DDEVICEDESC; use sizeof for that.
constexpr DWORD kD3DDeviceDescSize = 252;

struct D3DVIEWPORT2
{
    DWORD dwSize;
    DWORD dwX;
    DWORD dwY;
    DWORD dwWidth;
    DWORD dwHeight;
    // The clip volume matters to vertices that Direct3D transforms itself. Pre-transformed
    // vertices already carry screen positions, so for them the pixel rectangle above is what
    // counts.
    D3DVALUE dvClipX;
    D3DVALUE dvClipY;
    D3DVALUE dvClipWidth;
    D3DVALUE dvClipHeight;
    D3DVALUE dvMinZ;
    D3DVALUE dvMaxZ;
};
// Equal to the struct's real size: five DWORDs and six floats, 11 * 4 = 44 bytes. Adding a field
// breaks that match.
constexpr DWORD kD3DViewport2Size = 44;

struct D3DRECT
{
    // The right and bottom edges are exclusive: x1 = 0 and x2 = 640 cover columns 0 to 639.
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

struct D3DMATRIX
{
    // Indexed by row, then column. Direct3D multiplies row vectors, so a translation sits in
    // m[3][0] to m[3][2].
    D3DVALUE m[4][4];
};

extern const IID IID_IDirect3D3;
extern const IID IID_IDirect3DTexture2;
extern const IID IID_IDirect3DNullDevice;
// The GUID of the device this port's displays offer ("Direct3D HAL").
extern const GUID IID_IDirect3DHALDevice;

// Declared ahead because IDirect3D3 hands out pointers to both before their definitions.
class IDirect3DDevice3;
class IDirect3DViewport3;

using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, LPSTR description, LPSTR name,
                                             D3DDEVICEDESC* hardware, D3DDEVICEDESC* software, void* context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);

// Holds a subset of the system interface's methods, so the virtual table slots differ from it. A
// pointer to this class and one from the system's Direct3D cannot stand in for each other.
class IDirect3D3 : public IUnknown
{
public:
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport3** viewport, IUnknown* outer) = 0;
    virtual HRESULT CreateDevice(REFGUID device, IDirectDrawSurface4* target, IDirect3DDevice3** created,
                                 IUnknown* outer) = 0;
    virtual HRESULT EnumZBufferFormats(REFGUID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                       void* context) = 0;

protected:
    // Protected and non-virtual, so deleting through an interface pointer does not compile.
    // Objects are given up through Release; the other interfaces here do the same.
    ~IDirect3D3() = default;
};

class IDirect3DTexture2 : public IUnknown
{
public:
    // Copies the source texture's pixels into this one.
    virtual HRESULT Load(IDirect3DTexture2* source) = 0;

protected:
    ~IDirect3DTexture2() = default;
};

class IDirect3DDevice3 : public IUnknown
{
public:
    virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
    // Direct3D expects the viewport to have been added to this device with AddViewport first. The
    // current viewport then limits where triangles are drawn.
    virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;
    // Scenes do not nest: each BeginScene is paired with an EndScene before the next one starts.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // `count` is in vertices, not triangles or bytes, and `vertexFormat` alone tells the device
    // how far apart they lie, since the pointer is untyped. Six engine vertices are 6 * 40 = 240
    // bytes and two triangles.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD count,
                                  DWORD flags) = 0;

protected:
    ~IDirect3DDevice3() = default;
};

class IDirect3DViewport3 : public IUnknown
{
public:
    // The caller fills dwSize along with the rest; kD3DViewport2Size is the value for this struct.
    virtual HRESULT SetViewport2(D3DVIEWPORT2* data) = 0;
    virtual HRESULT GetViewport2(D3DVIEWPORT2* data) = 0;
    // Clears the rectangles (within the viewport) of the device's target,
    // z-buffer or both.
    virtual HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                           DWORD stencil) = 0;

protected:
    ~IDirect3DViewport3() = default;
};
