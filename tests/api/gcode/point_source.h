#pragma once
// A point table for parser tests: answers as the system's point table does
// and records every index asked for.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "api/gcode/gm_code_block.h"
#include "mvx/error_codes.h"

namespace gcodetest {

class TablePoints : public mvx::gcode::GMPointSource {
 public:
  void Set(std::uint32_t index, std::vector<double> values) { points_[index] = std::move(values); }

  MvxErrorCode GetPoint(std::uint32_t index, double* values, std::uint32_t count) override {
    asked.push_back(index);
    if (index > 9999) return MVX_ERR_GM_INVALID_P_POINT_ID;
    auto it = points_.find(index);
    if (it == points_.end() || it->second.empty()) return MVX_ERR_GM_P_POINT_NOT_SET;
    if (it->second.size() != count) return MVX_ERR_GM_P_POINT_LENGTH_NOT_AXIS_COUNT;
    if (count) std::memcpy(values, it->second.data(), count * sizeof(double));
    return MVX_SUCCESS;
  }

  std::vector<std::uint32_t> asked;

 private:
  std::map<std::uint32_t, std::vector<double>> points_;
};

}  // namespace gcodetest
