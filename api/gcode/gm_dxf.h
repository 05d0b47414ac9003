#pragma once
// DXF drawings to G-code text through a DXF reader library (mvx/dxf_reader.h):
// the reader's table as loaded, its load and release, and the conversion
// behind the four Mvx_GmDxfToGCode exports.
#include <cstdint>
#include <string>
#include <string_view>

#include "mvx/dxf_reader.h"
#include "mvx/error_codes.h"

namespace mvx::gcode {

// The reader library as loaded: its module handle and nine entry points;
// one the library does not export is null.
struct GMDxfReaderTable {
  void* module = nullptr;
  QdOpenDXFFn* open = nullptr;
  QdCloseDXFFn* close = nullptr;
  QdGetLocusCountFn* locusCount = nullptr;
  QdGetSampleCountFn* sampleCount = nullptr;
  QdGetTypeFn* type = nullptr;
  QdGetLineFn* line = nullptr;
  QdGetArcFn* arc = nullptr;
  QdGetMostValueFn* mostValue = nullptr;
  QdGetPointFn* point = nullptr;
};

// Loads the library (a Windows-style name such as "KrvDXFReader.dll") from
// the directory of the module that holds `anchor` and resolves its entry
// points into a new table: 0x80000002 when it does not load, 0x80000003
// (library released) when it lacks QdOpenDXF or QdCloseDXF.
MvxErrorCode GMDxfReaderLoad(GMDxfReaderTable** table, const void* anchor, std::string_view library);
// Releases the library and frees the table, when one is held.
void GMDxfReaderFree(GMDxfReaderTable** table);

// One reader as the conversions use it: loaded at the first conversion
// (a failed load is tried again by the next), released when the converter
// goes. Every converter of the process shares one lock over the load and
// the whole walk, since a reader has one current drawing.
class GMDxfConverter {
 public:
  GMDxfConverter(const void* anchor, std::string library);
  ~GMDxfConverter();
  GMDxfConverter(const GMDxfConverter&) = delete;
  GMDxfConverter& operator=(const GMDxfConverter&) = delete;

  // The text in the buffer: on entry *length is its size, on success the
  // text's length without its NUL; a text that does not fit answers
  // 0x81000204 and leaves *length unchanged.
  MvxErrorCode ToText(const char* dxfPath, double value, std::uint32_t a, std::uint32_t b, char* buffer,
                      std::uint32_t* length);
  // The text written to the file, created or emptied; *length counts the
  // characters written, also when the walk fails.
  MvxErrorCode ToFile(const char* dxfPath, double value, std::uint32_t a, std::uint32_t b, const char* outputPath,
                      std::uint32_t* length);

  // Whether a reader is loaded now.
  bool Loaded();

 private:
  MvxErrorCode LoadAndOpen(const char* dxfPath, double value, std::uint32_t a, std::uint32_t b);

  const void* anchor_;
  std::string library_;
  GMDxfReaderTable* table_ = nullptr;
};

// The process's converter over "KrvDXFReader.dll" beside this library.
GMDxfConverter& GMProcessDxfConverter();

}  // namespace mvx::gcode
