/*
 * Fixes the byte layout of the configuration image and describes its fields for code that handles
 * them by table. An image is a 160-byte header followed by one 608-byte record per axis, and the
 * static asserts stop the build when a field moves. The two ConfigField tables tie offsets in
 * those records to an INI key, a storage kind and the property that applies the value.
 * ReadDevConfig fills an image from the card through a caller-supplied ParamReader; it covers part
 * of the fields and leaves the others at their defaults.
 */
#pragma once
// The configuration image of a simulated card: one header of device and
// robot settings and one record per axis. The same bytes are the ".bin"
// configuration file and the target of the INI reader; the image that a
// device open builds holds the firmware's raw answers (pulses, thousandths),
// a loaded image holds user units.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "mvx/error_codes.h"
#include "simcard/driver/feature_block.h"

namespace tessa {

// Settings that exist once per card. ReadDevConfig fills the fields from ref_plane on, out of
// parameter group 0; the device words and csys, jog_axis and vector_enable have no read there and
// stay 0. The field comments give byte offset, INI key and property id, and must agree with
// kConfigHeaderFields.
struct ConfigImageHeader {
  std::uint32_t emg_logic;               // +0   "EmgLogic"             device 220
  std::uint32_t emg_filter_time;         // +4   "EmgFilterTime"        device 222
  std::uint32_t multi_cmp_axis_enable;   // +8   "MultiCmpAxisEnable"   device 223
  std::uint32_t multi_cmp_out_channel;   // +12  "MultiCmpOutChannel"   device 224
  std::uint32_t multi_cmp_pulse_logic;   // +16  "MultiCmpPulseLogic"   device 225
  std::uint32_t multi_cmp_pulse_width;   // +20  "MultiCmpPulseWidth"   device 226
  std::uint32_t multi_trig_pulse_mode;   // +24  "MultiTrigPulseMode"   device 266
  std::uint32_t multi_trig_auto_empty_en;// +28  "MultiTrigAutoEmptyEn" device 269
  // Bytes 32 to 39. They belong to the file format, so they have to stay even though no table row
  // names them.
  std::uint8_t reserved_32[8];
  std::uint32_t csys;                    // +40  "CSys"            robot 1207
  std::uint32_t jog_axis;                // +44  "JogAxis"         robot 1208
  // Has an INI key but property 0 in kConfigHeaderFields, so a value can be loaded and kept
  // without any property to send it to.
  std::uint32_t vector_enable;           // +48  "VectorEnable"    never applied
  // First header field that comes from the firmware, as parameter 2312. A failed group read keeps
  // the 0 and does not end the whole read.
  std::uint32_t ref_plane;               // +52  "RefPlane"        robot 1005
  std::uint32_t sf_enable;               // +56  "SFEnable"        robot 1204
  std::uint32_t rz_coupling;             // +60  "RZCoupling"      robot 1209
  // Read from parameter 2580, with the denominator from 2581. Both stay 0 when their reads fail;
  // the default of 1 exists just for the axis pair pls_per_unit and ppu_denominator.
  std::uint32_t rzcf_numerator;          // +64  "RZCFNumerator"   robot 1210
  std::uint32_t rzcf_denominator;        // +68  "RZCFDenominator" robot 1211
  // The one single-byte field of the header. Its table rows use kU8, so a copy by kind moves 1
  // byte and leaves the reserved bytes after it alone.
  std::uint8_t hand_mode;                // +72  "HandMode"        robot 1203
  // Bytes 73 to 79, spelled out so that the double after them lands on 80, a multiple of 8,
  // without hidden padding.
  std::uint8_t reserved_73[7];
  // ReadDevConfig converts the firmware word to double without scaling: a reply of 200000 is held
  // as 200000.0. Whoever uses the image has to know whether it was read from the card or loaded
  // from a file.
  double length_arm1;                    // +80  "LengthArm1"      robot 1200
  double length_arm2;                    // +88  "LengthArm2"      robot 1201
  double length_arm3;                    // +96  "LengthArm3"      robot 1202
  // Bytes 104 to 119, the gap between the arm lengths and the motion profile.
  std::uint8_t reserved_104[16];
  // The five profile values come from parameters 2305 to 2309 in this same order, low before high
  // and acc before dec. The axis records below store these pairs the other way round.
  double vel_low;                        // +120 "VelLow"          robot 1000
  double vel_high;                       // +128 "VelHigh"         robot 1001
  double acc;                            // +136 "Acc"             robot 1002
  double dec;                            // +144 "Dec"             robot 1003
  double jerk;                           // +152 "Jerk"            robot 1004
};
// The last double starts at 152 and takes 8 bytes, giving 160. That is also where the first axis
// record begins, so growth here would shift all the axes.
static_assert(sizeof(ConfigImageHeader) == 160);
// The asserts pick fields at the edges of the blocks: the last device word, the first word after a
// gap, the byte field and the doubles around the reserved areas. A change in between shows up in
// one of them or in the size.
static_assert(offsetof(ConfigImageHeader, multi_trig_auto_empty_en) == 28);
static_assert(offsetof(ConfigImageHeader, csys) == 40);
static_assert(offsetof(ConfigImageHeader, rzcf_denominator) == 68);
static_assert(offsetof(ConfigImageHeader, hand_mode) == 72);
static_assert(offsetof(ConfigImageHeader, length_arm1) == 80);
static_assert(offsetof(ConfigImageHeader, length_arm3) == 96);
static_assert(offsetof(ConfigImageHeader, vel_low) == 120);
static_assert(offsetof(ConfigImageHeader, jerk) == 152);

// Settings of one axis. ReadDevConfig fills 28 of these fields from the firmware and sets
// feedback_ratio itself; the others stay 0 in an image built that way. Doubles and 4-byte words
// are arranged so that each double falls on a multiple of 8, with reserved bytes where the layout
// has a gap. A new field has to take reserved space, or the file format and the asserts below
// change.
struct ConfigImageAxis {
  // Numerator of the unit factor, property 551. AxUnitFactor describes the factor as this over
  // property 657: 10000 over 4 gives 2500 pulses per user unit.
  std::uint32_t pls_per_unit; // +0
  // Divisor of the unit factor. ReadDevConfig starts it at 1, so a failed read gives a plain
  // divisor; a successful read that returns 0 is stored as 0.
  std::uint32_t ppu_denominator; // +4
  // This and the next three maxima are the axis values whose failed read ends ReadDevConfig. The
  // other axis reads let the field keep its default.
  double max_vel;             // +8
  double max_acc;             // +16
  double max_dec;             // +24
  // Has neither an INI key nor a property in kConfigAxisFields. Parameter 1592 is its source when
  // the image is read from the card.
  double max_jerk;            // +32
  // Filled from parameter 1719, which is asked for after the home and jog profiles although the
  // field stands before them.
  double kill_dec;            // +40
  // High comes before low and dec before acc, against the order of the ids: property 401 is
  // vel_low at +56 and 402 is vel_high at +48. Filling these fields by counting ids upward would
  // swap each pair.
  double vel_high;            // +48
  double vel_low;             // +56
  double dec;                 // +64
  double acc;                 // +72
  // No INI key sets it, but it has property 405 and is read from parameter 1285.
  double jerk;                // +80
  // Bytes 88 to 95, between the normal profile and the home profile.
  std::uint8_t reserved_88[8];
  // Same swapped order as the normal profile: parameter 1295 goes to home_vel_low at +104 and 1296
  // to this field at +96.
  double home_vel_high;       // +96
  double home_vel_low;        // +104
  double home_dec;            // +112
  double home_acc;            // +120
  double home_jerk;           // +128
  // Reachable through property 444 but not through an INI key, and not read from the firmware by
  // ReadDevConfig, so it is 0 in an image built there.
  double home_jerk_percent;   // +136
  // The jog profile repeats the high, low, dec, acc, jerk order. Its parameters run from 1723 for
  // the low velocity to 1727 for the jerk.
  double jog_vel_high;        // +144
  double jog_vel_low;         // +152
  double jog_dec;             // +160
  double jog_acc;             // +168
  double jog_jerk;            // +176
  // Stands between two jog fields without being part of the jog profile. It has property 700 and
  // no INI key.
  double max_error_cnt;       // +184
  // Property 727, no INI key and no firmware read, like home_jerk_percent.
  double jog_jerk_percent;    // +192
  // Here a run of four 4-byte words begins. They take 16 bytes, so the double that follows stays
  // aligned at 216. ReadDevConfig reads none of the four.
  std::uint32_t pls_in_mde;   // +200
  std::uint32_t pls_in_logic; // +204
  std::uint32_t pls_in_max_freq; // +208
  std::uint32_t pls_out_mde;  // +212
  // ReadDevConfig sets it to 1.0 without asking the firmware. An INI reader that goes by the table
  // cannot change it, since its key there is nullptr; property 683 applies it.
  double feedback_ratio;      // +216
  // This word and the next two are named by their property ids, 684 to 686. They have no INI keys.
  std::uint32_t param_684;    // +224
  std::uint32_t param_685;    // +228
  std::uint32_t param_686;    // +232
  // From here to el_react the fields have INI keys and properties but no firmware read, so 0 in an
  // image from the card means not read and not a reported setting.
  std::uint32_t alm_enable;   // +236
  std::uint32_t alm_logic;    // +240
  std::uint32_t alm_react;    // +244
  std::uint32_t inp_enable;   // +248
  std::uint32_t inp_logic;    // +252
  std::uint32_t erc_logic;    // +256
  std::uint32_t erc_en_mde;   // +260
  std::uint32_t el_enable;    // +264
  std::uint32_t el_logic;     // +268
  // Signed, as is mel_logic, while the other logic fields are unsigned; the table marks both kI32.
  // Their properties are 704 and 705, far from the 574 to 576 of the el fields around them.
  std::int32_t pel_logic;     // +272
  std::int32_t mel_logic;     // +276
  std::uint32_t el_react;     // +280
  // In the sw group mel stands before pel, the reverse of pel_logic and mel_logic just above and
  // of the tolerance fields from +392 on. Parameters 1613 and 1614 fill the two enables.
  std::uint32_t sw_mel_enable; // +284
  std::uint32_t sw_pel_enable; // +288
  // The two react words are not read from the card, although the enables before them and the
  // values after them are.
  std::uint32_t sw_mel_react; // +292
  std::uint32_t sw_pel_react; // +296
  // Signed, because a limit may lie below zero: the word 0xFFFFFC18 reads as -1000. ReadDevConfig
  // copies the bits of parameter 1617 unchanged.
  std::int32_t sw_mel_value;  // +300
  // Read from parameter 1618. Both values are 4-byte integers, so an image in user units can hold
  // whole units here and no fraction.
  std::int32_t sw_pel_value;  // +304
  std::uint32_t org_logic;    // +308
  std::uint32_t org_react;    // +312
  std::uint32_t ez_logic;     // +316
  // Not read by ReadDevConfig, while the next two home fields are, from parameters 1287 and 1288.
  std::uint32_t home_mode_ex; // +320
  std::uint32_t home_ex_switch_mode; // +324
  // A double in the middle of 4-byte words; the offset 328 is a multiple of 8, so it needs no
  // padding. The firmware word is converted as unsigned, which means the stored value cannot be
  // negative after a read.
  double home_cross_dis;      // +328
  // Four words from here to backlash_vel bring the next double to 352, again a multiple of 8.
  // Inserting a single word among them would make the compiler add padding and trip the asserts.
  std::uint32_t home_reset_enable; // +336
  std::uint32_t backlash_enable; // +340
  std::uint32_t backlash_pulses; // +344
  // A 4-byte integer, unlike the velocities of the motion profiles, which are doubles. Code that
  // treats velocities alike must go by the kind in the table.
  std::uint32_t backlash_vel; // +348
  // With home_offset_vel the last double of the record; from +368 on there are 4-byte words and
  // reserved bytes.
  double home_offset_distance; // +352
  double home_offset_vel;     // +360
  // The cmp words do not follow their ids to the end: offsets 368 to 388 carry properties 603,
  // 604, 606, 607, 608 and then 605.
  std::uint32_t cmp_src;      // +368
  std::uint32_t cmp_method;   // +372
  std::uint32_t cmp_pulse_logic; // +376
  std::uint32_t cmp_pulse_width; // +380
  std::uint32_t cmp_enable;   // +384
  std::uint32_t cmp_pulse_mode; // +388
  // Tolerance fields come as two enables and then two values, pel before mel, first for the plain
  // pair and then for the sw pair. The ids group by side instead: 666 to 669 for pel and 671 to
  // 674 for mel, with 670 used by cmp_pulse_width_ex.
  std::uint32_t pel_tolerance_enable; // +392
  std::uint32_t mel_tolerance_enable; // +396
  std::uint32_t pel_tolerance_value; // +400
  std::uint32_t mel_tolerance_value; // +404
  std::uint32_t sw_pel_tolerance_enable; // +408
  std::uint32_t sw_mel_tolerance_enable; // +412
  std::uint32_t sw_pel_tolerance_value; // +416
  std::uint32_t sw_mel_tolerance_value; // +420
  // Separate from cmp_pulse_width at +380, with its own INI key and property 670. Setting one does
  // not touch the other in the image.
  std::uint32_t cmp_pulse_width_ex; // +424
  std::uint32_t latch_logic;  // +428
  // Property 631, although the neighbouring latch_logic has 601; the ids cannot be derived from
  // the offsets in this part of the record.
  std::uint32_t latch_en;     // +432
  std::uint32_t gen_do_enable; // +436
  // Bytes 440 to 447, kept so that ext_pulse_num stays at 448.
  std::uint8_t reserved_440[8];
  std::uint32_t ext_pulse_num; // +448
  std::uint32_t ext_pulse_in_mode; // +452
  std::uint32_t ext_preset_num; // +456
  std::uint32_t cam_do_enable; // +460
  // The INI keys of the two limits are spelled "CamDOLoLimit" and "CamDOHiLimit" with a capital
  // DO, while the other cam keys use "CamDo". A reader that compares case needs the exact spelling
  // of the table.
  std::uint32_t cam_do_lo_limit; // +464
  std::uint32_t cam_do_hi_limit; // +468
  std::uint32_t cam_do_cmp_src; // +472
  std::uint32_t cam_do_logic; // +476
  std::uint32_t module_range; // +480
  std::uint32_t sim_start_source; // +484
  // Twelve stop words for inputs 1, 2, 4 and 5, with no input 3. The record groups them by kind:
  // four enables, four logics, four reacts. The properties group by input in the order enable,
  // react, logic, so input 2 has 638, 639 and 640 at offsets 492, 524 and 508.
  std::uint32_t in1_stop_enable; // +488
  std::uint32_t in2_stop_enable; // +492
  std::uint32_t in4_stop_enable; // +496
  std::uint32_t in5_stop_enable; // +500
  std::uint32_t in1_stop_logic; // +504
  std::uint32_t in2_stop_logic; // +508
  std::uint32_t in4_stop_logic; // +512
  std::uint32_t in5_stop_logic; // +516
  std::uint32_t in1_stop_react; // +520
  std::uint32_t in2_stop_react; // +524
  std::uint32_t in4_stop_react; // +528
  std::uint32_t in5_stop_react; // +532
  // The six latch_buf words match properties 647 to 652 in order.
  std::uint32_t latch_buf_enable; // +536
  std::uint32_t latch_buf_min_dist; // +540
  std::uint32_t latch_buf_event_num; // +544
  std::uint32_t latch_buf_source; // +548
  std::uint32_t latch_buf_axis_id; // +552
  std::uint32_t latch_buf_edge; // +556
  // Eight filter times in step with properties 675 to 682: offset = 560 + 4 x (id - 675). For
  // property 680 that is 580, org_filter_time, which stands between inputs 2 and 4.
  std::uint32_t alm_filter_time; // +560
  std::uint32_t lmtp_filter_time; // +564
  std::uint32_t lmtn_filter_time; // +568
  std::uint32_t in1_filter_time; // +572
  std::uint32_t in2_filter_time; // +576
  std::uint32_t org_filter_time; // +580
  std::uint32_t in4_filter_time; // +584
  std::uint32_t in5_filter_time; // +588
  // Kept per axis, unlike the other multi_cmp settings, which are in the header.
  std::uint32_t multi_cmp_deviation; // +592
  std::uint32_t jog_vl_time;  // +596
  std::uint32_t pulse_out_reverse; // +600
  // Fills the record up to 608, a multiple of 8. In the array of axes this keeps the doubles of
  // the following record aligned.
  std::uint8_t reserved_604[4];
};
// The records lie back to back in the image, so a change of this size would move axis 1 and all
// later axes.
static_assert(sizeof(ConfigImageAxis) == 608);
// From here each field except the reserved ones has its offset pinned. ReadDevConfig's tables
// write to plain numeric offsets, so a moved field would otherwise receive another field's value
// without a compile error.
static_assert(offsetof(ConfigImageAxis, pls_per_unit) == 0);
static_assert(offsetof(ConfigImageAxis, ppu_denominator) == 4);
static_assert(offsetof(ConfigImageAxis, max_vel) == 8);
static_assert(offsetof(ConfigImageAxis, max_acc) == 16);
static_assert(offsetof(ConfigImageAxis, max_dec) == 24);
static_assert(offsetof(ConfigImageAxis, max_jerk) == 32);
static_assert(offsetof(ConfigImageAxis, kill_dec) == 40);
static_assert(offsetof(ConfigImageAxis, vel_high) == 48);
static_assert(offsetof(ConfigImageAxis, vel_low) == 56);
static_assert(offsetof(ConfigImageAxis, dec) == 64);
static_assert(offsetof(ConfigImageAxis, acc) == 72);
static_assert(offsetof(ConfigImageAxis, jerk) == 80);
// Confirms the 8 reserved bytes after jerk: 80 + 8 + 8 = 96.
static_assert(offsetof(ConfigImageAxis, home_vel_high) == 96);
static_assert(offsetof(ConfigImageAxis, home_vel_low) == 104);
static_assert(offsetof(ConfigImageAxis, home_dec) == 112);
static_assert(offsetof(ConfigImageAxis, home_acc) == 120);
static_assert(offsetof(ConfigImageAxis, home_jerk) == 128);
static_assert(offsetof(ConfigImageAxis, home_jerk_percent) == 136);
static_assert(offsetof(ConfigImageAxis, jog_vel_high) == 144);
static_assert(offsetof(ConfigImageAxis, jog_vel_low) == 152);
static_assert(offsetof(ConfigImageAxis, jog_dec) == 160);
static_assert(offsetof(ConfigImageAxis, jog_acc) == 168);
static_assert(offsetof(ConfigImageAxis, jog_jerk) == 176);
static_assert(offsetof(ConfigImageAxis, max_error_cnt) == 184);
static_assert(offsetof(ConfigImageAxis, jog_jerk_percent) == 192);
static_assert(offsetof(ConfigImageAxis, pls_in_mde) == 200);
static_assert(offsetof(ConfigImageAxis, pls_in_logic) == 204);
static_assert(offsetof(ConfigImageAxis, pls_in_max_freq) == 208);
static_assert(offsetof(ConfigImageAxis, pls_out_mde) == 212);
// Pins the offset ReadDevConfig's read tables skip; the field is set by name there.
static_assert(offsetof(ConfigImageAxis, feedback_ratio) == 216);
static_assert(offsetof(ConfigImageAxis, param_684) == 224);
static_assert(offsetof(ConfigImageAxis, param_685) == 228);
static_assert(offsetof(ConfigImageAxis, param_686) == 232);
static_assert(offsetof(ConfigImageAxis, alm_enable) == 236);
static_assert(offsetof(ConfigImageAxis, alm_logic) == 240);
static_assert(offsetof(ConfigImageAxis, alm_react) == 244);
static_assert(offsetof(ConfigImageAxis, inp_enable) == 248);
static_assert(offsetof(ConfigImageAxis, inp_logic) == 252);
static_assert(offsetof(ConfigImageAxis, erc_logic) == 256);
static_assert(offsetof(ConfigImageAxis, erc_en_mde) == 260);
static_assert(offsetof(ConfigImageAxis, el_enable) == 264);
static_assert(offsetof(ConfigImageAxis, el_logic) == 268);
static_assert(offsetof(ConfigImageAxis, pel_logic) == 272);
static_assert(offsetof(ConfigImageAxis, mel_logic) == 276);
static_assert(offsetof(ConfigImageAxis, el_react) == 280);
static_assert(offsetof(ConfigImageAxis, sw_mel_enable) == 284);
static_assert(offsetof(ConfigImageAxis, sw_pel_enable) == 288);
static_assert(offsetof(ConfigImageAxis, sw_mel_react) == 292);
static_assert(offsetof(ConfigImageAxis, sw_pel_react) == 296);
// The numeric row for parameter 1617 depends on this offset and on 304 for the next field.
static_assert(offsetof(ConfigImageAxis, sw_mel_value) == 300);
static_assert(offsetof(ConfigImageAxis, sw_pel_value) == 304);
static_assert(offsetof(ConfigImageAxis, org_logic) == 308);
static_assert(offsetof(ConfigImageAxis, org_react) == 312);
static_assert(offsetof(ConfigImageAxis, ez_logic) == 316);
static_assert(offsetof(ConfigImageAxis, home_mode_ex) == 320);
static_assert(offsetof(ConfigImageAxis, home_ex_switch_mode) == 324);
static_assert(offsetof(ConfigImageAxis, home_cross_dis) == 328);
static_assert(offsetof(ConfigImageAxis, home_reset_enable) == 336);
static_assert(offsetof(ConfigImageAxis, backlash_enable) == 340);
static_assert(offsetof(ConfigImageAxis, backlash_pulses) == 344);
static_assert(offsetof(ConfigImageAxis, backlash_vel) == 348);
static_assert(offsetof(ConfigImageAxis, home_offset_distance) == 352);
static_assert(offsetof(ConfigImageAxis, home_offset_vel) == 360);
static_assert(offsetof(ConfigImageAxis, cmp_src) == 368);
static_assert(offsetof(ConfigImageAxis, cmp_method) == 372);
static_assert(offsetof(ConfigImageAxis, cmp_pulse_logic) == 376);
static_assert(offsetof(ConfigImageAxis, cmp_pulse_width) == 380);
static_assert(offsetof(ConfigImageAxis, cmp_enable) == 384);
static_assert(offsetof(ConfigImageAxis, cmp_pulse_mode) == 388);
static_assert(offsetof(ConfigImageAxis, pel_tolerance_enable) == 392);
static_assert(offsetof(ConfigImageAxis, mel_tolerance_enable) == 396);
static_assert(offsetof(ConfigImageAxis, pel_tolerance_value) == 400);
static_assert(offsetof(ConfigImageAxis, mel_tolerance_value) == 404);
static_assert(offsetof(ConfigImageAxis, sw_pel_tolerance_enable) == 408);
static_assert(offsetof(ConfigImageAxis, sw_mel_tolerance_enable) == 412);
static_assert(offsetof(ConfigImageAxis, sw_pel_tolerance_value) == 416);
static_assert(offsetof(ConfigImageAxis, sw_mel_tolerance_value) == 420);
static_assert(offsetof(ConfigImageAxis, cmp_pulse_width_ex) == 424);
static_assert(offsetof(ConfigImageAxis, latch_logic) == 428);
static_assert(offsetof(ConfigImageAxis, latch_en) == 432);
static_assert(offsetof(ConfigImageAxis, gen_do_enable) == 436);
// The reserved block ends here: 436 + 4 + 8 = 448.
static_assert(offsetof(ConfigImageAxis, ext_pulse_num) == 448);
static_assert(offsetof(ConfigImageAxis, ext_pulse_in_mode) == 452);
static_assert(offsetof(ConfigImageAxis, ext_preset_num) == 456);
static_assert(offsetof(ConfigImageAxis, cam_do_enable) == 460);
static_assert(offsetof(ConfigImageAxis, cam_do_lo_limit) == 464);
static_assert(offsetof(ConfigImageAxis, cam_do_hi_limit) == 468);
static_assert(offsetof(ConfigImageAxis, cam_do_cmp_src) == 472);
static_assert(offsetof(ConfigImageAxis, cam_do_logic) == 476);
static_assert(offsetof(ConfigImageAxis, module_range) == 480);
static_assert(offsetof(ConfigImageAxis, sim_start_source) == 484);
static_assert(offsetof(ConfigImageAxis, in1_stop_enable) == 488);
static_assert(offsetof(ConfigImageAxis, in2_stop_enable) == 492);
static_assert(offsetof(ConfigImageAxis, in4_stop_enable) == 496);
static_assert(offsetof(ConfigImageAxis, in5_stop_enable) == 500);
static_assert(offsetof(ConfigImageAxis, in1_stop_logic) == 504);
static_assert(offsetof(ConfigImageAxis, in2_stop_logic) == 508);
static_assert(offsetof(ConfigImageAxis, in4_stop_logic) == 512);
static_assert(offsetof(ConfigImageAxis, in5_stop_logic) == 516);
static_assert(offsetof(ConfigImageAxis, in1_stop_react) == 520);
static_assert(offsetof(ConfigImageAxis, in2_stop_react) == 524);
static_assert(offsetof(ConfigImageAxis, in4_stop_react) == 528);
static_assert(offsetof(ConfigImageAxis, in5_stop_react) == 532);
static_assert(offsetof(ConfigImageAxis, latch_buf_enable) == 536);
static_assert(offsetof(ConfigImageAxis, latch_buf_min_dist) == 540);
static_assert(offsetof(ConfigImageAxis, latch_buf_event_num) == 544);
static_assert(offsetof(ConfigImageAxis, latch_buf_source) == 548);
static_assert(offsetof(ConfigImageAxis, latch_buf_axis_id) == 552);
static_assert(offsetof(ConfigImageAxis, latch_buf_edge) == 556);
static_assert(offsetof(ConfigImageAxis, alm_filter_time) == 560);
static_assert(offsetof(ConfigImageAxis, lmtp_filter_time) == 564);
static_assert(offsetof(ConfigImageAxis, lmtn_filter_time) == 568);
static_assert(offsetof(ConfigImageAxis, in1_filter_time) == 572);
static_assert(offsetof(ConfigImageAxis, in2_filter_time) == 576);
static_assert(offsetof(ConfigImageAxis, org_filter_time) == 580);
static_assert(offsetof(ConfigImageAxis, in4_filter_time) == 584);
static_assert(offsetof(ConfigImageAxis, in5_filter_time) == 588);
static_assert(offsetof(ConfigImageAxis, multi_cmp_deviation) == 592);
static_assert(offsetof(ConfigImageAxis, jog_vl_time) == 596);
// Last named field; 600 + 4 plus the 4 reserved bytes makes the record size of 608.
static_assert(offsetof(ConfigImageAxis, pulse_out_reverse) == 600);

// Axis n begins at 160 + 608 x n, so axis 3 is at byte 1984. There is room for kMaxAxes records
// whatever the card's axis count; ReadDevConfig leaves the records beyond the count zeroed,
// including their unit factor words.
struct ConfigImage {
  ConfigImageHeader header;
  ConfigImageAxis axes[kMaxAxes];
};
// 160 + 8 x 608 = 5024, so this holds with kMaxAxes at 8. Another maximum changes the size of the
// image and of the file made from the same bytes.
static_assert(sizeof(ConfigImage) == 5024);
// Shows that no padding slips in between the header and the first axis.
static_assert(offsetof(ConfigImage, axes) == 160);

// One field of the image, for the readers and appliers that walk it by key.
enum class FieldKind : std::uint8_t { kU8, kU32, kI32, kF64 };
// Key and property are independent of each other: "VectorEnable" has a key and no property, jerk
// of the axis has a property and no key, and max_jerk has neither. A walker has to test the one it
// uses and skip the row when it is absent.
struct ConfigField {
  // Test for nullptr before comparing; nine rows of the axis table have no key.
  const char* key;        // INI key, nullptr for a field that no key sets
  // Counted from the start of the header or of the axis record, not of the image. For vel_high of
  // axis 2 the image offset is 160 + 2 x 608 + 48 = 1424.
  std::size_t offset;     // within its record
  // Decides how many bytes belong to the field: 1 for kU8, 4 for kU32 and kI32, 8 for kF64. It
  // must match the member's declared type, which the compiler does not check.
  FieldKind kind;
  // The header table mixes device ids such as 220 with robot ids such as 1207, so the id alone
  // does not say which kind of handle takes it; the comments in ConfigImageHeader do.
  std::uint32_t property; // property that applies it, 0 for none
};

// Fields of ConfigImageHeader: offsets 0..28 belong to section
// "Device Config", 40..152 to "SCARA Config".
inline constexpr ConfigField kConfigHeaderFields[] = {
    {"EmgLogic", offsetof(ConfigImageHeader, emg_logic), FieldKind::kU32, 220},
    {"EmgFilterTime", offsetof(ConfigImageHeader, emg_filter_time), FieldKind::kU32, 222},
    {"MultiCmpAxisEnable", offsetof(ConfigImageHeader, multi_cmp_axis_enable), FieldKind::kU32, 223},
    {"MultiCmpOutChannel", offsetof(ConfigImageHeader, multi_cmp_out_channel), FieldKind::kU32, 224},
    {"MultiCmpPulseLogic", offsetof(ConfigImageHeader, multi_cmp_pulse_logic), FieldKind::kU32, 225},
    {"MultiCmpPulseWidth", offsetof(ConfigImageHeader, multi_cmp_pulse_width), FieldKind::kU32, 226},
    {"MultiTrigPulseMode", offsetof(ConfigImageHeader, multi_trig_pulse_mode), FieldKind::kU32, 266},
    {"MultiTrigAutoEmptyEn", offsetof(ConfigImageHeader, multi_trig_auto_empty_en), FieldKind::kU32, 269},
    {"CSys", offsetof(ConfigImageHeader, csys), FieldKind::kU32, 1207},
    {"JogAxis", offsetof(ConfigImageHeader, jog_axis), FieldKind::kU32, 1208},
    {"VectorEnable", offsetof(ConfigImageHeader, vector_enable), FieldKind::kU32, 0},
    {"RefPlane", offsetof(ConfigImageHeader, ref_plane), FieldKind::kU32, 1005},
    {"SFEnable", offsetof(ConfigImageHeader, sf_enable), FieldKind::kU32, 1204},
    {"RZCoupling", offsetof(ConfigImageHeader, rz_coupling), FieldKind::kU32, 1209},
    {"RZCFNumerator", offsetof(ConfigImageHeader, rzcf_numerator), FieldKind::kU32, 1210},
    {"RZCFDenominator", offsetof(ConfigImageHeader, rzcf_denominator), FieldKind::kU32, 1211},
    {"HandMode", offsetof(ConfigImageHeader, hand_mode), FieldKind::kU8, 1203},
    {"LengthArm1", offsetof(ConfigImageHeader, length_arm1), FieldKind::kF64, 1200},
    {"LengthArm2", offsetof(ConfigImageHeader, length_arm2), FieldKind::kF64, 1201},
    {"LengthArm3", offsetof(ConfigImageHeader, length_arm3), FieldKind::kF64, 1202},
    {"VelLow", offsetof(ConfigImageHeader, vel_low), FieldKind::kF64, 1000},
    {"VelHigh", offsetof(ConfigImageHeader, vel_high), FieldKind::kF64, 1001},
    {"Acc", offsetof(ConfigImageHeader, acc), FieldKind::kF64, 1002},
    {"Dec", offsetof(ConfigImageHeader, dec), FieldKind::kF64, 1003},
    {"Jerk", offsetof(ConfigImageHeader, jerk), FieldKind::kF64, 1004},
};

// Fields of ConfigImageAxis, section "Axis <n> Config".
inline constexpr ConfigField kConfigAxisFields[] = {
    {"PlsPerUnit", offsetof(ConfigImageAxis, pls_per_unit), FieldKind::kU32, 551},
    {"PPUDenominator", offsetof(ConfigImageAxis, ppu_denominator), FieldKind::kU32, 657},
    {"MaxVel", offsetof(ConfigImageAxis, max_vel), FieldKind::kF64, 553},
    {"MaxAcc", offsetof(ConfigImageAxis, max_acc), FieldKind::kF64, 554},
    {"MaxDec", offsetof(ConfigImageAxis, max_dec), FieldKind::kF64, 555},
    {nullptr, offsetof(ConfigImageAxis, max_jerk), FieldKind::kF64, 0},
    {"KillDec", offsetof(ConfigImageAxis, kill_dec), FieldKind::kF64, 694},
    {"VelHigh", offsetof(ConfigImageAxis, vel_high), FieldKind::kF64, 402},
    {"VelLow", offsetof(ConfigImageAxis, vel_low), FieldKind::kF64, 401},
    {"Dec", offsetof(ConfigImageAxis, dec), FieldKind::kF64, 404},
    {"Acc", offsetof(ConfigImageAxis, acc), FieldKind::kF64, 403},
    {nullptr, offsetof(ConfigImageAxis, jerk), FieldKind::kF64, 405},
    {"HomeVelHigh", offsetof(ConfigImageAxis, home_vel_high), FieldKind::kF64, 416},
    {"HomeVelLow", offsetof(ConfigImageAxis, home_vel_low), FieldKind::kF64, 415},
    {"HomeDec", offsetof(ConfigImageAxis, home_dec), FieldKind::kF64, 418},
    {"HomeAcc", offsetof(ConfigImageAxis, home_acc), FieldKind::kF64, 417},
    {"HomeJerk", offsetof(ConfigImageAxis, home_jerk), FieldKind::kF64, 419},
    {nullptr, offsetof(ConfigImageAxis, home_jerk_percent), FieldKind::kF64, 444},
    {"JogVelHigh", offsetof(ConfigImageAxis, jog_vel_high), FieldKind::kF64, 696},
    {"JogVelLow", offsetof(ConfigImageAxis, jog_vel_low), FieldKind::kF64, 695},
    {"JogDec", offsetof(ConfigImageAxis, jog_dec), FieldKind::kF64, 698},
    {"JogAcc", offsetof(ConfigImageAxis, jog_acc), FieldKind::kF64, 697},
    {"JogJerk", offsetof(ConfigImageAxis, jog_jerk), FieldKind::kF64, 699},
    {nullptr, offsetof(ConfigImageAxis, max_error_cnt), FieldKind::kF64, 700},
    {nullptr, offsetof(ConfigImageAxis, jog_jerk_percent), FieldKind::kF64, 727},
    {"PlsInMde", offsetof(ConfigImageAxis, pls_in_mde), FieldKind::kU32, 557},
    {"PlsInLogic", offsetof(ConfigImageAxis, pls_in_logic), FieldKind::kU32, 558},
    {"PlsInMaxFreq", offsetof(ConfigImageAxis, pls_in_max_freq), FieldKind::kU32, 632},
    {"PlsOutMde", offsetof(ConfigImageAxis, pls_out_mde), FieldKind::kU32, 560},
    {nullptr, offsetof(ConfigImageAxis, feedback_ratio), FieldKind::kF64, 683},
    {nullptr, offsetof(ConfigImageAxis, param_684), FieldKind::kU32, 684},
    {nullptr, offsetof(ConfigImageAxis, param_685), FieldKind::kU32, 685},
    {nullptr, offsetof(ConfigImageAxis, param_686), FieldKind::kU32, 686},
    {"AlmEnable", offsetof(ConfigImageAxis, alm_enable), FieldKind::kU32, 561},
    {"AlmLogic", offsetof(ConfigImageAxis, alm_logic), FieldKind::kU32, 562},
    {"AlmReact", offsetof(ConfigImageAxis, alm_react), FieldKind::kU32, 563},
    {"InpEnable", offsetof(ConfigImageAxis, inp_enable), FieldKind::kU32, 564},
    {"InpLogic", offsetof(ConfigImageAxis, inp_logic), FieldKind::kU32, 565},
    {"ErcLogic", offsetof(ConfigImageAxis, erc_logic), FieldKind::kU32, 566},
    {"ErcEnMde", offsetof(ConfigImageAxis, erc_en_mde), FieldKind::kU32, 569},
    {"ElEnable", offsetof(ConfigImageAxis, el_enable), FieldKind::kU32, 574},
    {"ElLogic", offsetof(ConfigImageAxis, el_logic), FieldKind::kU32, 575},
    {"PelLogic", offsetof(ConfigImageAxis, pel_logic), FieldKind::kI32, 704},
    {"MelLogic", offsetof(ConfigImageAxis, mel_logic), FieldKind::kI32, 705},
    {"ElReact", offsetof(ConfigImageAxis, el_react), FieldKind::kU32, 576},
    {"SwMelEnable", offsetof(ConfigImageAxis, sw_mel_enable), FieldKind::kU32, 577},
    {"SwPelEnable", offsetof(ConfigImageAxis, sw_pel_enable), FieldKind::kU32, 578},
    {"SwMelReact", offsetof(ConfigImageAxis, sw_mel_react), FieldKind::kU32, 579},
    {"SwPelReact", offsetof(ConfigImageAxis, sw_pel_react), FieldKind::kU32, 580},
    {"SwMelValue", offsetof(ConfigImageAxis, sw_mel_value), FieldKind::kI32, 581},
    {"SwPelValue", offsetof(ConfigImageAxis, sw_pel_value), FieldKind::kI32, 582},
    {"OrgLogic", offsetof(ConfigImageAxis, org_logic), FieldKind::kU32, 589},
    {"OrgReact", offsetof(ConfigImageAxis, org_react), FieldKind::kU32, 634},
    {"EzLogic", offsetof(ConfigImageAxis, ez_logic), FieldKind::kU32, 591},
    {"HomeModeEx", offsetof(ConfigImageAxis, home_mode_ex), FieldKind::kU32, 406},
    {"HomeExSwitchMode", offsetof(ConfigImageAxis, home_ex_switch_mode), FieldKind::kU32, 407},
    {"HomeCrossDis", offsetof(ConfigImageAxis, home_cross_dis), FieldKind::kF64, 408},
    {"HomeResetEnable", offsetof(ConfigImageAxis, home_reset_enable), FieldKind::kU32, 602},
    {"BacklashEnable", offsetof(ConfigImageAxis, backlash_enable), FieldKind::kU32, 593},
    {"BacklashPulses", offsetof(ConfigImageAxis, backlash_pulses), FieldKind::kU32, 594},
    {"BacklashVel", offsetof(ConfigImageAxis, backlash_vel), FieldKind::kU32, 630},
    {"HomeOffsetDistance", offsetof(ConfigImageAxis, home_offset_distance), FieldKind::kF64, 653},
    {"HomeOffsetVel", offsetof(ConfigImageAxis, home_offset_vel), FieldKind::kF64, 654},
    {"CmpSrc", offsetof(ConfigImageAxis, cmp_src), FieldKind::kU32, 603},
    {"CmpMethod", offsetof(ConfigImageAxis, cmp_method), FieldKind::kU32, 604},
    {"CmpPulseLogic", offsetof(ConfigImageAxis, cmp_pulse_logic), FieldKind::kU32, 606},
    {"CmpPulseWidth", offsetof(ConfigImageAxis, cmp_pulse_width), FieldKind::kU32, 607},
    {"CmpEnable", offsetof(ConfigImageAxis, cmp_enable), FieldKind::kU32, 608},
    {"CmpPulseMode", offsetof(ConfigImageAxis, cmp_pulse_mode), FieldKind::kU32, 605},
    {"PelToleranceEnable", offsetof(ConfigImageAxis, pel_tolerance_enable), FieldKind::kU32, 666},
    {"MelToleranceEnable", offsetof(ConfigImageAxis, mel_tolerance_enable), FieldKind::kU32, 671},
    {"PelToleranceValue", offsetof(ConfigImageAxis, pel_tolerance_value), FieldKind::kU32, 667},
    {"MelToleranceValue", offsetof(ConfigImageAxis, mel_tolerance_value), FieldKind::kU32, 672},
    {"SwPelToleranceEnable", offsetof(ConfigImageAxis, sw_pel_tolerance_enable), FieldKind::kU32, 668},
    {"SwMelToleranceEnable", offsetof(ConfigImageAxis, sw_mel_tolerance_enable), FieldKind::kU32, 673},
    {"SwPelToleranceValue", offsetof(ConfigImageAxis, sw_pel_tolerance_value), FieldKind::kU32, 669},
    {"SwMelToleranceValue", offsetof(ConfigImageAxis, sw_mel_tolerance_value), FieldKind::kU32, 674},
    {"CmpPulseWidthEx", offsetof(ConfigImageAxis, cmp_pulse_width_ex), FieldKind::kU32, 670},
    {"LatchLogic", offsetof(ConfigImageAxis, latch_logic), FieldKind::kU32, 601},
    {"LatchEn", offsetof(ConfigImageAxis, latch_en), FieldKind::kU32, 631},
    {"GenDoEnable", offsetof(ConfigImageAxis, gen_do_enable), FieldKind::kU32, 610},
    {"ExtPulseNum", offsetof(ConfigImageAxis, ext_pulse_num), FieldKind::kU32, 613},
    {"ExtPulseInMode", offsetof(ConfigImageAxis, ext_pulse_in_mode), FieldKind::kU32, 617},
    {"ExtPresetNum", offsetof(ConfigImageAxis, ext_preset_num), FieldKind::kU32, 618},
    {"CamDoEnable", offsetof(ConfigImageAxis, cam_do_enable), FieldKind::kU32, 622},
    {"CamDOLoLimit", offsetof(ConfigImageAxis, cam_do_lo_limit), FieldKind::kU32, 623},
    {"CamDOHiLimit", offsetof(ConfigImageAxis, cam_do_hi_limit), FieldKind::kU32, 624},
    {"CamDoCmpSrc", offsetof(ConfigImageAxis, cam_do_cmp_src), FieldKind::kU32, 627},
    {"CamDoLogic", offsetof(ConfigImageAxis, cam_do_logic), FieldKind::kU32, 628},
    {"ModuleRange", offsetof(ConfigImageAxis, module_range), FieldKind::kU32, 629},
    {"SimStartSource", offsetof(ConfigImageAxis, sim_start_source), FieldKind::kU32, 633},
    {"IN1StopEnable", offsetof(ConfigImageAxis, in1_stop_enable), FieldKind::kU32, 635},
    {"IN2StopEnable", offsetof(ConfigImageAxis, in2_stop_enable), FieldKind::kU32, 638},
    {"IN4StopEnable", offsetof(ConfigImageAxis, in4_stop_enable), FieldKind::kU32, 641},
    {"IN5StopEnable", offsetof(ConfigImageAxis, in5_stop_enable), FieldKind::kU32, 644},
    {"IN1StopLogic", offsetof(ConfigImageAxis, in1_stop_logic), FieldKind::kU32, 637},
    {"IN2StopLogic", offsetof(ConfigImageAxis, in2_stop_logic), FieldKind::kU32, 640},
    {"IN4StopLogic", offsetof(ConfigImageAxis, in4_stop_logic), FieldKind::kU32, 643},
    {"IN5StopLogic", offsetof(ConfigImageAxis, in5_stop_logic), FieldKind::kU32, 646},
    {"IN1StopReact", offsetof(ConfigImageAxis, in1_stop_react), FieldKind::kU32, 636},
    {"IN2StopReact", offsetof(ConfigImageAxis, in2_stop_react), FieldKind::kU32, 639},
    {"IN4StopReact", offsetof(ConfigImageAxis, in4_stop_react), FieldKind::kU32, 642},
    {"IN5StopReact", offsetof(ConfigImageAxis, in5_stop_react), FieldKind::kU32, 645},
    {"LatchBufEnable", offsetof(ConfigImageAxis, latch_buf_enable), FieldKind::kU32, 647},
    {"LatchBufMinDist", offsetof(ConfigImageAxis, latch_buf_min_dist), FieldKind::kU32, 648},
    {"LatchBufEventNum", offsetof(ConfigImageAxis, latch_buf_event_num), FieldKind::kU32, 649},
    {"LatchBufSource", offsetof(ConfigImageAxis, latch_buf_source), FieldKind::kU32, 650},
    {"LatchBufAxisID", offsetof(ConfigImageAxis, latch_buf_axis_id), FieldKind::kU32, 651},
    {"LatchBufEdge", offsetof(ConfigImageAxis, latch_buf_edge), FieldKind::kU32, 652},
    {"ALMFilterTime", offsetof(ConfigImageAxis, alm_filter_time), FieldKind::kU32, 675},
    {"LMTPFilterTime", offsetof(ConfigImageAxis, lmtp_filter_time), FieldKind::kU32, 676},
    {"LMTNFilterTime", offsetof(ConfigImageAxis, lmtn_filter_time), FieldKind::kU32, 677},
    {"IN1FilterTime", offsetof(ConfigImageAxis, in1_filter_time), FieldKind::kU32, 678},
    {"IN2FilterTime", offsetof(ConfigImageAxis, in2_filter_time), FieldKind::kU32, 679},
    {"ORGFilterTime", offsetof(ConfigImageAxis, org_filter_time), FieldKind::kU32, 680},
    {"IN4FilterTime", offsetof(ConfigImageAxis, in4_filter_time), FieldKind::kU32, 681},
    {"IN5FilterTime", offsetof(ConfigImageAxis, in5_filter_time), FieldKind::kU32, 682},
    {"MultiCmpDeviation", offsetof(ConfigImageAxis, multi_cmp_deviation), FieldKind::kU32, 687},
    {"JogVLTime", offsetof(ConfigImageAxis, jog_vl_time), FieldKind::kU32, 692},
    {"PulseOutReverse", offsetof(ConfigImageAxis, pulse_out_reverse), FieldKind::kU32, 693},
};

// Reads one word of a firmware parameter (sub-index 0, word count 1) with the
// given index and answers the status; `word` receives the reply's first data
// word whenever a reply came back.
using ParamReader =
    std::function<MvxErrorCode(std::uint8_t index, std::uint32_t id, std::uint32_t& word)>;

// Reads the card's capabilities and configuration in the firmware's fixed
// order (17 device words, 35 axis-feature words, 28 words per axis, 14 words
// of group 0) into fresh blocks, and on success copies them over `features`
// and `image`; on failure both are left as they were and the failing read's
// status is answered. `axis_count` is the count of the open reply; above
// kMaxAxes the blocks could not hold the axes and the call is refused with
// MVX_ERR_INVALID_INPUT_PARAM before any read.
MvxErrorCode ReadDevConfig(const ParamReader& read, std::uint32_t axis_count,
                           FeatureBlock& features, ConfigImage& image);

}  // namespace tessa
