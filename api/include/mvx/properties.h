#ifndef MVX_PROPERTIES_H
#define MVX_PROPERTIES_H

/*
 * Property ids: the numeric names of the settings and read-only facts that
 * Mvx_GetProperty, Mvx_SetProperty and their typed forms read and write.
 * The configuration files, the BASIC runtime's parameter statements and the
 * driver libraries' property tables use the same numbers.
 *
 * Device ids lie in 0 to 269, axis ids in 301 to 727. A few numbers of that range mean something
 * else on a group handle (701 to 705, 709, 710); the group and robot names
 * say which.
 *
 * Each id's comment reads "TYPE[, ACCESS][, UNIT]: what it holds":
 *   TYPE    u32 or i32 (4 bytes: Mvx_GetU32Property, Mvx_SetI32Property and
 *           the like), u64 (8 bytes, Mvx_GetProperty), f64 (8 bytes:
 *           Mvx_GetF64Property, Mvx_SetF64Property), text (zero-terminated:
 *           Mvx_GetStringProperty), u32[16] (64 bytes, Mvx_GetProperty);
 *   ACCESS  read-only: a set answers MVX_ERR_PROPERTY_ID_READ_ONLY, or
 *           MVX_ERR_PROPERTY_ID_NOT_SUPPORTED where the card reads the id
 *           but cannot set it; write-only: a get answers
 *           MVX_ERR_PROPERTY_ID_NOT_SUPPORTED; none: read and write;
 *   UNIT    units, units/s, units/s^2: the axis's user units (the group's
 *           first member's for a group; the robot's length unit for the arm
 *           lengths), converted to whole pulses on the way to the card;
 *           pulses, pulses/s, pulses/s^2, ms, %: as they are; none: a
 *           count, a code, a flag or a bit mask.
 * A value of the wrong width answers MVX_ERR_DATA_SIZE_WRONG; an id "not
 * served by the simulated card" answers MVX_ERR_PROPERTY_ID_NOT_SUPPORTED
 * there.
 *
 * Plain unsigned literals, as the result codes are, so that C, C++, switch
 * labels and the preprocessor can all use them.
 */

/* ---- Device properties ----
 * 0 to 56: the model's words (read only); 201 to 206: the device-open
 * reply; 207 to 221: version texts and words; 220 to 269: firmware
 * parameters of the device. */
/* u32, read-only: motion feature bits of the model (0x2000000 or 0x4000000:
 * it has a robot) */
#define MVX_PROP_DEV_MOTION_FEATURE_FLAGS      0u
#define MVX_PROP_DEV_AXIS_COUNT                1u    /* u32, read-only: number of axes (low 16 bits) */
/* u32, read-only: I/O feature bits: 0x80 digital inputs, 0x100 digital
 * outputs, 0x200 analog inputs, 0x1000 sampler */
#define MVX_PROP_DEV_IO_FEATURE_FLAGS          2u
#define MVX_PROP_DEV_FEATURE_3                 3u    /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_6                 6u    /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_7                 7u    /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_8                 8u    /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_9                 9u    /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_10                10u   /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_11                11u   /* u32, read-only: low 16 bits of the firmware version word */
/* u32, read-only: bit 0: MVX_PROP_DEV_EMG_LOGIC can be set, bit 1:
 * MVX_PROP_DEV_EMG_FILTER_TIME can */
#define MVX_PROP_DEV_EMG_FEATURE_FLAGS         12u
#define MVX_PROP_DEV_FEATURE_50                50u   /* u32, read-only: number of digital inputs of the device */
#define MVX_PROP_DEV_FEATURE_51                51u   /* u32, read-only: number of digital outputs of the device */
#define MVX_PROP_DEV_FEATURE_52                52u   /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_54                54u   /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_55                55u   /* u32, read-only: a model information word */
#define MVX_PROP_DEV_FEATURE_56                56u   /* u32, read-only: a model information word */
#define MVX_PROP_DEV_BOARD_ID                  201u  /* u32, read-only: the board id (0 to 15) */
/* u64, read-only: a word of the card's answer to the open (8 bytes) */
#define MVX_PROP_DEV_OPEN_INFO_203             203u
#define MVX_PROP_DEV_OPEN_INFO_204             204u  /* u32, read-only: a word of the card's answer to the open */
#define MVX_PROP_DEV_OPEN_INFO_205             205u  /* u32, read-only: a word of the card's answer to the open */
#define MVX_PROP_DEV_OPEN_INFO_206             206u  /* u32, read-only: a word of the card's answer to the open */
/* text, read-only: file version of the card's service program, "a.b.c.d." */
#define MVX_PROP_DEV_SERVICE_VERSION           207u
/* text, read-only: file version of the driver library, "a.b.c.d." */
#define MVX_PROP_DEV_DRIVER_VERSION            208u
/* text, read-only: firmware version, one hex digit per nibble, "1.0.0.5." */
#define MVX_PROP_DEV_FIRMWARE_VERSION          214u
/* u32: reads 0 on a board of type 0x25 that is to be listed. Not served by
 * the simulated card */
#define MVX_PROP_DEV_PARAM_216                 216u
/* u32[16]: sixteen words; each leading non-zero one counts one more set of
 * the device's axes. Not served by the simulated card */
#define MVX_PROP_DEV_PARAM_217                 217u
/* text, read-only: a version text. Not served by the simulated card */
#define MVX_PROP_DEV_VERSION_218               218u
/* text, read-only: a version text, one hex digit per nibble ("0.0.0.0." on
 * the simulated card) */
#define MVX_PROP_DEV_VERSION_219               219u
#define MVX_PROP_DEV_EMG_LOGIC                 220u  /* u32: logic of the emergency input */
/* text, read-only: a version text ("0.0.0.0" on the simulated card) */
#define MVX_PROP_DEV_VERSION_221               221u
#define MVX_PROP_DEV_EMG_FILTER_TIME           222u  /* u32: filter time of the emergency input */
/* u32, read-only: axis enable mask of the multiple compare (the simulated
 * firmware refuses it) */
#define MVX_PROP_DEV_MULTI_CMP_AXIS_ENABLE     223u
/* u32, read-only: output channel of the multiple compare (refused as 223) */
#define MVX_PROP_DEV_MULTI_CMP_OUT_CHANNEL     224u
/* u32, read-only: pulse logic of the multiple compare (refused as 223) */
#define MVX_PROP_DEV_MULTI_CMP_PULSE_LOGIC     225u
/* u32, read-only: pulse width of the multiple compare, the card's word / 50
 * (refused as 223) */
#define MVX_PROP_DEV_MULTI_CMP_PULSE_WIDTH     226u
/* u32, read-only: a device parameter (the simulated card refuses it) */
#define MVX_PROP_DEV_PARAM_251                 251u
/* u32, read-only: range of the analog inputs: 0 10 V, 1 5 V (the simulated
 * card refuses it) */
#define MVX_PROP_DEV_PARAM_252                 252u
/* u32, read-only: a device parameter (the simulated card refuses it) */
#define MVX_PROP_DEV_PARAM_258                 258u
/* u32, read-only: pulse mode of the multiple trigger (refused as 223) */
#define MVX_PROP_DEV_MULTI_TRIG_PULSE_MODE     266u
/* u32: PWM frequency of the multiple compare. Not served by the simulated
 * card */
#define MVX_PROP_DEV_MULTI_CMP_PWM_FREQ        267u
/* f64, %: PWM duty of the multiple compare. Not served by the simulated card */
#define MVX_PROP_DEV_MULTI_CMP_PWM_DUTY        268u
/* u32, read-only: auto-empty enable of the multiple trigger (refused as 223) */
#define MVX_PROP_DEV_MULTI_TRIG_AUTO_EMPTY_EN  269u

/* ---- Axis properties ----
 * 301 to 339: the model's bounds and words of the axis (read only).
 * 401 to 444, 551 to 556, 657 and 694 to 699, 727: profile values and
 * limits that the card service keeps per axis.
 * The rest: firmware parameters of the axis. */
/* u32, read-only: axis feature bits: 0x800 superimposed moves, 0x1000
 * compare, 0x2000 latch, 0x10000 simultaneous start */
#define MVX_PROP_AX_FEATURE_FLAGS              301u
/* f64, read-only, pulses/s: the highest MVX_PROP_AX_MAX_VEL the model takes */
#define MVX_PROP_AX_FEATURE_MAX_VEL            302u
/* f64, read-only, pulses/s^2: the highest MVX_PROP_AX_MAX_ACC the model
 * takes */
#define MVX_PROP_AX_FEATURE_MAX_ACC            303u
/* f64, read-only, pulses/s^2: the highest MVX_PROP_AX_MAX_DEC and
 * MVX_PROP_AX_KILL_DEC */
#define MVX_PROP_AX_FEATURE_MAX_DEC            304u
#define MVX_PROP_AX_FEATURE_305                305u  /* f64, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_306                306u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_307                307u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_308                308u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_309                309u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_310                310u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_311                311u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_312                312u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_313                313u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_316                316u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_317                317u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_318                318u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_319                319u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_320                320u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_321                321u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_322                322u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_324                324u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_325                325u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_326                326u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_327                327u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_328                328u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_329                329u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_330                330u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_331                331u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_332                332u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_333                333u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_334                334u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_336                336u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_337                337u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_338                338u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_FEATURE_339                339u  /* u32, read-only: a model word of the axis */
#define MVX_PROP_AX_VEL_LOW                    401u  /* f64, units/s: start velocity of moves (0 or more) */
#define MVX_PROP_AX_VEL_HIGH                   402u  /* f64, units/s: driving velocity of moves (above 0) */
/* f64, units/s^2: acceleration of moves (above 0). A T-curve ramps at
 * this rate; an S-curve (MVX_PROP_AX_JERK 1) keeps the T-curve's ramp time,
 * so its peak acceleration is this / (1 - MVX_PROP_AX_JERK_PERCENT / 100) */
#define MVX_PROP_AX_ACC                        403u
/* f64, units/s^2: deceleration of moves (above 0); for an S-curve, the
 * T-curve's ramp time is kept as for MVX_PROP_AX_ACC */
#define MVX_PROP_AX_DEC                        404u
#define MVX_PROP_AX_JERK                       405u  /* f64: 0 T-curve, 1 S-curve moves */
#define MVX_PROP_AX_HOME_MODE_EX               406u  /* u32: mode of the extended homing */
#define MVX_PROP_AX_HOME_EX_SWITCH_MODE        407u  /* u32: switch mode of the extended homing */
#define MVX_PROP_AX_HOME_CROSS_DIS             408u  /* f64, units: homing cross distance (above 0) */
#define MVX_PROP_AX_HOME_VEL_LOW               415u  /* f64, units/s: start velocity of homing */
#define MVX_PROP_AX_HOME_VEL_HIGH              416u  /* f64, units/s: driving velocity of homing */
#define MVX_PROP_AX_HOME_ACC                   417u  /* f64, units/s^2: acceleration of homing */
#define MVX_PROP_AX_HOME_DEC                   418u  /* f64, units/s^2: deceleration of homing */
#define MVX_PROP_AX_HOME_JERK                  419u  /* f64: 0 T-curve, 1 S-curve homing */
/* f64, %: S-curve share p of the ramps of moves, 1 to 50. The ramp takes
 * the time of the T-curve of MVX_PROP_AX_ACC (MVX_PROP_AX_DEC) and reaches
 * a peak acceleration of that rate / (1 - p / 100): 20 % on 1000 units/s^2
 * peaks at 1250 */
#define MVX_PROP_AX_JERK_PERCENT               443u
#define MVX_PROP_AX_HOME_JERK_PERCENT          444u  /* f64, %: S-curve share of the ramps of homing, 1 to 50 */
/* u32, pulses: pulses per user unit, numerator (0 keeps the value) */
#define MVX_PROP_AX_PLS_PER_UNIT               551u
#define MVX_PROP_AX_AXIS_INDEX                 552u  /* u32, read-only: the axis number on the device */
/* f64, units/s: highest velocity of the axis (up to
 * MVX_PROP_AX_FEATURE_MAX_VEL pulses/s) */
#define MVX_PROP_AX_MAX_VEL                    553u
#define MVX_PROP_AX_MAX_ACC                    554u  /* f64, units/s^2: highest acceleration of the axis */
#define MVX_PROP_AX_MAX_DEC                    555u  /* f64, units/s^2: highest deceleration of the axis */
#define MVX_PROP_AX_MAX_JERK                   556u  /* f64, read-only: highest jerk of the axis */
#define MVX_PROP_AX_PLS_IN_MDE                 557u  /* u32: mode of the feedback pulse input */
#define MVX_PROP_AX_PLS_IN_LOGIC               558u  /* u32: logic of the feedback pulse input */
#define MVX_PROP_AX_PLS_OUT_MDE                560u  /* u32: mode of the pulse output */
#define MVX_PROP_AX_ALM_ENABLE                 561u  /* u32: the alarm input stops the axis (1) or not (0) */
#define MVX_PROP_AX_ALM_LOGIC                  562u  /* u32: logic of the alarm input */
#define MVX_PROP_AX_ALM_REACT                  563u  /* u32: reaction to the alarm input */
#define MVX_PROP_AX_INP_ENABLE                 564u  /* u32: in-position input used (1) or not (0) */
#define MVX_PROP_AX_INP_LOGIC                  565u  /* u32: logic of the in-position input */
#define MVX_PROP_AX_ERC_LOGIC                  566u  /* u32: logic of the error-counter-clear output */
#define MVX_PROP_AX_ERC_EN_MDE                 569u  /* u32: when the error-counter-clear output is given */
#define MVX_PROP_AX_EL_ENABLE                  574u  /* u32: the hardware limit inputs stop the axis (1) or not (0) */
#define MVX_PROP_AX_EL_LOGIC                   575u  /* u32: logic of the hardware limit inputs */
#define MVX_PROP_AX_EL_REACT                   576u  /* u32: reaction to a hardware limit */
#define MVX_PROP_AX_SW_MEL_ENABLE              577u  /* u32: software negative limit on (1) or off (0) */
#define MVX_PROP_AX_SW_PEL_ENABLE              578u  /* u32: software positive limit on (1) or off (0) */
#define MVX_PROP_AX_SW_MEL_REACT               579u  /* u32: reaction to the software negative limit */
#define MVX_PROP_AX_SW_PEL_REACT               580u  /* u32: reaction to the software positive limit */
#define MVX_PROP_AX_SW_MEL_VALUE               581u  /* i32, pulses: software negative limit position */
#define MVX_PROP_AX_SW_PEL_VALUE               582u  /* i32, pulses: software positive limit position */
#define MVX_PROP_AX_ORG_LOGIC                  589u  /* u32: logic of the home input */
#define MVX_PROP_AX_EZ_LOGIC                   591u  /* u32: logic of the encoder index input (1 active low) */
#define MVX_PROP_AX_BACKLASH_ENABLE            593u  /* u32: backlash compensation on (1) or off (0) */
#define MVX_PROP_AX_BACKLASH_PULSES            594u  /* u32, pulses: backlash, 0 to 4095 */
#define MVX_PROP_AX_LATCH_LOGIC                601u  /* u32: logic of the latch input */
#define MVX_PROP_AX_HOME_RESET_ENABLE          602u  /* u32: homing resets the position (1) or not (0) */
#define MVX_PROP_AX_CMP_SRC                    603u  /* u32: position the compare uses */
#define MVX_PROP_AX_CMP_METHOD                 604u  /* u32: compare method */
#define MVX_PROP_AX_CMP_PULSE_MODE             605u  /* u32: mode of the compare output pulse */
#define MVX_PROP_AX_CMP_PULSE_LOGIC            606u  /* u32: logic of the compare output pulse */
#define MVX_PROP_AX_CMP_PULSE_WIDTH            607u  /* u32: width of the compare output pulse */
#define MVX_PROP_AX_CMP_ENABLE                 608u  /* u32: compare on (1) or off (0) */
#define MVX_PROP_AX_GEN_DO_ENABLE              610u  /* u32: the axis's outputs are general outputs (1) or not (0) */
/* u32: source of the external drive (0 only on the simulated card) */
#define MVX_PROP_AX_EXT_MASTER_SRC             611u
/* u32: external selection enable. Not served by the simulated card */
#define MVX_PROP_AX_EXT_SEL_ENABLE             612u
/* u32: hand-wheel ratio: pulses per count of the external input, 1 to 1,000 */
#define MVX_PROP_AX_EXT_PULSE_NUM              613u
#define MVX_PROP_AX_EXT_PULSE_IN_MODE          617u  /* u32: mode of the external pulse input */
#define MVX_PROP_AX_EXT_PRESET_NUM             618u  /* u32: external preset number */
#define MVX_PROP_AX_CAM_DO_ENABLE              622u  /* u32: CAM-DO output on (1) or off (0) */
#define MVX_PROP_AX_CAM_DO_LO_LIMIT            623u  /* i32, pulses: low limit of the CAM-DO window */
#define MVX_PROP_AX_CAM_DO_HI_LIMIT            624u  /* i32, pulses: high limit of the CAM-DO window */
#define MVX_PROP_AX_CAM_DO_CMP_SRC             627u  /* u32: position the CAM-DO output compares */
#define MVX_PROP_AX_CAM_DO_LOGIC               628u  /* u32: logic of the CAM-DO output */
/* u32, pulses: the position counts modulo this range (0 off; up to
 * 8,000,000, a multiple of 4) */
#define MVX_PROP_AX_MODULE_RANGE               629u
/* u32, pulses/s: velocity of the backlash correction (above 0, at most the
 * axis's MaxVel) */
#define MVX_PROP_AX_BACKLASH_VEL               630u
#define MVX_PROP_AX_LATCH_EN                   631u  /* u32: latch input on (1) or off (0) */
/* u32: highest frequency of the feedback pulse input, code 0 to 3 */
#define MVX_PROP_AX_PLS_IN_MAX_FREQ            632u
#define MVX_PROP_AX_SIM_START_SOURCE           633u  /* u32: source of the simultaneous start */
#define MVX_PROP_AX_ORG_REACT                  634u  /* u32: reaction to the home input */
#define MVX_PROP_AX_IN1_STOP_ENABLE            635u  /* u32: input IN1 stops the axis (1) or not (0) */
#define MVX_PROP_AX_IN1_STOP_REACT             636u  /* u32: reaction to input IN1 */
#define MVX_PROP_AX_IN1_STOP_LOGIC             637u  /* u32: logic of input IN1 */
#define MVX_PROP_AX_IN2_STOP_ENABLE            638u  /* u32: input IN2 stops the axis (1) or not (0) */
#define MVX_PROP_AX_IN2_STOP_REACT             639u  /* u32: reaction to input IN2 */
#define MVX_PROP_AX_IN2_STOP_LOGIC             640u  /* u32: logic of input IN2 */
#define MVX_PROP_AX_IN4_STOP_ENABLE            641u  /* u32: input IN4 stops the axis (1) or not (0) */
#define MVX_PROP_AX_IN4_STOP_REACT             642u  /* u32: reaction to input IN4 */
#define MVX_PROP_AX_IN4_STOP_LOGIC             643u  /* u32: logic of input IN4 */
#define MVX_PROP_AX_IN5_STOP_ENABLE            644u  /* u32: input IN5 stops the axis (1) or not (0) */
#define MVX_PROP_AX_IN5_STOP_REACT             645u  /* u32: reaction to input IN5 */
#define MVX_PROP_AX_IN5_STOP_LOGIC             646u  /* u32: logic of input IN5 */
#define MVX_PROP_AX_LATCH_BUF_ENABLE           647u  /* u32: latch buffer on (1) or off (0) */
/* i32, pulses: least distance between two buffered latches (0 or more) */
#define MVX_PROP_AX_LATCH_BUF_MIN_DIST         648u
#define MVX_PROP_AX_LATCH_BUF_EVENT_NUM        649u  /* u32: latch buffer event count */
#define MVX_PROP_AX_LATCH_BUF_SOURCE           650u  /* u32: position the latch buffer takes */
/* u32: axis whose position the latch buffer takes (below the device's axis
 * count) */
#define MVX_PROP_AX_LATCH_BUF_AXIS_ID          651u
#define MVX_PROP_AX_LATCH_BUF_EDGE             652u  /* u32: edge that latches into the buffer */
#define MVX_PROP_AX_HOME_OFFSET_DISTANCE       653u  /* f64, units: distance moved after homing (signed) */
#define MVX_PROP_AX_HOME_OFFSET_VEL            654u  /* f64, units/s: velocity of the move after homing */
#define MVX_PROP_AX_PPU_DENOMINATOR            657u  /* u32: pulses per user unit, denominator (0 keeps the value) */
/* f64, units: an axis parameter holding a distance (0 to 2,147,483,647
 * pulses) */
#define MVX_PROP_AX_PARAM_658                  658u
#define MVX_PROP_AX_PEL_TOLERANCE_ENABLE       666u  /* u32: positive limit tolerance on (1) or off (0) */
#define MVX_PROP_AX_PEL_TOLERANCE_VALUE        667u  /* i32: positive limit tolerance (0 or more) */
#define MVX_PROP_AX_SW_PEL_TOLERANCE_ENABLE    668u  /* u32: software positive limit tolerance on (1) or off (0) */
#define MVX_PROP_AX_SW_PEL_TOLERANCE_VALUE     669u  /* i32: software positive limit tolerance (0 or more) */
/* u32: width of the compare output pulse in the card's unit / 50 (at most
 * 85,899,345) */
#define MVX_PROP_AX_CMP_PULSE_WIDTH_EX         670u
#define MVX_PROP_AX_MEL_TOLERANCE_ENABLE       671u  /* u32: negative limit tolerance on (1) or off (0) */
#define MVX_PROP_AX_MEL_TOLERANCE_VALUE        672u  /* i32: negative limit tolerance (0 or more) */
#define MVX_PROP_AX_SW_MEL_TOLERANCE_ENABLE    673u  /* u32: software negative limit tolerance on (1) or off (0) */
#define MVX_PROP_AX_SW_MEL_TOLERANCE_VALUE     674u  /* i32: software negative limit tolerance (0 or more) */
#define MVX_PROP_AX_ALM_FILTER_TIME            675u  /* u32: filter of the alarm input, 0 to 3 */
#define MVX_PROP_AX_LMTP_FILTER_TIME           676u  /* u32: filter of the positive limit input, 0 to 3 */
#define MVX_PROP_AX_LMTN_FILTER_TIME           677u  /* u32: filter of the negative limit input, 0 to 3 */
#define MVX_PROP_AX_IN1_FILTER_TIME            678u  /* u32: filter of input IN1, 0 to 3 */
#define MVX_PROP_AX_IN2_FILTER_TIME            679u  /* u32: filter of input IN2, 0 to 3 */
#define MVX_PROP_AX_ORG_FILTER_TIME            680u  /* u32: filter of the home input, 0 to 3 */
#define MVX_PROP_AX_IN4_FILTER_TIME            681u  /* u32: filter of input IN4, 0 to 3 */
#define MVX_PROP_AX_IN5_FILTER_TIME            682u  /* u32: filter of input IN5, 0 to 3 */
/* f64: feedback counts per command pulse (above 0, up to 268,435,455; the
 * card keeps it whole) */
#define MVX_PROP_AX_FEEDBACK_RATIO             683u
#define MVX_PROP_AX_PARAM_684                  684u  /* i32: an axis parameter (0 or more) */
#define MVX_PROP_AX_PARAM_685                  685u  /* u32: an axis parameter */
#define MVX_PROP_AX_PARAM_686                  686u  /* u32: an axis parameter */
#define MVX_PROP_AX_MULTI_CMP_DEVIATION        687u  /* u32: deviation of the multiple compare */
#define MVX_PROP_AX_JOG_VL_TIME                692u  /* u32: low-velocity time of the jog */
#define MVX_PROP_AX_PULSE_OUT_REVERSE          693u  /* u32: pulse output reversed (1) or not (0) */
#define MVX_PROP_AX_KILL_DEC                   694u  /* f64, units/s^2: deceleration of stops by inputs (above 0) */
#define MVX_PROP_AX_JOG_VEL_LOW                695u  /* f64, units/s: start velocity of jogging */
#define MVX_PROP_AX_JOG_VEL_HIGH               696u  /* f64, units/s: driving velocity of jogging */
#define MVX_PROP_AX_JOG_ACC                    697u  /* f64, units/s^2: acceleration of jogging */
#define MVX_PROP_AX_JOG_DEC                    698u  /* f64, units/s^2: deceleration of jogging */
#define MVX_PROP_AX_JOG_JERK                   699u  /* f64: jerk of jogging, 0 only (T-curve) */
/* f64, units: largest following error before the axis stops (0 or more) */
#define MVX_PROP_AX_MAX_ERROR_CNT              700u
/* f64, read-only, units: an axis parameter holding a position (signed) */
#define MVX_PROP_AX_PARAM_703                  703u
#define MVX_PROP_AX_PEL_LOGIC                  704u  /* u32: logic of the positive limit input, 0 or 1 */
#define MVX_PROP_AX_MEL_LOGIC                  705u  /* u32: logic of the negative limit input, 0 or 1 */
#define MVX_PROP_AX_IN1_STOP_EDGE              709u  /* u32: edge of input IN1, 0 or 1 */
#define MVX_PROP_AX_IN2_STOP_EDGE              710u  /* u32: edge of input IN2, 0 or 1 */
#define MVX_PROP_AX_IN4_STOP_EDGE              711u  /* u32: edge of input IN4, 0 or 1 */
#define MVX_PROP_AX_IN5_STOP_EDGE              712u  /* u32: edge of input IN5, 0 or 1 */
/* f64, units: distance the axis goes on after input IN1 (0 or more) */
#define MVX_PROP_AX_IN1_OFFSET                 713u
/* f64, units: distance the axis goes on after input IN2 (0 or more) */
#define MVX_PROP_AX_IN2_OFFSET                 714u
/* f64, units: distance the axis goes on after input IN4 (0 or more) */
#define MVX_PROP_AX_IN4_OFFSET                 715u
/* f64, units: distance the axis goes on after input IN5 (0 or more) */
#define MVX_PROP_AX_IN5_OFFSET                 716u
#define MVX_PROP_AX_JOG_JERK_PERCENT           727u  /* f64, %: S-curve share of the jog ramps, 1 to 50 */

/* ---- Group and robot properties ----
 * On a group or robot handle. 1000 to 1005 are 701 to 705 and 709 under
 * their robot names; velocities and accelerations are in user units of the
 * group's first member. */
/* f64, units/s: start velocity of group moves (first member's units) */
#define MVX_PROP_GP_VEL_LOW                    701u
#define MVX_PROP_GP_VEL_HIGH                   702u  /* f64, units/s: driving velocity of group moves (above 0) */
#define MVX_PROP_GP_ACC                        703u  /* f64, units/s^2: acceleration of group moves (above 0) */
#define MVX_PROP_GP_DEC                        704u  /* f64, units/s^2: deceleration of group moves (above 0) */
#define MVX_PROP_GP_JERK                       705u  /* f64: 0 T-curve, 1 S-curve group moves */
/* u32, read-only: the group's number on the card (0 for a robot) */
#define MVX_PROP_GP_INDEX                      706u
/* u32: reference plane of arcs: 0 members 0 and 1, 1 members 1 and 2, 2
 * members 0 and 2 */
#define MVX_PROP_GP_REF_PLANE                  709u
/* f64, write-only, %: S-curve share of the group's ramps, 1 to 50 */
#define MVX_PROP_GP_JERK_PERCENT               710u
/* u32, read-only: pulses per unit of the first member, truncated (1 without
 * members) */
#define MVX_PROP_GP_PLS_PER_UNIT               805u
/* u32, read-only: mask of the group's member axes (bit n: axis n) */
#define MVX_PROP_GP_PARAM_806                  806u
#define MVX_PROP_GP_PARAM_808                  808u  /* u32, ms: blend time of path segments, even, up to 65,534 */
#define MVX_PROP_GP_SPD_FWD                    809u  /* u32: speed forward of paths on (1) or off (0) */
#define MVX_PROP_RB_VEL_LOW                    1000u /* f64, units/s: the robot's MVX_PROP_GP_VEL_LOW */
#define MVX_PROP_RB_VEL_HIGH                   1001u /* f64, units/s: the robot's MVX_PROP_GP_VEL_HIGH */
#define MVX_PROP_RB_ACC                        1002u /* f64, units/s^2: the robot's MVX_PROP_GP_ACC */
#define MVX_PROP_RB_DEC                        1003u /* f64, units/s^2: the robot's MVX_PROP_GP_DEC */
#define MVX_PROP_RB_JERK                       1004u /* f64: the robot's MVX_PROP_GP_JERK */
#define MVX_PROP_RB_REF_PLANE                  1005u /* u32: the robot's MVX_PROP_GP_REF_PLANE */
#define MVX_PROP_RB_LENGTH_ARM_1               1200u /* f64, units: length of the first arm (above 0) */
#define MVX_PROP_RB_LENGTH_ARM_2               1201u /* f64, units: length of the second arm (above 0) */
#define MVX_PROP_RB_LENGTH_ARM_3               1202u /* f64, units: length of the tool (0 or more) */
#define MVX_PROP_RB_HAND_MODE                  1203u /* u32: hand mode of the robot (low byte) */
#define MVX_PROP_RB_SF_ENABLE                  1204u /* u32: the robot's MVX_PROP_GP_SPD_FWD */
/* u32: coordinate system of jogging and the hand wheel, 0 to 8 (0 joints, 1
 * world) */
#define MVX_PROP_RB_CSYS                       1207u
#define MVX_PROP_RB_JOG_AXIS                   1208u /* u32: axis of jogging and the hand wheel, 0 to 8 */
#define MVX_PROP_RB_RZ_COUPLING                1209u /* u32: RZ coupled to the arms (1) or not (0) */
#define MVX_PROP_RB_RZCF_NUMERATOR             1210u /* i32: numerator of the RZ coupling */
#define MVX_PROP_RB_RZCF_DENOMINATOR           1211u /* i32: denominator of the RZ coupling */

#endif /* MVX_PROPERTIES_H */
