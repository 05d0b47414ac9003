#pragma once
// What the stub driver libraries of the front tests record, and how a test
// reaches it: every stub exports MvxStub_Control, which gives its state.
// The stubs are opened RTLD_LOCAL by the front; a test opens the same file
// again (same handle) to find that export.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "mvx/types.h"

namespace mvxstub {

// One argument as its bits: 'i' integer (zero-extended from its own width),
// 'f' double, 's' float, 'p' pointer.
struct Arg {
  char kind;
  std::uint64_t bits;
  bool operator==(const Arg& o) const { return kind == o.kind && bits == o.bits; }
};

template <typename T>
Arg Rec(T v) {
  if constexpr (std::is_same_v<T, double>) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return {'f', b};
  } else if constexpr (std::is_same_v<T, float>) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return {'s', b};
  } else if constexpr (std::is_pointer_v<T>) {
    return {'p', static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v))};
  } else {
    return {'i', static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(v))};
  }
}

constexpr int kMaxArgs = 12;

struct Control {
  MvxErrorCode result;       // what every function of the stub answers
  char handle_name[24];      // written from byte 4 of every handle it makes
  std::uint8_t handle_tag;   // tag of the handles Mvx_DevOpen makes
  int calls;                 // functions called, Mvx_DevOpen/Close included
  int dev_opens;
  int dev_closes;
  char last_name[48];        // the last function called
  int last_argc;
  Arg last_args[kMaxArgs];
};

// The record behind a handle that a stub makes.
struct Record {
  std::uint8_t tag;
  std::uint8_t reserved[3];
  char name[28];
  std::uint32_t device_number;
};

}  // namespace mvxstub

extern "C" {
using MvxStubControlFn = mvxstub::Control*();
}
