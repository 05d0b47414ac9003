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
 * Plain unsigned literals, as the result codes are, so that C, C++, switch
 * labels and the preprocessor can all use them.
 */

/* ---- Device properties ----
 * 0 to 56: the model's words (read only); 201 to 206: the device-open
 * reply; 207 to 221: version texts and words; 220 to 269: firmware
 * parameters of the device. */
#define MVX_PROP_DEV_MOTION_FEATURE_FLAGS            0u
#define MVX_PROP_DEV_AXIS_COUNT                      1u
#define MVX_PROP_DEV_IO_FEATURE_FLAGS                2u
#define MVX_PROP_DEV_FEATURE_3                       3u
#define MVX_PROP_DEV_FEATURE_6                       6u
#define MVX_PROP_DEV_FEATURE_7                       7u
#define MVX_PROP_DEV_FEATURE_8                       8u
#define MVX_PROP_DEV_FEATURE_9                       9u
#define MVX_PROP_DEV_FEATURE_10                      10u
#define MVX_PROP_DEV_FEATURE_11                      11u
#define MVX_PROP_DEV_EMG_FEATURE_FLAGS               12u
#define MVX_PROP_DEV_FEATURE_50                      50u
#define MVX_PROP_DEV_FEATURE_51                      51u
#define MVX_PROP_DEV_FEATURE_52                      52u
#define MVX_PROP_DEV_FEATURE_54                      54u
#define MVX_PROP_DEV_FEATURE_55                      55u
#define MVX_PROP_DEV_FEATURE_56                      56u
#define MVX_PROP_DEV_BOARD_ID                        201u
#define MVX_PROP_DEV_OPEN_INFO_203                   203u
#define MVX_PROP_DEV_OPEN_INFO_204                   204u
#define MVX_PROP_DEV_OPEN_INFO_205                   205u
#define MVX_PROP_DEV_OPEN_INFO_206                   206u
#define MVX_PROP_DEV_SERVICE_VERSION                 207u
#define MVX_PROP_DEV_DRIVER_VERSION                  208u
#define MVX_PROP_DEV_FIRMWARE_VERSION                214u
#define MVX_PROP_DEV_PARAM_216                       216u
#define MVX_PROP_DEV_PARAM_217                       217u
#define MVX_PROP_DEV_VERSION_218                     218u
#define MVX_PROP_DEV_VERSION_219                     219u
#define MVX_PROP_DEV_EMG_LOGIC                       220u
#define MVX_PROP_DEV_VERSION_221                     221u
#define MVX_PROP_DEV_EMG_FILTER_TIME                 222u
#define MVX_PROP_DEV_MULTI_CMP_AXIS_ENABLE           223u
#define MVX_PROP_DEV_MULTI_CMP_OUT_CHANNEL           224u
#define MVX_PROP_DEV_MULTI_CMP_PULSE_LOGIC           225u
#define MVX_PROP_DEV_MULTI_CMP_PULSE_WIDTH           226u
#define MVX_PROP_DEV_PARAM_251                       251u
#define MVX_PROP_DEV_PARAM_252                       252u
#define MVX_PROP_DEV_PARAM_258                       258u
#define MVX_PROP_DEV_MULTI_TRIG_PULSE_MODE           266u
#define MVX_PROP_DEV_MULTI_CMP_PWM_FREQ              267u
#define MVX_PROP_DEV_MULTI_CMP_PWM_DUTY              268u
#define MVX_PROP_DEV_MULTI_TRIG_AUTO_EMPTY_EN        269u

/* ---- Axis properties ----
 * 301 to 339: the model's bounds and words of the axis (read only).
 * 401 to 444, 551 to 556, 657 and 694 to 699, 727: profile values and
 * limits that the card service keeps per axis.
 * The rest: firmware parameters of the axis. */
#define MVX_PROP_AX_FEATURE_FLAGS                    301u
#define MVX_PROP_AX_FEATURE_MAX_VEL                  302u
#define MVX_PROP_AX_FEATURE_MAX_ACC                  303u
#define MVX_PROP_AX_FEATURE_MAX_DEC                  304u
#define MVX_PROP_AX_FEATURE_305                      305u
#define MVX_PROP_AX_FEATURE_306                      306u
#define MVX_PROP_AX_FEATURE_307                      307u
#define MVX_PROP_AX_FEATURE_308                      308u
#define MVX_PROP_AX_FEATURE_309                      309u
#define MVX_PROP_AX_FEATURE_310                      310u
#define MVX_PROP_AX_FEATURE_311                      311u
#define MVX_PROP_AX_FEATURE_312                      312u
#define MVX_PROP_AX_FEATURE_313                      313u
#define MVX_PROP_AX_FEATURE_316                      316u
#define MVX_PROP_AX_FEATURE_317                      317u
#define MVX_PROP_AX_FEATURE_318                      318u
#define MVX_PROP_AX_FEATURE_319                      319u
#define MVX_PROP_AX_FEATURE_320                      320u
#define MVX_PROP_AX_FEATURE_321                      321u
#define MVX_PROP_AX_FEATURE_322                      322u
#define MVX_PROP_AX_FEATURE_324                      324u
#define MVX_PROP_AX_FEATURE_325                      325u
#define MVX_PROP_AX_FEATURE_326                      326u
#define MVX_PROP_AX_FEATURE_327                      327u
#define MVX_PROP_AX_FEATURE_328                      328u
#define MVX_PROP_AX_FEATURE_329                      329u
#define MVX_PROP_AX_FEATURE_330                      330u
#define MVX_PROP_AX_FEATURE_331                      331u
#define MVX_PROP_AX_FEATURE_332                      332u
#define MVX_PROP_AX_FEATURE_333                      333u
#define MVX_PROP_AX_FEATURE_334                      334u
#define MVX_PROP_AX_FEATURE_336                      336u
#define MVX_PROP_AX_FEATURE_337                      337u
#define MVX_PROP_AX_FEATURE_338                      338u
#define MVX_PROP_AX_FEATURE_339                      339u
#define MVX_PROP_AX_VEL_LOW                          401u
#define MVX_PROP_AX_VEL_HIGH                         402u
#define MVX_PROP_AX_ACC                              403u
#define MVX_PROP_AX_DEC                              404u
#define MVX_PROP_AX_JERK                             405u
#define MVX_PROP_AX_HOME_MODE_EX                     406u
#define MVX_PROP_AX_HOME_EX_SWITCH_MODE              407u
#define MVX_PROP_AX_HOME_CROSS_DIS                   408u
#define MVX_PROP_AX_HOME_VEL_LOW                     415u
#define MVX_PROP_AX_HOME_VEL_HIGH                    416u
#define MVX_PROP_AX_HOME_ACC                         417u
#define MVX_PROP_AX_HOME_DEC                         418u
#define MVX_PROP_AX_HOME_JERK                        419u
#define MVX_PROP_AX_JERK_PERCENT                     443u
#define MVX_PROP_AX_HOME_JERK_PERCENT                444u
#define MVX_PROP_AX_PLS_PER_UNIT                     551u
#define MVX_PROP_AX_AXIS_INDEX                       552u
#define MVX_PROP_AX_MAX_VEL                          553u
#define MVX_PROP_AX_MAX_ACC                          554u
#define MVX_PROP_AX_MAX_DEC                          555u
#define MVX_PROP_AX_MAX_JERK                         556u
#define MVX_PROP_AX_PLS_IN_MDE                       557u
#define MVX_PROP_AX_PLS_IN_LOGIC                     558u
#define MVX_PROP_AX_PLS_OUT_MDE                      560u
#define MVX_PROP_AX_ALM_ENABLE                       561u
#define MVX_PROP_AX_ALM_LOGIC                        562u
#define MVX_PROP_AX_ALM_REACT                        563u
#define MVX_PROP_AX_INP_ENABLE                       564u
#define MVX_PROP_AX_INP_LOGIC                        565u
#define MVX_PROP_AX_ERC_LOGIC                        566u
#define MVX_PROP_AX_ERC_EN_MDE                       569u
#define MVX_PROP_AX_EL_ENABLE                        574u
#define MVX_PROP_AX_EL_LOGIC                         575u
#define MVX_PROP_AX_EL_REACT                         576u
#define MVX_PROP_AX_SW_MEL_ENABLE                    577u
#define MVX_PROP_AX_SW_PEL_ENABLE                    578u
#define MVX_PROP_AX_SW_MEL_REACT                     579u
#define MVX_PROP_AX_SW_PEL_REACT                     580u
#define MVX_PROP_AX_SW_MEL_VALUE                     581u
#define MVX_PROP_AX_SW_PEL_VALUE                     582u
#define MVX_PROP_AX_ORG_LOGIC                        589u
#define MVX_PROP_AX_EZ_LOGIC                         591u
#define MVX_PROP_AX_BACKLASH_ENABLE                  593u
#define MVX_PROP_AX_BACKLASH_PULSES                  594u
#define MVX_PROP_AX_LATCH_LOGIC                      601u
#define MVX_PROP_AX_HOME_RESET_ENABLE                602u
#define MVX_PROP_AX_CMP_SRC                          603u
#define MVX_PROP_AX_CMP_METHOD                       604u
#define MVX_PROP_AX_CMP_PULSE_MODE                   605u
#define MVX_PROP_AX_CMP_PULSE_LOGIC                  606u
#define MVX_PROP_AX_CMP_PULSE_WIDTH                  607u
#define MVX_PROP_AX_CMP_ENABLE                       608u
#define MVX_PROP_AX_GEN_DO_ENABLE                    610u
#define MVX_PROP_AX_EXT_MASTER_SRC                   611u
#define MVX_PROP_AX_EXT_SEL_ENABLE                   612u
#define MVX_PROP_AX_EXT_PULSE_NUM                    613u
#define MVX_PROP_AX_EXT_PULSE_IN_MODE                617u
#define MVX_PROP_AX_EXT_PRESET_NUM                   618u
#define MVX_PROP_AX_CAM_DO_ENABLE                    622u
#define MVX_PROP_AX_CAM_DO_LO_LIMIT                  623u
#define MVX_PROP_AX_CAM_DO_HI_LIMIT                  624u
#define MVX_PROP_AX_CAM_DO_CMP_SRC                   627u
#define MVX_PROP_AX_CAM_DO_LOGIC                     628u
#define MVX_PROP_AX_MODULE_RANGE                     629u
#define MVX_PROP_AX_BACKLASH_VEL                     630u
#define MVX_PROP_AX_LATCH_EN                         631u
#define MVX_PROP_AX_PLS_IN_MAX_FREQ                  632u
#define MVX_PROP_AX_SIM_START_SOURCE                 633u
#define MVX_PROP_AX_ORG_REACT                        634u
#define MVX_PROP_AX_IN1_STOP_ENABLE                  635u
#define MVX_PROP_AX_IN1_STOP_REACT                   636u
#define MVX_PROP_AX_IN1_STOP_LOGIC                   637u
#define MVX_PROP_AX_IN2_STOP_ENABLE                  638u
#define MVX_PROP_AX_IN2_STOP_REACT                   639u
#define MVX_PROP_AX_IN2_STOP_LOGIC                   640u
#define MVX_PROP_AX_IN4_STOP_ENABLE                  641u
#define MVX_PROP_AX_IN4_STOP_REACT                   642u
#define MVX_PROP_AX_IN4_STOP_LOGIC                   643u
#define MVX_PROP_AX_IN5_STOP_ENABLE                  644u
#define MVX_PROP_AX_IN5_STOP_REACT                   645u
#define MVX_PROP_AX_IN5_STOP_LOGIC                   646u
#define MVX_PROP_AX_LATCH_BUF_ENABLE                 647u
#define MVX_PROP_AX_LATCH_BUF_MIN_DIST               648u
#define MVX_PROP_AX_LATCH_BUF_EVENT_NUM              649u
#define MVX_PROP_AX_LATCH_BUF_SOURCE                 650u
#define MVX_PROP_AX_LATCH_BUF_AXIS_ID                651u
#define MVX_PROP_AX_LATCH_BUF_EDGE                   652u
#define MVX_PROP_AX_HOME_OFFSET_DISTANCE             653u
#define MVX_PROP_AX_HOME_OFFSET_VEL                  654u
#define MVX_PROP_AX_PPU_DENOMINATOR                  657u
#define MVX_PROP_AX_PARAM_658                        658u
#define MVX_PROP_AX_PEL_TOLERANCE_ENABLE             666u
#define MVX_PROP_AX_PEL_TOLERANCE_VALUE              667u
#define MVX_PROP_AX_SW_PEL_TOLERANCE_ENABLE          668u
#define MVX_PROP_AX_SW_PEL_TOLERANCE_VALUE           669u
#define MVX_PROP_AX_CMP_PULSE_WIDTH_EX               670u
#define MVX_PROP_AX_MEL_TOLERANCE_ENABLE             671u
#define MVX_PROP_AX_MEL_TOLERANCE_VALUE              672u
#define MVX_PROP_AX_SW_MEL_TOLERANCE_ENABLE          673u
#define MVX_PROP_AX_SW_MEL_TOLERANCE_VALUE           674u
#define MVX_PROP_AX_ALM_FILTER_TIME                  675u
#define MVX_PROP_AX_LMTP_FILTER_TIME                 676u
#define MVX_PROP_AX_LMTN_FILTER_TIME                 677u
#define MVX_PROP_AX_IN1_FILTER_TIME                  678u
#define MVX_PROP_AX_IN2_FILTER_TIME                  679u
#define MVX_PROP_AX_ORG_FILTER_TIME                  680u
#define MVX_PROP_AX_IN4_FILTER_TIME                  681u
#define MVX_PROP_AX_IN5_FILTER_TIME                  682u
#define MVX_PROP_AX_FEEDBACK_RATIO                   683u
#define MVX_PROP_AX_PARAM_684                        684u
#define MVX_PROP_AX_PARAM_685                        685u
#define MVX_PROP_AX_PARAM_686                        686u
#define MVX_PROP_AX_MULTI_CMP_DEVIATION              687u
#define MVX_PROP_AX_JOG_VL_TIME                      692u
#define MVX_PROP_AX_PULSE_OUT_REVERSE                693u
#define MVX_PROP_AX_KILL_DEC                         694u
#define MVX_PROP_AX_JOG_VEL_LOW                      695u
#define MVX_PROP_AX_JOG_VEL_HIGH                     696u
#define MVX_PROP_AX_JOG_ACC                          697u
#define MVX_PROP_AX_JOG_DEC                          698u
#define MVX_PROP_AX_JOG_JERK                         699u
#define MVX_PROP_AX_MAX_ERROR_CNT                    700u
#define MVX_PROP_AX_PARAM_703                        703u
#define MVX_PROP_AX_PEL_LOGIC                        704u
#define MVX_PROP_AX_MEL_LOGIC                        705u
#define MVX_PROP_AX_IN1_STOP_EDGE                    709u
#define MVX_PROP_AX_IN2_STOP_EDGE                    710u
#define MVX_PROP_AX_IN4_STOP_EDGE                    711u
#define MVX_PROP_AX_IN5_STOP_EDGE                    712u
#define MVX_PROP_AX_IN1_OFFSET                       713u
#define MVX_PROP_AX_IN2_OFFSET                       714u
#define MVX_PROP_AX_IN4_OFFSET                       715u
#define MVX_PROP_AX_IN5_OFFSET                       716u
#define MVX_PROP_AX_JOG_JERK_PERCENT                 727u

/* ---- Group and robot properties ----
 * On a group or robot handle. 1000 to 1005 are 701 to 705 and 709 under
 * their robot names; velocities and accelerations are in user units of the
 * group's first member. */
#define MVX_PROP_GP_VEL_LOW                          701u
#define MVX_PROP_GP_VEL_HIGH                         702u
#define MVX_PROP_GP_ACC                              703u
#define MVX_PROP_GP_DEC                              704u
#define MVX_PROP_GP_JERK                             705u
#define MVX_PROP_GP_INDEX                            706u
#define MVX_PROP_GP_REF_PLANE                        709u
#define MVX_PROP_GP_JERK_PERCENT                     710u
#define MVX_PROP_GP_PLS_PER_UNIT                     805u
#define MVX_PROP_GP_PARAM_806                        806u
#define MVX_PROP_GP_PARAM_808                        808u
#define MVX_PROP_GP_SPD_FWD                          809u
#define MVX_PROP_RB_VEL_LOW                          1000u
#define MVX_PROP_RB_VEL_HIGH                         1001u
#define MVX_PROP_RB_ACC                              1002u
#define MVX_PROP_RB_DEC                              1003u
#define MVX_PROP_RB_JERK                             1004u
#define MVX_PROP_RB_REF_PLANE                        1005u
#define MVX_PROP_RB_LENGTH_ARM_1                     1200u
#define MVX_PROP_RB_LENGTH_ARM_2                     1201u
#define MVX_PROP_RB_LENGTH_ARM_3                     1202u
#define MVX_PROP_RB_HAND_MODE                        1203u
#define MVX_PROP_RB_SF_ENABLE                        1204u
#define MVX_PROP_RB_CSYS                             1207u
#define MVX_PROP_RB_JOG_AXIS                         1208u
#define MVX_PROP_RB_RZ_COUPLING                      1209u
#define MVX_PROP_RB_RZCF_NUMERATOR                   1210u
#define MVX_PROP_RB_RZCF_DENOMINATOR                 1211u

#endif /* MVX_PROPERTIES_H */
