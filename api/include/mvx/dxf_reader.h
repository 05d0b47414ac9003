#ifndef MVX_DXF_READER_H
#define MVX_DXF_READER_H
/*
 * The entry points that the DXF conversion expects of a DXF reader library
 * (libKrvDXFReader.so): one current drawing, opened and closed, presented
 * as numbered loci (from 1) of numbered samples (from 1). Every entry point
 * answers a signed 32-bit result, 0 on success; the converter passes any
 * other value to its caller unchanged. A reader library declares its
 * exports with these types, so that both sides agree.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sample types that QdGetType answers; others are skipped. */
#define GM_DXF_LINE 0
#define GM_DXF_ARC 2
#define GM_DXF_POINT 6

typedef int32_t QdOpenDXFFn(const char* path, double value, uint32_t a, uint32_t b);
typedef int32_t QdCloseDXFFn(void);
typedef int32_t QdGetLocusCountFn(uint32_t* count);
typedef int32_t QdGetSampleCountFn(uint32_t* count, uint32_t locus);
typedef int32_t QdGetTypeFn(int32_t* type, int32_t drawing, uint32_t locus, uint32_t sample);
/* Start x, y, z, end x, y, z, one further value. */
typedef int32_t QdGetLineFn(double* sx, double* sy, double* sz, double* ex, double* ey, double* ez, double* extra,
                            int32_t drawing, uint32_t locus, uint32_t sample);
/* Centre values 1 to 3, one further value, start x, y, z, end x, y, z,
   direction (0 clockwise: G2, 1 counter-clockwise: G3), two further values,
   plane (0 XY, 1 YZ, other XZ). */
typedef int32_t QdGetArcFn(double* c1, double* c2, double* c3, double* extra1, double* sx, double* sy, double* sz,
                           double* ex, double* ey, double* ez, int32_t* direction, double* extra2, double* extra3,
                           int32_t* plane, int32_t drawing, uint32_t locus, uint32_t sample);
/* The drawing's extents: minimum x, y, z, maximum x, y, z. */
typedef int32_t QdGetMostValueFn(double* minX, double* minY, double* minZ, double* maxX, double* maxY, double* maxZ);
typedef int32_t QdGetPointFn(double* x, double* y, double* z, int32_t drawing, uint32_t locus, uint32_t sample);

#ifdef __cplusplus
}
#endif

#endif /* MVX_DXF_READER_H */
