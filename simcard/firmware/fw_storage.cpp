#include "simcard/firmware/fw_storage.h"

#include <cstring>

#include "mvx/error_codes.h"

namespace simcard::fw {

// ---- EEPROM ----

namespace {
// A wrong key counts one failure; past three the record answers its limit.
FwResult CountWrongKey(EepromStore::Record& r) {
  if (r.failures < 0xFFFFFFFFu) ++r.failures;
  return r.failures > 3 ? MVX_ERR_DEV_PRIVATE_DATA_READ_LIMIT : MVX_ERR_DEV_INVALID_PARAM;
}
}  // namespace

FwResult EepromStore::Write(std::uint32_t index, const std::uint32_t words[4]) {
  if (index >= kRecords) return MVX_ERR_DEV_INVALID_PRIVATE_ID;
  Record& r = records_[index];
  // The key proves the right to a record for a write as for a read: a
  // record that has a key is replaced only by a caller that gives it.
  const bool keyed = r.words[0] != 0 || r.words[1] != 0;
  if (keyed && (words[0] != r.words[0] || words[1] != r.words[1])) return CountWrongKey(r);
  r.failures = 0;
  std::memcpy(r.words, words, sizeof(r.words));
  return MVX_SUCCESS;
}

FwResult EepromStore::Read(std::uint32_t index, std::uint32_t key0, std::uint32_t key1,
                           std::uint32_t data_out[2]) {
  if (index >= kRecords) return MVX_ERR_DEV_INVALID_PRIVATE_ID;
  Record& r = records_[index];
  if (key0 != r.words[0] || key1 != r.words[1]) return CountWrongKey(r);
  r.failures = 0;
  data_out[0] = r.words[2];
  data_out[1] = r.words[3];
  return MVX_SUCCESS;
}

// ---- CAM tables ----

void CamStore::Reset() {
  for (auto& t : tables_) std::memset(static_cast<void*>(&t), 0, sizeof(t));
}

FwResult CamStore::SetPoint(std::uint32_t table, std::uint32_t point, const std::uint32_t data[18]) {
  if (table >= kTables) return MVX_ERR_DEV_INVALID_TABLE_ID;
  CamTable& t = tables_[table];
  if (t.info.in_use != 0) return MVX_ERR_DEV_CAM_TABLE_IN_USE;
  // A table holds 766 points; a point number beyond it would write past it.
  if (point >= CamTable::kMaxPoints) return MVX_ERR_DEV_DATA_INDEX_EXCEEDED_BUFFER_SIZE;
  std::memcpy(&t.points[point], data, sizeof(CamPoint));
  if (t.info.point_count != 0 && point == static_cast<std::uint32_t>(t.info.point_count) - 1) t.info.loaded = 1;
  return MVX_SUCCESS;
}

FwResult CamStore::SetConfig(std::uint32_t table, const CamConfigData& data) {
  if (table >= kTables) return MVX_ERR_DEV_INVALID_TABLE_ID;
  CamTable& t = tables_[table];
  if (t.info.in_use != 0) return MVX_ERR_DEV_CAM_TABLE_IN_USE;
  t.info.periodic = data.periodic;
  t.info.absolute_master = data.absolute_master;
  t.info.absolute_slave = data.absolute_slave;
  return MVX_SUCCESS;
}

FwResult CamStore::Init(std::uint32_t table, std::uint32_t data_word0, std::uint32_t data_word1) {
  if (table >= kTables) return MVX_ERR_DEV_INVALID_TABLE_ID;
  CamTable& t = tables_[table];
  if (t.info.in_use != 0) return MVX_ERR_DEV_CAM_TABLE_IN_USE;
  // The CAM kernel walks the points up to the count: a count the table
  // cannot hold, or none, is refused.
  const std::uint32_t count = data_word1 & 0xFFFF;
  if (count == 0 || count > CamTable::kMaxPoints) return MVX_ERR_DEV_INVALID_TABLE_SIZE;
  t.info.length = static_cast<std::int32_t>(data_word0);
  t.info.point_count = static_cast<std::uint16_t>(count);
  return MVX_SUCCESS;
}

// ---- Latch buffers ----

void LatchBuffer::Push(std::int32_t pos) {
  if (count_ == kCapacity) {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  ring_[(head_ + count_) % kCapacity] = pos;
  ++count_;
}

std::size_t LatchBuffer::Take(std::size_t s, std::size_t n, std::uint32_t* out) {
  if (s >= count_) return 0;
  const std::size_t got = (count_ - s < n) ? count_ - s : n;
  for (std::size_t i = 0; i < got; ++i) {
    out[i] = static_cast<std::uint32_t>(ring_[(head_ + s + i) % kCapacity]);
  }
  head_ = (head_ + s + got) % kCapacity;
  count_ -= s + got;
  return got;
}

}  // namespace simcard::fw
