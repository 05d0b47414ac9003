/*
 * Answers the device-open and device-close requests of one connection. An open copies the card's
 * model data from the device context into the reply, adds one to the connection's open count, and
 * then lets the firmware's cycle counter decide the final status. A close takes one open back from
 * the same count. The context is only read here; what changes is the reply buffer and the
 * connection's record.
 */
#include "simcard/service/dispatch.h"

#include <cstdio>
#include <cstring>

#include "simcard/firmware/shared_block.h"
#include "simcard/service/device_context.h"

namespace simcard::service {

namespace {

constexpr std::uint32_t kIoctlDevOpen = 0x9C412400u;   // IOCTL_DEV_OPEN
constexpr std::uint32_t kIoctlDevClose = 0x9C412404u;  // IOCTL_DEV_CLOSE

constexpr std::uint32_t kStatusOk = 0;
constexpr std::uint32_t kStatusBadRequest = 0x80000009u;    // MVX_ERR_INVALID_INPUT_PARAM
constexpr std::uint32_t kStatusFirmwareDown = 0x800000D5u;  // MVX_ERR_FIRMWARE_DOWN

// DevOpenInfo.
constexpr std::size_t kDevOpenReplySize = 72;
constexpr std::size_t kDevOpenStatus = 0x40;
// How long the firmware's cycle counter is watched at device open.
constexpr std::uint32_t kLivenessMicroseconds = 10000;

void PutU32(std::uint8_t* p, std::size_t off, std::uint32_t v) { std::memcpy(p + off, &v, 4); }
void PutU64(std::uint8_t* p, std::size_t off, std::uint64_t v) { std::memcpy(p + off, &v, 8); }

// A reply too small for its record, answered with the invalid-parameter
// status where the reply still holds the status word.
std::uint32_t Undersized(std::uint8_t* out, std::size_t out_size, std::size_t status_offset) {
  // For a device open the status word ends at byte 68, so a 70-byte reply gets the status and a
  // 60-byte one is left as it was.
  if (out_size >= status_offset + 4) PutU32(out, status_offset, kStatusBadRequest);
  return kStatusBadRequest;
}

std::uint32_t DevOpen(DeviceContext* ctx, std::uint8_t* out, std::size_t out_size, ApContext* ap) {
  if (out_size < kDevOpenReplySize) return Undersized(out, out_size, kDevOpenStatus);
  PutU64(out, 0x08, ctx->reserved0);
  PutU32(out, 0x10, static_cast<std::uint32_t>(ctx->reserved1));
  PutU32(out, 0x14, static_cast<std::uint32_t>(ctx->reserved1 >> 32));
  PutU32(out, 0x18, ctx->board_id);
  PutU32(out, 0x1C, 0);
  PutU64(out, 0x20, 0);
  PutU32(out, 0x30, ctx->model_type);
  PutU32(out, 0x34, ctx->axis_count);
  PutU32(out, 0x38, ctx->group_count);
  PutU32(out, 0x3C, ctx->max_axes_per_group);
  PutU32(out, kDevOpenStatus, kStatusOk);
  // Counted before the firmware is looked at, so an open answered with kStatusFirmwareDown still
  // holds its count until a close takes it back.
  ++ap->ulDevOpenCnt;
  const std::uint32_t& counter = ctx->shared_block->cycle_counter;
  // Only a difference between the two samples matters, so a counter that wraps to zero during the
  // wait still counts as moving.
  std::uint32_t before = fw::SharedField(counter);
  BusyWaitMicroseconds(kLivenessMicroseconds);
  std::uint32_t status = fw::SharedField(counter) == before ? kStatusFirmwareDown : kStatusOk;
  PutU32(out, kDevOpenStatus, status);
  return status;
}

std::uint32_t DevClose(ApContext* ap) {
  std::uint32_t n = ap->ulDevOpenCnt.load();
  // A failed exchange reloads n, so the zero test is made again on the fresh value. A close
  // without an open leaves 0 instead of wrapping to 0xFFFFFFFF.
  while (n > 0 && !ap->ulDevOpenCnt.compare_exchange_weak(n, n - 1)) {
  }
  return kStatusOk;
}

}  // namespace

std::uint32_t DispatchIoControl(DeviceContext* ctx, std::uint32_t code, std::uint8_t* in, std::size_t in_size,
                                std::uint8_t* out, std::size_t out_size, ApContext* ap) {
  (void)in;
  (void)in_size;
  switch (code) {
    case kIoctlDevOpen:
      return DevOpen(ctx, out, out_size, ap);
    case kIoctlDevClose:
      return DevClose(ap);
    default:
      std::fprintf(stderr, "Unknown IoControlCode 0x%08X\n", code);
      return kStatusOk;
  }
}

}  // namespace simcard::service
