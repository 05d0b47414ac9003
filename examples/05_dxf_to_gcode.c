/*
 * Example 05: a DXF drawing to G-code.
 *
 *   example_05_dxf_to_gcode <drawing.dxf> [<output file>]
 *
 * Turns the drawing into G-code text and prints it: a rapid move (G0) to
 * the start of each chain of connected lines and arcs, then a G1 per line
 * and a G2 or G3 per arc. With an output file, writes the same moves there
 * too. Needs no card: the conversion runs in the motion API library, with
 * the DXF reader library beside it. examples/05_slot.dxf is a slot of two
 * lines and two half circles.
 */
#include "example.h"

enum { kTextSize = 64 * 1024 };

int main(int argc, char** argv) {
  static char text[kTextSize];
  uint32_t length = kTextSize; /* in: the buffer's size; out: the text's length */
  /* For the reader that comes with the library: how far apart two ends may
   * lie and still join, in drawing units; 0 takes its own, 1e-6. */
  const double tolerance = 0.0;
  int ok;

  if (argc < 2) {
    fprintf(stderr, "usage: %s <drawing.dxf> [<output file>]\n", argv[0]);
    return 2;
  }
  ok = Check("Mvx_GmDxfToGCodeText", Mvx_GmDxfToGCodeText(argv[1], tolerance, text, &length));
  /* The lines end in CR LF, as the converter writes them. */
  if (ok) {
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c != '\r') putchar(*c);
    }
    printf("(%u characters)\n", (unsigned)length);
  }
  if (ok && argc > 2) {
    uint32_t written = 0;
    ok = Check("Mvx_GmDxfToGCodeFile", Mvx_GmDxfToGCodeFile(argv[1], tolerance, argv[2], &written));
    if (ok) printf("wrote %u characters to %s\n", (unsigned)written, argv[2]);
  }
  return ok ? 0 : 1;
}
