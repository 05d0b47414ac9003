#pragma once
// The path command classes: for one kind of path statement, an axis count
// and a direction, which command word (MvxPathCommand) a segment is added
// with and whether the kind takes that many axes. One class per kind;
// CreatePathCMD makes the object of a kind (none for kind 7, the absolute
// three-point circle, which no path takes).
#include <cstdint>
#include <memory>

namespace zeb {

class PathCMDType {
 public:
  PathCMDType(std::uint16_t axis_count, std::int32_t direction) : axis_count_(axis_count), direction_(direction) {}
  virtual ~PathCMDType() = default;
  // The command word; for an axis count the class does not take, 0 for
  // lines and point-to-point moves, the 3-axis direction-0 code for
  // helices, the code of the direction for circles.
  virtual std::uint16_t GetCmdCode() const = 0;
  virtual bool IsAxisCountValid() const = 0;

  std::uint16_t axis_count() const { return axis_count_; }
  std::int32_t direction() const { return direction_; }

 private:
  std::uint16_t axis_count_;
  std::int32_t direction_;  // every value but 0 selects the direction-1 codes
};

// The answers of kind k (0 to 15, not 7) for an axis count and direction.
std::uint16_t PathKindCmdCode(int kind, std::uint16_t axis_count, std::int32_t direction);
bool PathKindTakesAxes(int kind, std::uint16_t axis_count);

#define ZEB_PATH_CMD_CLASS(name, kind)                                                                    \
  class name final : public PathCMDType {                                                                \
   public:                                                                                                \
    using PathCMDType::PathCMDType;                                                                       \
    std::uint16_t GetCmdCode() const override { return PathKindCmdCode(kind, axis_count(), direction()); } \
    bool IsAxisCountValid() const override { return PathKindTakesAxes(kind, axis_count()); }             \
  }
ZEB_PATH_CMD_CLASS(PathCMD_Line, 0);
ZEB_PATH_CMD_CLASS(PathCMD_ABSLine, 1);
ZEB_PATH_CMD_CLASS(PathCMD_PTP, 2);
ZEB_PATH_CMD_CLASS(PathCMD_ABSPTP, 3);
ZEB_PATH_CMD_CLASS(PathCMD_CIRC, 4);
ZEB_PATH_CMD_CLASS(PathCMD_ABSCIRC, 5);
ZEB_PATH_CMD_CLASS(PathCMD_CIRC3P, 6);
ZEB_PATH_CMD_CLASS(PathCMD_CIRCA, 8);
ZEB_PATH_CMD_CLASS(PathCMD_ABSCIRCA, 9);
ZEB_PATH_CMD_CLASS(PathCMD_HELIX, 10);
ZEB_PATH_CMD_CLASS(PathCMD_ABSHELIX, 11);
ZEB_PATH_CMD_CLASS(PathCMD_HELIX3P, 12);
ZEB_PATH_CMD_CLASS(PathCMD_ABSHELIX3P, 13);
ZEB_PATH_CMD_CLASS(PathCMD_HELIXA, 14);
ZEB_PATH_CMD_CLASS(PathCMD_ABSHELIXA, 15);
#undef ZEB_PATH_CMD_CLASS

// The object of a path kind with its axis count and direction, owned by the
// caller; none for kind 7, a kind outside 0 to 15, or no memory.
std::unique_ptr<PathCMDType> CreatePathCMD(std::uint16_t axis_count, std::int32_t direction, std::int32_t kind);

}  // namespace zeb
