/*
 * Moves blocks of data between the caller and the device: sampler settings and samples, CAM
 * tables, and EEPROM records. Sampler and CAM exports first pass FeatureDevice, which checks the
 * handle and the model's feature bit, while EEPROM access checks the handle alone. A CAM table,
 * from arrays or from a file, is turned into cubic segments and sent as a head followed by one
 * request per segment. Configuring a table depends on an earlier download, remembered in the
 * device record's cam_table_loaded. Long sample reads are split into chunks, and EEPROM writes are
 * followed by polling until the card reports them over.
 */
#include "simcard/driver/dev_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mvx/exports.h"
#include "mvx/types.h"
#include "platform/core/numeric.h"
#include "simcard/driver/axis_handles.h"
#include "simcard/driver/dev_open.h"
#include "simcard/driver/pipe_client.h"
#include "simcard/protocol/control_codes.h"
#include "simcard/protocol/fw_params.h"
#include "simcard/protocol/requests.h"

namespace tessa {

// Builds a uniform cubic B-spline through the CAM points. Each point becomes three control points
// on a line of the given slope, which makes the curve pass through the point itself with that
// slope. Four neighbouring control points make one segment, so count points give 3 * count - 3
// segments: two points give 3. Fewer than two points give none.
std::vector<CamSegment> TessaCamSegments(const double* master, const double* slave, const double* width,
                                         const double* slope, std::uint32_t count) {
  std::vector<CamSegment> segments;
  if (count < 2) return segments;
  struct Control {
    double x, y;
  };
  std::vector<Control> p;
  p.reserve(std::size_t{3} * count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const double m = master[i], s = slave[i], w = width[i], k = slope[i];
    // The left control value is rounded to float, and the right one is mirrored from the rounded
    // value. The rounding therefore cancels in (a + 4s + (2s - a)) / 6, and the curve still meets
    // s.
    const double a = static_cast<double>(static_cast<float>(s - k * w));
    p.push_back({m - w, a});
    p.push_back({m, s});
    p.push_back({m + w, 2 * s - a});
  }
  // Cannot wrap below zero, because at least two points, and so six control points, are present
  // here.
  segments.resize(p.size() - 3);
  for (std::size_t i = 0; i + 3 < p.size(); ++i) {
    const double x0 = p[i].x, x1 = p[i + 1].x, x2 = p[i + 2].x, x3 = p[i + 3].x;
    const double y0 = p[i].y, y1 = p[i + 1].y, y2 = p[i + 2].y, y3 = p[i + 3].y;
    // This is the cubic coefficient of the master polynomial, by which the others are divided. It
    // is 0 for evenly spaced controls such as 0, 1, 2, 3 (3 - 0 - 6 + 3), so a tiny value stands
    // in to avoid dividing by zero.
    double m = 3 * x1 - x0 - 3 * x2 + x3;
    if (m == 0.0) m = 0.00001;
    double* c = segments[i].c;
    // c[0] to c[2] and c[4] describe the master as t^3 + c[0] t^2 + c[1] t + c[2] = c[4] * x, with
    // t from 0 to 1 over the segment. Solving this for t finds the place of a master position x.
    c[0] = (3 * x0 - 6 * x1 + 3 * x2) / m;
    c[1] = (3 * x2 - 3 * x0) / m;
    c[2] = (x0 + 4 * x1 + x2) / m;
    // The master position where the segment ends (t = 1), which is also where the next one starts.
    // Points at 0 and 10 with width 2 give the controls -2, 0, 2, 8, 10, 12, and the first segment
    // ends at (0 + 8 + 8) / 6, about 2.67.
    c[3] = (x1 + 4 * x2 + x3) / 6;
    c[4] = 6 / m;
    // c[5] to c[8] are the slave polynomial from t^3 down to the constant. They are not
    // normalised, so the slave value follows directly once t is known.
    c[5] = (-y0 + 3 * y1 - 3 * y2 + y3) / 6;
    c[6] = (3 * y0 - 6 * y1 + 3 * y2) / 6;
    c[7] = (3 * y2 - 3 * y0) / 6;
    c[8] = (y0 + 4 * y1 + y2) / 6;
  }
  return segments;
}

namespace {

// The device record of a device handle whose model has the feature bit;
// the export's answer otherwise.
MvxErrorCode FeatureDevice(MvxHandle handle, bool io_word, std::uint32_t bit, DevHandleBlock** dev) {
  if (!IsDevHandle(handle)) return MVX_ERR_INVALID_HANDLE;
  DevHandleBlock* d = static_cast<DevHandleBlock*>(handle);
  // A device without a feature block yields an empty word and is answered like a model that lacks
  // the feature. The flag picks between the I/O word (sampler) and the motion word (CAM).
  const std::uint32_t word = !d->features ? 0 : io_word ? d->features->io_flags : d->features->motion_flags;
  if ((word & bit) == 0) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  *dev = d;
  return MVX_SUCCESS;
}

MvxErrorCode SamplerDevice(MvxHandle handle, DevHandleBlock** dev) {
  return FeatureDevice(handle, true, feature::kMDaq, dev);
}
MvxErrorCode CamDevice(MvxHandle handle, DevHandleBlock** dev) {
  return FeatureDevice(handle, false, feature::kCam, dev);
}

// Channel 4 passes here; the card has four channels and refuses it.
constexpr std::uint16_t kMaxChannelArg = 4;

// Stamps the device number into any request record that has such a field and sends it. The reply
// arrives in the same record, so callers read their results from it afterwards.
template <typename Record>
MvxErrorCode Request(DevHandleBlock& dev, std::uint32_t code, Record& record) {
  record.device_number = dev.device_number;
  return TessaRequest(&dev.pipe, code, &record);
}

// Start, stop (all channels) and reset (one channel).
MvxErrorCode SamplerCommand(MvxHandle handle, std::uint32_t code, std::uint16_t channel) {
  DevHandleBlock* dev = nullptr;
  if (MvxErrorCode r = SamplerDevice(handle, &dev); r != MVX_SUCCESS) return r;
  if (channel > kMaxChannelArg) return MVX_ERR_INVALID_INPUT_PARAM;
  simcard::MDaqCmdRequest req{};
  req.channel = channel;
  return Request(*dev, code, req);
}

// ---- CAM tables

constexpr std::uint32_t kCamTables = 3;

MvxErrorCode DownloadCamTable(DevHandleBlock& dev, std::uint32_t table, const double* master, const double* slave,
                              const double* width, const double* slope, std::uint32_t count) {
  if (table >= kCamTables) return MVX_ERR_INVALID_CAM_TABLE_ID;
  // One point is accepted here and gives a head with no segments; a file needs at least two.
  if (!master || !slave || !width || !slope || count < 1 || count > kCamMaxPoints)
    return MVX_ERR_INVALID_INPUT_PARAM;
  for (std::uint32_t i = 1; i < count; ++i) {
    // Written so that a NaN is refused too.
    if (!(std::fabs(slope[i - 1]) <= kCamMaxSlope)) return MVX_ERR_INVALID_INPUT_PARAM;
    // Half the gap to the point before is the most a width may be, which keeps this point's left
    // control from crossing the middle of the gap. Masters 0 and 10 allow a width of 5 at the
    // second point and refuse 6.
    if (!(width[i] <= (master[i] - master[i - 1]) / 2)) return MVX_ERR_INVALID_CAM_POINT_RANGE;
  }
  // All memory is had before anything is sent.
  const std::vector<CamSegment> segments = TessaCamSegments(master, slave, width, slope, count);

  simcard::CamTableHead head{};
  head.table = table;
  head.segment_count = static_cast<std::uint32_t>(segments.size());
  head.last_master = platform::TruncToI32(master[count - 1]);
  // The head goes first, because it announces the table and how many segments will follow.
  MvxErrorCode r = Request(dev, simcard::IOCTL_DEV_CAM_TABLE_INIT, head);
  if (r != MVX_SUCCESS) return r;
  // Set as soon as the card has taken the head. Mvx_DevConfigCAMTable answers
  // MVX_ERR_CAM_TABLE_EMPTY while this is 0.
  dev.cam_table_loaded[table] = 1;

  // Segments are sent in ascending order, and the first refusal ends the download with its code;
  // the segments sent before it are not taken back.
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    simcard::CamSegmentRequest seg{};
    seg.table = table;
    seg.segment = i;
    std::memcpy(seg.coefficients, segments[i].c, sizeof seg.coefficients);
    r = Request(dev, simcard::IOCTL_DEV_CAM_POINT, seg);
    if (r != MVX_SUCCESS) return r;
  }
  return MVX_SUCCESS;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file starts with a 32-bit point count and a 32-bit header word, followed by 32 bytes per
// point: master, slave, width and slope as doubles in the machine's own byte order.
MvxErrorCode LoadCamTableFile(DevHandleBlock& dev, const char* path, std::uint32_t table, std::uint32_t* header,
                              std::uint32_t* count_out) {
  if (path == nullptr || header == nullptr || count_out == nullptr) return MVX_ERR_INVALID_INPUT_PARAM;
  // Closed on every path by its owner.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return MVX_ERR_FAILED_OPEN_FILE;
  std::uint32_t n = 0;
  if (std::fread(&n, sizeof n, 1, file.get()) != 1) return MVX_ERR_FAILED_OPEN_FILE;
  // The count is bounded before it sizes any buffer, so a damaged file cannot ask for a huge
  // allocation.
  if (n < 2 || n > kCamMaxPoints) return MVX_ERR_INVALID_PATH_COUNT;

  // Two points make 8 + 64 = 72 bytes. The file is read again from its start, so the offsets below
  // count from the beginning and include the count word.
  const std::size_t bytes = 8 + std::size_t{32} * n;
  std::vector<unsigned char> buffer(bytes, 0);
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return MVX_ERR_FAILED_OPEN_FILE;
  // A file shorter than its count announces is refused: its missing points
  // would be downloaded as zeros.
  if (std::fread(buffer.data(), 1, bytes, file.get()) != bytes) return MVX_ERR_FAILED_OPEN_FILE;
  // The file is done with and is closed before the download, which may take many requests.
  file.reset();

  std::vector<double> master(n), slave(n), width(n), slope(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Values are copied out with memcpy, because a byte buffer promises no alignment for doubles.
    const unsigned char* point = buffer.data() + 8 + std::size_t{32} * i;
    std::memcpy(&master[i], point, 8);
    std::memcpy(&slave[i], point + 8, 8);
    std::memcpy(&width[i], point + 16, 8);
    std::memcpy(&slope[i], point + 24, 8);
  }
  // Header and count are handed out before the download, so the caller has them even when the card
  // then refuses the table.
  std::memcpy(header, buffer.data() + 4, sizeof *header);
  *count_out = n;
  return DownloadCamTable(dev, table, master.data(), slave.data(), width.data(), slope.data(), n);
}

// ---- EEPROM

constexpr std::uint16_t kMaxEepromRecordArg = 8;  // the card has records 0 to 7

// The card's answer to "is the EEPROM write over": polled without a pause
// until it answers 0, at most 100 times; a time-out answer ends it at once.
MvxErrorCode WaitEepromWrite(DevHandleBlock& dev) {
  for (int attempt = 0; attempt < kEepromWritePolls; ++attempt) {
    // The words are needed for the call but not looked at; the error code alone tells whether the
    // write is over.
    std::uint32_t words[2] = {};
    const MvxErrorCode r =
        TessaMailbox(&dev.pipe, simcard::IOCTL_DEV_READ_MAILBOX, 0, simcard::FWP_DEV_785, 0, 2, nullptr, words);
    if (r == MVX_SUCCESS) return MVX_SUCCESS;
    // Any other error counts as "not yet" and is polled again. When the polls run out, the caller
    // gets the same time-out code as here.
    if (r == MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT) return r;
  }
  return MVX_ERR_DEV_WRITE_PRIVATE_TIMEOUT;
}

// A read (data out) or a write (data in) of one record.
MvxErrorCode EepromRecord(MvxHandle handle, std::uint16_t record, const std::uint32_t* keys, std::uint32_t key_count,
                          const std::uint32_t* in, std::uint32_t* out, std::uint32_t data_count) {
  // The direction follows from which pointer is given: with in set it is a write, otherwise a read
  // into out. The two exports each pass null for the other one.
  if (!IsDevHandle(handle)) return MVX_ERR_INVALID_HANDLE;
  // The copies below rely on these bounds: one or two keys and 2 to 32 data words. Record 8 passes
  // and is left for the card to answer.
  if (record > kMaxEepromRecordArg || key_count < 1 || key_count > 2 || keys == nullptr ||
      (in == nullptr && out == nullptr) || data_count < 2 || data_count > 32)
    return MVX_ERR_INVALID_INPUT_PARAM;
  DevHandleBlock& dev = *static_cast<DevHandleBlock*>(handle);
  simcard::EepromBlock block{};
  block.record = record;
  std::memcpy(block.keys, keys, std::size_t{key_count} * sizeof *keys);
  block.key_count = key_count;
  block.data_count = data_count;
  if (in != nullptr) std::memcpy(block.data, in, std::size_t{data_count} * sizeof *in);
  const std::uint32_t code = in != nullptr ? simcard::IOCTL_DEV_WRITE_EEPROM : simcard::IOCTL_DEV_READ_EEPROM;
  const MvxErrorCode status = TessaRequest(&dev.pipe, code, &block);
  if (in == nullptr) {
    // The caller's buffer is filled on success alone; after a failed read it keeps its old
    // content.
    if (status == MVX_SUCCESS) std::memcpy(out, block.data, std::size_t{data_count} * sizeof *out);
    return status;
  }
  // With an invalid handle there is nothing to poll. After any other answer, even a failure, the
  // wait still runs, and an error of the wait takes the place of the request's own status.
  if (status == MVX_ERR_INVALID_HANDLE) return status;
  if (MvxErrorCode r = WaitEepromWrite(dev); r != MVX_SUCCESS) return r;
  return status;
}

}  // namespace
}  // namespace tessa

using tessa::TessaExport;

// ---- Motion-data sampler

MvxErrorCode Mvx_DevMDaqConfig(MvxHandle handle, uint16_t channel, uint32_t period, uint32_t axis,
                               uint32_t start_mode, uint32_t source, uint32_t sample_count) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::SamplerDevice(handle, &dev); r != MVX_SUCCESS) return r;
    // Period is 1 to 255, source 0 to 3 and start mode 0 to 10. The axis is checked separately
    // because it has an error code of its own.
    if (channel > tessa::kMaxChannelArg || period < 1 || period > 255 || source > 3 || start_mode > 10)
      return MVX_ERR_INVALID_INPUT_PARAM;
    if (axis >= dev->axis_count) return MVX_ERR_INVALID_PHYSICAL_AXIS;
    simcard::MDaqConfigRequest req{};
    req.axis = axis;
    req.channel = channel;
    req.period = period;
    req.source = source;
    req.sample_count = sample_count;
    req.start_mode = start_mode;
    return tessa::Request(*dev, simcard::IOCTL_DEV_MDAQ_CONFIG, req);
  });
}

MvxErrorCode Mvx_DevMDaqGetConfig(MvxHandle handle, uint16_t channel, uint32_t* period, uint32_t* axis,
                                  uint32_t* start_mode, uint32_t* source, uint32_t* sample_count) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::SamplerDevice(handle, &dev); r != MVX_SUCCESS) return r;
    if (channel > tessa::kMaxChannelArg) return MVX_ERR_INVALID_INPUT_PARAM;
    if (!period || !axis || !start_mode || !source || !sample_count) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::MDaqConfigRequest req{};
    req.channel = channel;
    // The five outputs are written whatever the request answered, so their values count only when
    // the returned code is MVX_SUCCESS.
    const MvxErrorCode r = tessa::Request(*dev, simcard::IOCTL_DEV_MDAQ_GET_CONFIG, req);
    *period = req.period;
    *axis = req.axis;
    *start_mode = req.start_mode;
    *source = req.source;
    *sample_count = req.sample_count;
    return r;
  });
}

MvxErrorCode Mvx_DevMDaqStart(MvxHandle handle) {
  // Starting acts on all channels, so the channel in the command is a plain 0.
  return TessaExport([&] { return tessa::SamplerCommand(handle, simcard::IOCTL_DEV_MDAQ_START, 0); });
}

MvxErrorCode Mvx_DevMDaqStop(MvxHandle handle) {
  return TessaExport([&] { return tessa::SamplerCommand(handle, simcard::IOCTL_DEV_MDAQ_STOP, 0); });
}

MvxErrorCode Mvx_DevMDaqReset(MvxHandle handle, uint16_t channel) {
  return TessaExport([&] { return tessa::SamplerCommand(handle, simcard::IOCTL_DEV_MDAQ_RESET, channel); });
}

MvxErrorCode Mvx_DevMDaqGetStatus(MvxHandle handle, uint16_t channel, uint16_t* sample_count, uint8_t* state) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::SamplerDevice(handle, &dev); r != MVX_SUCCESS) return r;
    if (channel > tessa::kMaxChannelArg || !sample_count || !state) return MVX_ERR_INVALID_INPUT_PARAM;
    simcard::MDaqStatusRequest req{};
    req.channel = channel;
    const MvxErrorCode r = tessa::Request(*dev, simcard::IOCTL_DEV_MDAQ_GET_STATUS, req);
    // Unlike in Mvx_DevMDaqGetConfig, the outputs stay untouched on failure. On success both are
    // narrowed, the sample count to 16 bits and the state to 8.
    if (r != MVX_SUCCESS) return r;
    *sample_count = static_cast<uint16_t>(req.sample_count);
    *state = static_cast<uint8_t>(req.state);
    return MVX_SUCCESS;
  });
}

MvxErrorCode Mvx_DevMDaqGetData(MvxHandle handle, uint16_t channel, uint16_t first, uint16_t count,
                                uint32_t* samples) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::SamplerDevice(handle, &dev); r != MVX_SUCCESS) return r;
    // The sum is formed in 32 bits, so two large 16-bit values cannot wrap around and pass. The
    // bound on count is also what keeps the local array below large enough.
    if (channel > tessa::kMaxChannelArg || samples == nullptr || count > tessa::kMDaqMaxSamples ||
        first > tessa::kMDaqMaxSamples || std::uint32_t{first} + count > tessa::kMDaqMaxSamples)
      return MVX_ERR_INVALID_INPUT_PARAM;
    // An empty read succeeds without a request, but only after the handle, channel and pointer
    // have been checked.
    if (count == 0) return MVX_SUCCESS;
    // Gathered first: the caller's array is untouched unless every chunk came.
    std::uint32_t gathered[tessa::kMDaqMaxSamples];
    for (std::uint32_t done = 0; done < count;) {
      simcard::MDaqDataBlock block{};
      block.channel = channel;
      block.first = first + done;
      // Each request asks for a full chunk or for what is left, whichever is smaller, and starts
      // where the one before ended.
      block.count = std::min<std::uint32_t>(tessa::kMDaqChunk, count - done);
      const MvxErrorCode r = tessa::Request(*dev, simcard::IOCTL_DEV_MDAQ_GET_DATA, block);
      if (r != MVX_SUCCESS) return r;
      std::memcpy(gathered + done, block.data, block.count * sizeof(std::uint32_t));
      done += block.count;
    }
    // Reached once all chunks are in; a refusal in the loop has already returned with the caller's
    // array unchanged.
    std::memcpy(samples, gathered, std::size_t{count} * sizeof *samples);
    return MVX_SUCCESS;
  });
}

// ---- CAM tables

MvxErrorCode Mvx_DevDownloadCAMTable(MvxHandle handle, uint32_t table, const double* master, const double* slave,
                                     const double* width, const double* slope, uint32_t count) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::CamDevice(handle, &dev); r != MVX_SUCCESS) return r;
    return tessa::DownloadCamTable(*dev, table, master, slave, width, slope, count);
  });
}

MvxErrorCode Mvx_DevConfigCAMTable(MvxHandle handle, uint32_t table, uint32_t option0, uint32_t option1,
                                   uint32_t option2) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::CamDevice(handle, &dev); r != MVX_SUCCESS) return r;
    if (table >= tessa::kCamTables) return MVX_ERR_INVALID_INPUT_PARAM;
    // Options can be set only for a table whose head the card accepted through this device record.
    // The table bound is checked first, because the table number indexes the flags.
    if (dev->cam_table_loaded[table] == 0) return MVX_ERR_CAM_TABLE_EMPTY;
    simcard::CamConfigRequest req{};
    req.table = table;
    // Each option travels as one byte, 0 or 1: any non-zero value is on.
    req.options[0] = option0 != 0 ? 1 : 0;
    req.options[1] = option1 != 0 ? 1 : 0;
    req.options[2] = option2 != 0 ? 1 : 0;
    return tessa::Request(*dev, simcard::IOCTL_DEV_CONFIG_CAM_TABLE, req);
  });
}

MvxErrorCode Mvx_DevLoadCAMTableFile(MvxHandle handle, const char* path, uint32_t table, uint32_t* header,
                                     uint32_t* count) {
  return TessaExport([&]() -> MvxErrorCode {
    tessa::DevHandleBlock* dev = nullptr;
    if (MvxErrorCode r = tessa::CamDevice(handle, &dev); r != MVX_SUCCESS) return r;
    return tessa::LoadCamTableFile(*dev, path, table, header, count);
  });
}

// ---- EEPROM records

MvxErrorCode Mvx_DevReadEEPROM_Ex(MvxHandle handle, uint16_t record, const uint32_t* keys, uint32_t key_count,
                                  uint32_t* data, uint32_t data_count) {
  return TessaExport([&] { return tessa::EepromRecord(handle, record, keys, key_count, nullptr, data, data_count); });
}

MvxErrorCode Mvx_DevWriteEEPROM_Ex(MvxHandle handle, uint16_t record, const uint32_t* keys, uint32_t key_count,
                                   const uint32_t* data, uint32_t data_count) {
  return TessaExport([&] { return tessa::EepromRecord(handle, record, keys, key_count, data, nullptr, data_count); });
}
