/*
 * Maps each kind of path segment to a fixed number that C, C++, switch labels and the preprocessor
 * can share. The numbers run in blocks, one per shape, and within most blocks the axis count, the
 * direction and the ABS or plain form each add a fixed step. The steps and their order differ
 * between blocks, so a code worked out by arithmetic holds only inside its own block. Neither
 * parity nor range alone tells an ABS code from a plain one: ABS is odd in 7 to 27, even in 30 to
 * 88 and odd again from 93.
 */
#ifndef MVX_PATH_CODES_H
#define MVX_PATH_CODES_H

/*
 * Path command words (MvxPathCommand): the second argument of Mvx_GpAddPath,
 * one code per kind of segment, number of axes and, for arcs and helices,
 * direction (D0, D1); 91 and 92 are not used. Plain unsigned literals, as
 * the result codes are.
 */

#include <stdint.h>

/* Sixteen bits hold every code here, the highest being 116. The macros themselves are unsigned int
   literals, so a code takes this width only once it is stored or passed as this type. */
typedef uint16_t MvxPathCommand;

/* Zero, so a zero-initialised MvxPathCommand equals this code. */
#define MVX_PATH_END                       0u
#define MVX_PATH_ABSLINE_2AX               1u
#define MVX_PATH_LINE_2AX                  2u
/* In this block the direction is the inner step: D1 is D0 + 1 and the plain form is the ABS form +
   2, so 3 becomes 4 or 5. The later arc and helix blocks do the reverse. */
#define MVX_PATH_ABSCIRC_D0                3u
#define MVX_PATH_ABSCIRC_D1                4u
#define MVX_PATH_CIRC_D0                   5u
#define MVX_PATH_CIRC_D1                   6u
#define MVX_PATH_ABSLINE_3AX               7u
#define MVX_PATH_LINE_3AX                  8u
#define MVX_PATH_ABSLINE_4AX               9u
#define MVX_PATH_LINE_4AX                  10u
/* For n from 2 to 6 axes the ABS code is 11 + 2 * (n - 2), and the plain one follows it: 5 axes
   give 17 and 18. The formula stops at 6, since 21 starts the arcs; 7 and 8 axes are at 82 to 85. */
#define MVX_PATH_ABSPTP_2AX                11u
#define MVX_PATH_PTP_2AX                   12u
#define MVX_PATH_ABSPTP_3AX                13u
#define MVX_PATH_PTP_3AX                   14u
#define MVX_PATH_ABSPTP_4AX                15u
#define MVX_PATH_PTP_4AX                   16u
#define MVX_PATH_ABSPTP_5AX                17u
#define MVX_PATH_PTP_5AX                   18u
#define MVX_PATH_ABSPTP_6AX                19u
#define MVX_PATH_PTP_6AX                   20u
#define MVX_PATH_ABS3DARC_D0               21u
#define MVX_PATH_3DARC_D0                  22u
#define MVX_PATH_ABS3DARC_D1               23u
#define MVX_PATH_3DARC_D1                  24u
#define MVX_PATH_ABSHELIX_3AX_D0           25u
#define MVX_PATH_HELIX_3AX_D0              26u
#define MVX_PATH_ABSHELIX_3AX_D1           27u
#define MVX_PATH_HELIX_3AX_D1              28u
/* Sits between the helices of 3 and 4 axes, so the step from 25 to 30 is five, while each further
   axis adds four. */
#define MVX_PATH_DELAY                     29u
#define MVX_PATH_ABSHELIX_4AX_D0           30u
#define MVX_PATH_HELIX_4AX_D0              31u
#define MVX_PATH_ABSHELIX_4AX_D1           32u
#define MVX_PATH_HELIX_4AX                 33u
#define MVX_PATH_ABSHELIX_5AX_D0           34u
#define MVX_PATH_HELIX_5AX_D0              35u
#define MVX_PATH_ABSHELIX_5AX_D1           36u
#define MVX_PATH_HELIX_5AX                 37u
#define MVX_PATH_ABSHELIX_6AX_D0           38u
#define MVX_PATH_HELIX_6AX_D0              39u
#define MVX_PATH_ABSHELIX_6AX_D1           40u
#define MVX_PATH_HELIX_6AX_D1              41u
#define MVX_PATH_ABSHELIX_7AX_D0           42u
#define MVX_PATH_HELIX_7AX_D0              43u
#define MVX_PATH_ABSHELIX_7AX_D1           44u
#define MVX_PATH_HELIX_7AX_D1              45u
#define MVX_PATH_ABSHELIX_8AX_D0           46u
#define MVX_PATH_HELIX_8AX_D0              47u
#define MVX_PATH_ABSHELIX_8AX_D1           48u
#define MVX_PATH_HELIX_8AX_D1              49u
#define MVX_PATH_ABSCIRCA_D0               50u
#define MVX_PATH_CIRCA_D0                  51u
#define MVX_PATH_ABSCIRCA_D1               52u
#define MVX_PATH_CIRCA_D1                  53u
#define MVX_PATH_ABS3DARCV_D0              54u
#define MVX_PATH_3DARCV_D0                 55u
#define MVX_PATH_ABS3DARCV_D1              56u
#define MVX_PATH_3DARCV_D1                 57u
/* Regular over 3 to 8 axes: 58 + 4 * (n - 3), plus 2 for D1, plus 1 for the plain form.
   HELIXA_5AX_D1 is 58 + 8 + 2 + 1 = 69. */
#define MVX_PATH_ABSHELIXA_3AX_D0          58u
#define MVX_PATH_HELIXA_3AX_D0             59u
#define MVX_PATH_ABSHELIXA_3AX_D1          60u
#define MVX_PATH_HELIXA_3AX_D1             61u
#define MVX_PATH_ABSHELIXA_4AX_D0          62u
#define MVX_PATH_HELIXA_4AX_D0             63u
#define MVX_PATH_ABSHELIXA_4AX_D1          64u
#define MVX_PATH_HELIXA_4AX_D1             65u
#define MVX_PATH_ABSHELIXA_5AX_D0          66u
#define MVX_PATH_HELIXA_5AX_D0             67u
#define MVX_PATH_ABSHELIXA_5AX_D1          68u
#define MVX_PATH_HELIXA_5AX_D1             69u
#define MVX_PATH_ABSHELIXA_6AX_D0          70u
#define MVX_PATH_HELIXA_6AX_D0             71u
#define MVX_PATH_ABSHELIXA_6AX_D1          72u
#define MVX_PATH_HELIXA_6AX_D1             73u
#define MVX_PATH_ABSHELIXA_7AX_D0          74u
#define MVX_PATH_HELIXA_7AX_D0             75u
#define MVX_PATH_ABSHELIXA_7AX_D1          76u
#define MVX_PATH_HELIXA_7AX_D1             77u
#define MVX_PATH_ABSHELIXA_8AX_D0          78u
#define MVX_PATH_HELIXA_8AX_D0             79u
#define MVX_PATH_ABSHELIXA_8AX_D1          80u
#define MVX_PATH_HELIXA_8AX_D1             81u
#define MVX_PATH_ABSPTP_7AX                82u
#define MVX_PATH_PTP_7AX                   83u
#define MVX_PATH_ABSPTP_8AX                84u
#define MVX_PATH_PTP_8AX                   85u
#define MVX_PATH_ABSCIRC3P_D0              86u
#define MVX_PATH_CIRC3P_D0                 87u
#define MVX_PATH_ABSCIRC3P_D1              88u
#define MVX_PATH_CIRC3P_D1                 89u
#define MVX_PATH_DO                        90u
/* Same layout as the HELIXA block, but from 93: HELIX3P_6AX_D1 is 93 + 12 + 2 + 1 = 108. */
#define MVX_PATH_ABSHELIX3P_3AX_D0         93u
#define MVX_PATH_HELIX3P_3AX_D0            94u
#define MVX_PATH_ABSHELIX3P_3AX_D1         95u
#define MVX_PATH_HELIX3P_3AX_D1            96u
#define MVX_PATH_ABSHELIX3P_4AX_D0         97u
#define MVX_PATH_HELIX3P_4AX_D0            98u
#define MVX_PATH_ABSHELIX3P_4AX_D1         99u
#define MVX_PATH_HELIX3P_4AX_D1            100u
#define MVX_PATH_ABSHELIX3P_5AX_D0         101u
#define MVX_PATH_HELIX3P_5AX_D0            102u
#define MVX_PATH_ABSHELIX3P_5AX_D1         103u
#define MVX_PATH_HELIX3P_5AX_D1            104u
#define MVX_PATH_ABSHELIX3P_6AX_D0         105u
#define MVX_PATH_HELIX3P_6AX_D0            106u
#define MVX_PATH_ABSHELIX3P_6AX_D1         107u
#define MVX_PATH_HELIX3P_6AX_D1            108u
#define MVX_PATH_ABSHELIX3P_7AX_D0         109u
#define MVX_PATH_HELIX3P_7AX_D0            110u
#define MVX_PATH_ABSHELIX3P_7AX_D1         111u
#define MVX_PATH_HELIX3P_7AX_D1            112u
#define MVX_PATH_ABSHELIX3P_8AX_D0         113u
#define MVX_PATH_HELIX3P_8AX_D0            114u
#define MVX_PATH_ABSHELIX3P_8AX_D1         115u
/* Highest code: a table indexed directly by code needs 117 entries, with 91 and 92 left empty. */
#define MVX_PATH_HELIX3P_8AX_D1            116u

/* The direction-1 helix codes of 4 and 5 axes also under the names that
 * the other helix codes follow. */
#define MVX_PATH_HELIX_4AX_D1              MVX_PATH_HELIX_4AX
/* Expands to the same 37, so a switch with both names as case labels does not compile; use one of
   them. */
#define MVX_PATH_HELIX_5AX_D1              MVX_PATH_HELIX_5AX

#endif /* MVX_PATH_CODES_H */
