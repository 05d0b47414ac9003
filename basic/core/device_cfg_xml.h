#pragma once
// The reader of the runtime's XML device configuration into the card
// records of the shared segment.
class TiXmlDocument;

namespace zeb {

// True when the records, the shared counts and the header's counts describe
// the configuration (XML detail "Success."). False: SystemErrorWord holds
// the failure's code, the XML detail says what failed, and nothing of the
// file was written: records and counts are written only once the whole
// file passed.
bool ReadDeviceCfgXml(const TiXmlDocument& doc);

}  // namespace zeb
