#pragma once
// Tables the system commands keep in firmware memory: the EEPROM records,
// the CAM tables and the axes' latch buffers. All are fixed arrays sized for
// the largest model; nothing is allocated while the firmware runs.
#include <array>
#include <cstddef>
#include <cstdint>

#include "simcard/firmware/shared_block.h"
#include "simcard/protocol/fw_params.h"

namespace simcard::fw {

using FwResult = std::uint32_t;  // MvxErrorCode

// ---- EEPROM ----

// Eight records of two key words and two data words, each with a failure
// counter of wrong-key reads. Zeroed at every firmware reset; not kept
// across service starts.
class EepromStore {
 public:
  static constexpr std::size_t kRecords = 8;
  struct Record {
    std::uint32_t failures = 0;
    std::uint32_t words[4]{};  // key 0, key 1, data 0, data 1
  };

  void Reset() { records_ = {}; }
  // Stores the four words and clears the failure counter. A record whose
  // stored key is not zero is written only with that key; a wrong key
  // counts as a wrong read's does and stores nothing.
  FwResult Write(std::uint32_t index, const std::uint32_t words[4]);
  // Compares the two keys; on a match answers the two data words and clears
  // the failure counter, else counts a failure and answers no data.
  FwResult Read(std::uint32_t index, std::uint32_t key0, std::uint32_t key1, std::uint32_t data_out[2]);
  const Record& record(std::size_t i) const { return records_[i]; }

 private:
  std::array<Record, kRecords> records_{};
};

// ---- CAM tables ----

// One CAM point: the nine coefficients of one segment.
struct CamPoint {
  double coeff[9];
};
static_assert(sizeof(CamPoint) == 72);

// The table's information block, after its points: the table length (the
// last master coordinate) and point count of FWP_CAM_TABLE_INIT, the three
// option bytes of FWP_CAM_CONFIG, the loaded flag (set once the last point
// has been written) and the use count of the CAM couplings that run on it.
struct CamTableInfo {
  std::int32_t length = 0;
  std::uint16_t point_count = 0;
  std::uint8_t periodic = 0;
  std::uint8_t absolute_master = 0;
  std::uint8_t absolute_slave = 0;
  std::uint8_t reserved0[3]{};
  std::uint8_t loaded = 0;
  std::uint8_t in_use = 0;
  std::uint8_t reserved1[2]{};
};
static_assert(sizeof(CamTableInfo) == 16);

struct CamTable {
  static constexpr std::size_t kMaxPoints = 766;
  CamPoint points[kMaxPoints];
  CamTableInfo info;
};
static_assert(sizeof(CamTable) == 55168);

class CamStore {
 public:
  static constexpr std::size_t kTables = 3;

  void Reset();
  // Table index checked by the caller (< kTables).
  CamTable& table(std::size_t t) { return tables_[t]; }
  const CamTable& table(std::size_t t) const { return tables_[t]; }

  // The three writes of the system commands. The table index, the use count
  // and the point number are checked here; the feature gate by the caller.
  FwResult SetPoint(std::uint32_t table, std::uint32_t point, const std::uint32_t data[18]);
  FwResult SetConfig(std::uint32_t table, const CamConfigData& data);
  FwResult Init(std::uint32_t table, std::uint32_t data_word0, std::uint32_t data_word1);

  // CAM couplings take and give back a use of their table.
  void AddUse(std::size_t t) { ++tables_[t].info.in_use; }
  void ReleaseUse(std::size_t t) {
    if (tables_[t].info.in_use > 0) --tables_[t].info.in_use;
  }

 private:
  std::array<CamTable, kTables> tables_{};
};

// ---- Latch buffers ----

// Each axis's ring of latched positions (capacity: the model's FWP_DEV_9).
class LatchBuffer {
 public:
  static constexpr std::size_t kCapacity = 128;

  void Clear() {
    head_ = 0;
    count_ = 0;
  }
  std::size_t count() const { return count_; }
  // Appends a position; a full ring drops the oldest.
  void Push(std::int32_t pos);
  // The n positions after the first s (fewer when fewer are present);
  // removes them and the s before them. The caller has checked s < count.
  std::size_t Take(std::size_t s, std::size_t n, std::uint32_t* out);

 private:
  std::array<std::int32_t, kCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace simcard::fw
