/*
 * Turns a DXF drawing into G-code, either into a caller's buffer or into a file, through a reader
 * library loaded at run time. The exported functions reach one shared converter, which loads the
 * reader's function table on first use, opens the drawing, walks it sample by sample and closes
 * it. The walk hands each piece of text to a sink, and the sink is where the two outputs differ.
 * One lock covers the whole sequence, because the reader's calls carry no handle to tell drawings
 * apart. The table stays loaded between conversions until the converter is destroyed.
 */
#include "api/gcode/gm_dxf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "api/gcode/gm_text.h"
#include "mvx/gcode.h"
#include "platform/registry/dynlib.h"

namespace mvx::gcode {

namespace {

// The reader has one current drawing and no handle: every conversion of
// the process, whichever converter runs it, holds this lock from the check
// of the table to the close of the drawing.
std::mutex g_dxfLock;

// The cast is unchecked: Fn must match the signature and calling convention the library really
// exports, or the call goes wrong at run time.
template <typename Fn>
Fn* Resolve(void* module, const char* name) {
  return reinterpret_cast<Fn*>(platform::FindExport(module, name));
}

// Reader results pass through unchanged, so a reader's 0 counts as success and its other numbers
// reach the caller as they are.
MvxErrorCode Answer(std::int32_t readerResult) { return static_cast<MvxErrorCode>(readerResult); }

// "<prefix> X%lf Y%lf Z%lf\r\n" with blanks after the letters when spaced.
void AppendXyz(std::string* out, const char* prefix, double x, double y, double z, bool spaced) {
  // With x = 1.5 the first word is " X1.500000", or " X 1.500000" when spaced.
  out->append(prefix);
  const char* letters[] = {" X", " Y", " Z"};
  const double values[] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    out->append(letters[k]);
    if (spaced) out->push_back(' ');
    GMAppendLf(out, values[k]);
  }
  out->append("\r\n");
}

// Walks the open drawing and gives each line of G-code to sink, which
// answers 0 to go on. Reader failures and missing entry points end the walk
// with their code.
template <typename Sink>
MvxErrorCode Walk(const GMDxfReaderTable& t, bool fileVariant, Sink&& sink) {
  // Each entry point is tested just before its use, not up front. A library without the arc
  // function therefore still converts drawings that hold only lines and points.
  if (!t.locusCount) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
  std::uint32_t loci = 0;
  if (std::int32_t rc = t.locusCount(&loci)) return Answer(rc);
  std::string line;
  // Loci and samples are numbered from 1. The counters are 64 bits wide because a 32-bit one would
  // wrap at a count of 0xFFFFFFFF and the loop would never end.
  for (std::uint64_t i = 1; i <= loci; ++i) {
    const auto locus = static_cast<std::uint32_t>(i);
    if (!t.sampleCount) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
    std::uint32_t samples = 0;
    if (std::int32_t rc = t.sampleCount(&samples, locus)) return Answer(rc);
    for (std::uint64_t j = 1; j <= samples; ++j) {
      const auto sample = static_cast<std::uint32_t>(j);
      if (!t.type) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
      std::int32_t type = -1;
      if (std::int32_t rc = t.type(&type, 0, locus, sample)) return Answer(rc);
      double s[3] = {}, e[3] = {}, c[3] = {}, unused[3] = {};
      line.clear();
      switch (type) {
        case GM_DXF_LINE: {
          if (!t.line) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
          if (std::int32_t rc = t.line(&s[0], &s[1], &s[2], &e[0], &e[1], &e[2], &unused[0], 0, locus, sample)) {
            return Answer(rc);
          }
          // Only the first sample of a locus gets a rapid move to its start. Later ones write just
          // their end point and so rely on the tool standing where the previous sample ended.
          if (j == 1) AppendXyz(&line, "G0", s[0], s[1], s[2], false);
          AppendXyz(&line, "G1", e[0], e[1], e[2], false);
          break;
        }
        case GM_DXF_ARC: {
          if (!t.arc) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
          std::int32_t direction = 0, plane = 0;
          if (std::int32_t rc = t.arc(&c[0], &c[1], &c[2], &unused[0], &s[0], &s[1], &s[2], &e[0], &e[1], &e[2],
                                      &direction, &unused[1], &unused[2], &plane, 0, locus, sample)) {
            return Answer(rc);
          }
          // The file variants write the arc's start with blanks.
          if (j == 1) AppendXyz(&line, "G0", s[0], s[1], s[2], fileVariant);
          // An unknown direction leaves out the arc itself, but a G0 already written for the first
          // sample still goes to the sink.
          if (direction != 0 && direction != 1) break;
          line.append(direction == 0 ? "G2" : "G3");
          // End point and centre words of the arc's plane.
          const char* w[4];
          double v[4];
          // Only the two axes of the plane are written, and each centre word goes with its axis.
          // With direction 1, plane 1, end (0, 5, 2) and centre (0, 3, 2) the line is "G3
          // Y5.000000 Z2.000000 J3.000000 K2.000000". Values other than 0 and 1 are taken as the
          // XZ plane.
          if (plane == 0) {
            w[0] = " X", w[1] = " Y", w[2] = " I", w[3] = " J";
            v[0] = e[0], v[1] = e[1], v[2] = c[0], v[3] = c[1];
          } else if (plane == 1) {
            w[0] = " Y", w[1] = " Z", w[2] = " J", w[3] = " K";
            v[0] = e[1], v[1] = e[2], v[2] = c[1], v[3] = c[2];
          } else {
            w[0] = " X", w[1] = " Z", w[2] = " I", w[3] = " K";
            v[0] = e[0], v[1] = e[2], v[2] = c[0], v[3] = c[2];
          }
          for (int k = 0; k < 4; ++k) {
            line.append(w[k]);
            GMAppendLf(&line, v[k]);
          }
          line.append("\r\n");
          break;
        }
        case GM_DXF_POINT: {
          if (!t.point) return MVX_ERR_FUNCTION_NOT_SUPPORTED;
          if (std::int32_t rc = t.point(&s[0], &s[1], &s[2], 0, locus, sample)) return Answer(rc);
          AppendXyz(&line, "G0", s[0], s[1], s[2], false);
          break;
        }
        default:
          break;  // other types write nothing
      }
      // A sample's G0 and its cutting move arrive in one call; the sink never gets empty text.
      if (!line.empty()) {
        if (MvxErrorCode rc = sink(std::string_view(line))) return rc;
      }
    }
  }
  return MVX_SUCCESS;
}

// The address that names this library's directory to the loader.
const char kLoaderAnchor = 0;

}  // namespace

// Only open and close are required. *table is set at the very end, so it is null after every
// failure.
MvxErrorCode GMDxfReaderLoad(GMDxfReaderTable** table, const void* anchor, std::string_view library) {
  *table = nullptr;
  void* block = std::calloc(1, sizeof(GMDxfReaderTable));
  if (block == nullptr) return MVX_ERR_OUT_OF_MEMORY;
  // The block is released with std::free and no destructor call, so the table must stay trivially
  // destructible.
  auto* t = new (block) GMDxfReaderTable();
  const platform::LoadResult lib = platform::LoadLibraryNextTo(anchor, library);
  if (lib.handle == nullptr) {
    std::free(block);
    return MVX_ERR_FAILED_LOAD_DLL;
  }
  t->module = lib.handle;
  t->open = Resolve<QdOpenDXFFn>(t->module, "QdOpenDXF");
  t->close = t->open ? Resolve<QdCloseDXFFn>(t->module, "QdCloseDXF") : nullptr;
  if (!t->open || !t->close) {
    platform::UnloadLibrary(t->module);
    std::free(block);
    return MVX_ERR_FAILED_GET_PROCESS_ADDRESS;
  }
  // These may stay null; the walk checks the ones it calls.
  t->locusCount = Resolve<QdGetLocusCountFn>(t->module, "QdGetLocusCount");
  t->sampleCount = Resolve<QdGetSampleCountFn>(t->module, "QdGetSampleCount");
  t->type = Resolve<QdGetTypeFn>(t->module, "QdGetType");
  t->line = Resolve<QdGetLineFn>(t->module, "QdGetLine");
  t->arc = Resolve<QdGetArcFn>(t->module, "QdGetArc");
  t->mostValue = Resolve<QdGetMostValueFn>(t->module, "QdGetMostValue");
  t->point = Resolve<QdGetPointFn>(t->module, "QdGetPoint");
  *table = t;
  return MVX_SUCCESS;
}

// The module handle lives in the block, so the library is unloaded before the block is freed.
// Clearing the pointer makes a second call do nothing.
void GMDxfReaderFree(GMDxfReaderTable** table) {
  if (*table == nullptr) return;
  platform::UnloadLibrary((*table)->module);
  std::free(*table);
  *table = nullptr;
}

// Nothing is loaded here. Only the anchor's address is kept, so it must stay valid until the first
// conversion has loaded the library.
GMDxfConverter::GMDxfConverter(const void* anchor, std::string library)
    : anchor_(anchor), library_(std::move(library)) {}

GMDxfConverter::~GMDxfConverter() {
  // Waits for a running conversion, which is still calling into the library.
  std::lock_guard<std::mutex> lock(g_dxfLock);
  GMDxfReaderFree(&table_);
}

bool GMDxfConverter::Loaded() {
  std::lock_guard<std::mutex> lock(g_dxfLock);
  return table_ != nullptr;
}

// Under the lock: the table loaded when none is held yet, then the drawing
// opened.
MvxErrorCode GMDxfConverter::LoadAndOpen(const char* dxfPath, double value, std::uint32_t a, std::uint32_t b) {
  // A failed load leaves the table null, so the next conversion tries again. When open fails, the
  // callers return without calling close.
  if (table_ == nullptr) {
    if (MvxErrorCode rc = GMDxfReaderLoad(&table_, anchor_, library_)) return rc;
  }
  return Answer(table_->open(dxfPath, value, a, b));
}

MvxErrorCode GMDxfConverter::ToText(const char* dxfPath, double value, std::uint32_t a, std::uint32_t b, char* buffer,
                                    std::uint32_t* length) {
  if (!dxfPath || !buffer || !length) return MVX_ERR_INVALID_INPUT_PARAM;
  // Even an empty result needs one byte for the terminator.
  if (*length == 0) return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
  std::lock_guard<std::mutex> lock(g_dxfLock);
  if (MvxErrorCode rc = LoadAndOpen(dxfPath, value, a, b)) return rc;
  // From here on every exit closes the drawing.
  std::string text;
  // Appending can throw, so the walk runs under GMGuard and close follows whatever code comes
  // back.
  MvxErrorCode rc = GMGuard([&] {
    return Walk(*table_, false, [&](std::string_view line) {
      text.append(line);
      return MVX_SUCCESS;
    });
  });
  table_->close();
  if (rc != MVX_SUCCESS) return rc;
  // *length is the capacity on entry and the text length without terminator on success: 10
  // characters need a capacity of 11 and answer 10. When the buffer is too small, both it and
  // *length stay untouched.
  if (static_cast<std::uint64_t>(text.size()) + 1u > *length) return MVX_ERR_GM_MEMORY_NOT_ENOUGH;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  *length = static_cast<std::uint32_t>(text.size());
  return MVX_SUCCESS;
}

// Writes while walking, so a failure midway leaves the earlier lines in the file and their byte
// count in *length. Binary mode keeps the "\r\n" endings as they are.
MvxErrorCode GMDxfConverter::ToFile(const char* dxfPath, double value, std::uint32_t a, std::uint32_t b,
                                    const char* outputPath, std::uint32_t* length) {
  if (!dxfPath || !outputPath || !length) return MVX_ERR_INVALID_INPUT_PARAM;
  std::lock_guard<std::mutex> lock(g_dxfLock);
  // The drawing is opened before the output, so one that cannot be opened does not truncate an
  // existing file.
  if (MvxErrorCode rc = LoadAndOpen(dxfPath, value, a, b)) return rc;
  // The path is taken as bytes: no locale is involved in opening it.
  std::FILE* out = std::fopen(outputPath, "wb");
  if (out == nullptr) {
    table_->close();
    return MVX_ERR_FAILED_OPEN_FILE;
  }
  *length = 0;
  std::uint64_t written = 0;
  MvxErrorCode rc = GMGuard([&] {
    return Walk(*table_, true, [&](std::string_view line) {
      // A line that does not reach the file is a failed conversion, never
      // a shorter text.
      if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return MVX_ERR_FAILED_OPEN_FILE;
      // Counted in 64 bits; beyond 0xFFFFFFFF the reported length stays at that maximum while
      // writing goes on.
      written += line.size();
      *length = written > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written);
      return MVX_SUCCESS;
    });
  });
  // fclose writes out what is still buffered, so a full disk may show only here. It runs in every
  // case, but an earlier error code is kept.
  if (std::fclose(out) != 0 && rc == MVX_SUCCESS) rc = MVX_ERR_FAILED_OPEN_FILE;
  table_->close();
  return rc;
}

// Built on the first call, which C++ makes thread-safe for a local static.
GMDxfConverter& GMProcessDxfConverter() {
  // Released when this library is unloaded.
  static GMDxfConverter converter(&kLoaderAnchor, "KrvDXFReader.dll");
  return converter;
}

}  // namespace mvx::gcode

extern "C" {

MvxErrorCode Mvx_GmDxfToGCodeTextEx(const char* dxfPath, double value, uint32_t a, uint32_t b, char* buffer,
                                    uint32_t* length) {
  // The outer guard also covers building the converter and its name string.
  return mvx::gcode::GMGuard(
      [&] { return mvx::gcode::GMProcessDxfConverter().ToText(dxfPath, value, a, b, buffer, length); });
}

MvxErrorCode Mvx_GmDxfToGCodeText(const char* dxfPath, double value, char* buffer, uint32_t* length) {
  // Passes 1 and 100 for a and b; the file variant below uses the same pair.
  return Mvx_GmDxfToGCodeTextEx(dxfPath, value, 1, 100, buffer, length);
}

MvxErrorCode Mvx_GmDxfToGCodeFileEx(const char* dxfPath, double value, uint32_t a, uint32_t b, const char* outputPath,
                                    uint32_t* length) {
  return mvx::gcode::GMGuard(
      [&] { return mvx::gcode::GMProcessDxfConverter().ToFile(dxfPath, value, a, b, outputPath, length); });
}

MvxErrorCode Mvx_GmDxfToGCodeFile(const char* dxfPath, double value, const char* outputPath, uint32_t* length) {
  return Mvx_GmDxfToGCodeFileEx(dxfPath, value, 1, 100, outputPath, length);
}

}  // extern "C"
