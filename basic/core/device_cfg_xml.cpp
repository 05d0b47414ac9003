#include "basic/core/device_cfg_xml.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "basic/core/global_mem.h"
#include "basic/core/report.h"
#include "basic/core/shared_layout.h"

namespace zeb {

namespace {

bool Fail(std::uint32_t code, const std::string& detail) {
  SetSystemErrorWord(code);
  SetDetailText(ErrorDetail::kXml, detail);
  return false;
}

// A count attribute of Cards; a missing or non-numeric one keeps `current`.
std::int64_t ReadCount(const TiXmlElement& cards, const char* name, std::int32_t current) {
  unsigned value = 0;
  if (cards.QueryUnsignedAttribute(name, &value) != TIXML_SUCCESS) return static_cast<std::uint32_t>(current);
  return value;
}

}  // namespace

bool ReadDeviceCfgXml(const TiXmlDocument& doc) {
  const TiXmlElement* cards = nullptr;
  for (const TiXmlNode* n = doc.FirstChild(); n != nullptr; n = n->NextSibling()) {
    if (n->ToElement() != nullptr && std::strcmp(n->Value(), "Cards") == 0) {
      cards = n->ToElement();
      break;
    }
  }
  if (cards == nullptr) return Fail(ZEB_ERR_NO_CARD, "Can't find key word \"Cards\"! ");

  unsigned card_count = 0;
  cards->QueryUnsignedAttribute("CardCount", &card_count);  // read, used for nothing
  const std::int64_t motion_total = ReadCount(*cards, "MotionCount", SharedMotionDevCount());
  const std::int64_t daq_total = ReadCount(*cards, "DAQCount", SharedDaqDevCount());

  // The records of the counted cards must fit the card area, and the
  // segment serves three motion cards; refused before anything is written.
  if (!layout::CardRecordsFit(motion_total, daq_total)) {
    return Fail(ZEB_ERR_INVALID_PARAM, "MotionCount " + std::to_string(motion_total) + " and DAQCount " +
                                           std::to_string(daq_total) +
                                           " do not fit the shared memory (at most 3 motion cards)! ");
  }

  // The card containers are read with the motion device records; until then
  // no card is admitted, so any counted card fails the count check below.
  const std::int64_t motion_read = 0;
  const std::int64_t daq_read = 0;
  if (motion_read != motion_total || daq_read != daq_total) {
    return Fail(ZEB_ERR_CFG_DEVICE_COUNT, "The actual device count is not equal to device count in CFG file!");
  }

  std::uint8_t* p = SegmentBase();
  if (p == nullptr) return Fail(ZEB_ERR_SHM_GET_FAILED, "Get shared memory failed!");
  const auto motion = static_cast<std::int32_t>(motion_total);
  const auto daq = static_cast<std::int32_t>(daq_total);
  std::memset(p + layout::kMotionCards, 0, layout::kMotionCardSize * motion + layout::kDaqCardSize * daq);
  SetDaqRecordsOffset(layout::DaqCards(motion));
  SetSharedMotionDevCount(motion);
  SetSharedDaqDevCount(daq);
  StoreWord(layout::kHeader + layout::kHeaderMotionCount, motion);
  StoreWord(layout::kHeader + layout::kHeaderDaqCount, daq);
  SetDetailText(ErrorDetail::kXml, "Success.");
  return true;
}

}  // namespace zeb
