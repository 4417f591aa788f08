#pragma once
// The OBJ's own lines, read before the scene library reads the file. The
// library takes a statement by its first letter and skips what it does not
// read without a word: a mistyped keyword ("fx 1 2 3") becomes a face, a
// word where a number should be shifts the vertices that follow, an index
// past the vertices fails the whole read naming no line. This reader names
// the line and its cause instead.
//
// Taken: lines ended by LF, CR LF or a lone CR; blank lines, '#' comments,
// a backslash at a line's end joining the next line; v (3, 4 or 6 numbers), vt (2 or 3), vn (3); f and fo (3 or
// more vertices), l (2 or more), p (1 or more), each vertex as v, v/vt,
// v//vn or v/vt/vn (an empty vt or vn taken as none) with whole numbers
// counting from 1 (or back from -1) and naming what the file has; o, g, s, mg, usemtl, mtllib; and the
// free-form and display statements the library passes over (vp, deg,
// bmat, step, curv, curv2, surf, trim, hole, scrv, sp, end, con, bevel,
// c_interp, d_interp, usemap, maplib, shadow_obj, trace_obj, ctech, stech,
// call, csh); a free-form block, from cstype to the end that opens a line,
// whose lines the library passes over whole (parm and lod among them); a
// UTF-8 byte-order mark before a comment or an empty first line. Refused:
// any other keyword (letter case counts), the two free-form statements the
// library reads as others outside a block (parm, lod), a statement of the
// list above within a block (the library drops it), a statement after
// blanks (the library skips the line), a byte-order mark before a
// statement, and numbers it misreads: one that begins with its point
// (".5"), one that is not finite as a float.
#include <istream>
#include <string>

// "line N: CAUSE" for the first line of the OBJ the import would misread,
// or "" when every line reads as written. The stream is read twice (once
// to count the vertices that indexes may name ahead): it must seek.
std::string ObjLineFault(std::istream& obj);
