#ifndef KRV_DXF_READER_H
#define KRV_DXF_READER_H
/*
 * libKrvDXFReader.so: the DXF reader that the G-code converter of KRVMOT
 * loads from beside itself. It reads ASCII DXF drawings with dxflib and
 * keeps one current drawing, from QdOpenDXF to QdCloseDXF (or the next
 * QdOpenDXF), presented as loci: chains of connected entities, numbered
 * from 1, whose samples (the entities, numbered from 1) each start where
 * the one before ended.
 *
 * Entities read (in file order; those inside block definitions are not part
 * of the drawing and are skipped, as INSERTs are):
 *   LINE        a line from its first to its second point.
 *   ARC         an arc, counter-clockwise in its own coordinate system from
 *               the start to the end angle.
 *   CIRCLE      a full arc from angle 0 back to angle 0, counter-clockwise.
 *   POINT       a point; it is always a locus of its own and never chains.
 *   LWPOLYLINE, POLYLINE
 *               one entity per segment: a line, or an arc where the
 *               segment's start vertex has a bulge; a closed polyline
 *               includes its closing segment. Segments whose two vertices
 *               are equal are left out. Polygon and polyface meshes are
 *               skipped.
 * Everything else (text, dimensions, hatches, splines, inserts, ...) is
 * skipped, as are entities with a coordinate that is not a finite number
 * and arcs of radius 0 or less or whose circle reaches beyond the range of
 * doubles.
 *
 * Coordinates are world coordinates. Arcs, circles and 2-D polylines lie in
 * their entity's plane: with the extrusion direction (0, 0, 1) that is the
 * world XY plane; with (0, 0, -1) the entity is mirrored into world XY
 * (x and z change sign, counter-clockwise becomes clockwise); entities with
 * any other extrusion direction are skipped. Every arc is in plane 0 (XY)
 * and its centre is absolute.
 *
 * Chaining (a = 1): a locus starts at the first entity in file order that
 * no locus holds yet, walked from its start. It grows by the unused entity
 * whose start or end lies within the tolerance of the locus's current end
 * (distance in x, y and z); of several, the nearest, then the first in file
 * order, then (for one entity with both ends close) its start. An entity
 * joined by its end is walked reversed: its start and end are exchanged
 * and an arc's direction flips. The locus ends when no unused entity
 * touches its end. Ends are found through a hash of grid cells twice the
 * tolerance wide, so the time grows with the number of entities, not its
 * square. With a = 0 every entity is a locus of its own, walked forward.
 *
 * Results: 0 success; 0x80000042 when the file cannot be opened or read;
 * 0x81000237 when it is not an ASCII DXF drawing (a binary DXF, a NUL byte,
 * a group code line that is not a number, an odd last line, or no final
 * "0" / "EOF" group; as dxflib does, nothing after that group is read);
 * 0x80000009 for a NULL pointer, an a other than 0 or 1, a drawing number
 * other than 0, a query while no drawing is open, a locus or sample number
 * outside its range, or a sample asked for as the wrong type; 0x80000004
 * when memory runs out.
 */
#include <stdint.h>

#include "mvx/dxf_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KRV_DXF_EXPORT __attribute__((visibility("default")))

/* Opens the drawing at path as the current drawing (closing the one before).
   value: the chaining tolerance in drawing units; 0 or less, or not a
          finite number: 1e-6.
   a:     1 chains connected entities into loci, 0 makes each entity a
          locus of its own; other values answer 0x80000009.
   b:     not used by this reader; any value is accepted (the plain
          conversions pass 100). */
KRV_DXF_EXPORT QdOpenDXFFn QdOpenDXF;
/* Closes the current drawing; 0 also when none is open. */
KRV_DXF_EXPORT QdCloseDXFFn QdCloseDXF;
KRV_DXF_EXPORT QdGetLocusCountFn QdGetLocusCount;
KRV_DXF_EXPORT QdGetSampleCountFn QdGetSampleCount;
/* GM_DXF_LINE, GM_DXF_ARC or GM_DXF_POINT. The drawing argument of the
   queries selects the drawing: 0, the current one, is the only one. */
KRV_DXF_EXPORT QdGetTypeFn QdGetType;
/* extra: the line's length. */
KRV_DXF_EXPORT QdGetLineFn QdGetLine;
/* c1, c2, c3: the centre x, y, z; extra1: the radius; extra2 and extra3:
   the start and end angles in degrees (0 to 360) as walked; plane: 0. */
KRV_DXF_EXPORT QdGetArcFn QdGetArc;
/* The bounding box of every entity read (arcs with their extreme points);
   all six 0 for a drawing without entities. */
KRV_DXF_EXPORT QdGetMostValueFn QdGetMostValue;
KRV_DXF_EXPORT QdGetPointFn QdGetPoint;

#ifdef __cplusplus
}
#endif

#endif /* KRV_DXF_READER_H */
