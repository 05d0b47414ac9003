// Device properties: where each id reads from, the length rules of each
// class, the setter's answers and the version texts.
#include "mvx/error_codes.h"
#include "simcard/driver/dev_props.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "mvx/types.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "tests/support/temp_root.h"

namespace {

using namespace tessa;

class FakeParams : public DevParamAccess {
 public:
  std::map<std::uint16_t, std::uint32_t> value;
  std::map<std::uint16_t, MvxErrorCode> refuse;
  std::vector<std::uint16_t> reads;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> writes;

  MvxErrorCode Read(std::uint16_t id, std::uint32_t* word) override {
    reads.push_back(id);
    *word = value.count(id) ? value[id] : 0;
    return refuse.count(id) ? refuse[id] : MVX_SUCCESS;
  }
  MvxErrorCode Write(std::uint16_t id, std::uint32_t word) override {
    writes.push_back({id, word});
    return refuse.count(id) ? refuse[id] : MVX_SUCCESS;
  }
};

struct Fixture {
  FeatureBlock fb{};
  DevPropFacts facts;
  FakeParams params;
  Fixture() {
    auto* words = reinterpret_cast<std::uint32_t*>(&fb);
    for (int i = 0; i < 17; ++i) words[i] = 0x100 + i;  // word at offset 4i
    facts.features = &fb;
    facts.open_info_a = 0x1122334455667788ull;
    facts.open_info_b = 0xB;
    facts.open_info_c = 0xC;
    facts.open_info_d = 0xD;
    facts.board_id = 3;
  }
  MvxErrorCode Get(std::uint32_t id, void* buf, std::uint32_t* len) {
    return DevGetProperty(facts, params, id, buf, len);
  }
};

std::filesystem::path WriteMarkedFile(const std::filesystem::path& dir, const char* version) {
  std::filesystem::path p = dir / "marked.bin";
  std::ofstream out(p, std::ios::binary);
  out << "some bytes" << '\0' << "MVX_FILE_VERSION=" << version << '\0' << "more";
  return p;
}

TEST(DevProps, WordsComeFromTheFeatureBlockAndTheOpenReply) {
  Fixture f;
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0x102}, {1, 0x100}, {2, 0x101}, {3, 0x103}, {6, 0x104},  {7, 0x105},  {8, 0x106},
      {9, 0x107}, {10, 0x108}, {11, 0x109}, {12, 0x10A}, {50, 0x10B}, {51, 0x10C}, {52, 0x10D},
      {54, 0x10E}, {55, 0x10F}, {56, 0x110}, {201, 3},   {204, 0xD},  {205, 0xB},  {206, 0xC},
  };
  for (auto [id, want] : cases) {
    std::uint32_t v = 0, len = 4;
    ASSERT_EQ(f.Get(id, &v, &len), MVX_SUCCESS) << id;
    EXPECT_EQ(v, want) << id;
    EXPECT_EQ(len, 4u);
  }
  // A double takes the word in its first 4 bytes; the rest stays.
  unsigned char d[8];
  std::memset(d, 0xEE, sizeof d);
  std::uint32_t len = 8;
  ASSERT_EQ(f.Get(1, d, &len), MVX_SUCCESS);
  EXPECT_EQ(len, 8u);
  std::uint32_t first;
  std::memcpy(&first, d, 4);
  EXPECT_EQ(first, 0x100u);
  EXPECT_EQ(d[4], 0xEE);
  EXPECT_EQ(d[7], 0xEE);
  EXPECT_TRUE(f.params.reads.empty());
}

TEST(DevProps, LengthRulesOfEachClass) {
  Fixture f;
  f.params.value[531] = 1;
  struct Case {
    std::uint32_t id, len;
    MvxErrorCode answer;
    std::uint32_t len_after;
    bool stored;
  };
  const Case cases[] = {
      {1, 3, MVX_ERR_DATA_SIZE_WRONG, 4, false},     // a word never overflows a short buffer
      {222, 2, MVX_ERR_DATA_SIZE_WRONG, 4, false},   //
      {220, 8, MVX_ERR_DATA_SIZE_WRONG, 4, false},   // exactly 4
      {220, 3, MVX_ERR_DATA_SIZE_WRONG, 4, false},   //
      {220, 4, MVX_SUCCESS, 4, true},                //
      {251, 8, MVX_ERR_DATA_SIZE_WRONG, 4, false},   //
      {203, 4, MVX_ERR_INVALID_INPUT_PARAM, 8, false},  // 8 or more
      {203, 16, MVX_SUCCESS, 8, true},               //
      {221, 7, MVX_ERR_INVALID_INPUT_PARAM, 8, false},  //
      {221, 16, MVX_SUCCESS, 16, true},              // the length stays
      {214, 8, MVX_ERR_INVALID_INPUT_PARAM, 9, false},  // text "0.0.0.0." needs 9
      {214, 9, MVX_SUCCESS, 9, true},                //
      {300, 4, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED, 4, false},
      {216, 4, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED, 4, false},
      {4, 4, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED, 4, false},
  };
  for (const Case& c : cases) {
    unsigned char buf[16];
    std::memset(buf, 0xEE, sizeof buf);
    std::uint32_t len = c.len;
    EXPECT_EQ(f.Get(c.id, buf, &len), c.answer) << c.id << "/" << c.len;
    EXPECT_EQ(len, c.len_after) << c.id << "/" << c.len;
    EXPECT_EQ(buf[0] != 0xEE, c.stored) << c.id << "/" << c.len;
    for (std::uint32_t i = std::min<std::uint32_t>(c.len, 16); i < 16; ++i)
      EXPECT_EQ(buf[i], 0xEE) << c.id << " wrote past the length";
  }
  unsigned char b8[8];
  std::uint32_t len = 8;
  ASSERT_EQ(f.Get(203, b8, &len), MVX_SUCCESS);
  std::uint64_t a;
  std::memcpy(&a, b8, 8);
  EXPECT_EQ(a, 0x1122334455667788ull);
  char text[16];
  len = 16;
  ASSERT_EQ(f.Get(221, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text, "0.0.0.0");
}

TEST(DevProps, MailboxRowsPassTheFirmwareAnswerOn) {
  Fixture f;
  f.params.value[537] = 1234;  // pulse width in fiftieths
  f.params.value[533] = 7;
  f.params.refuse[534] = 0x80005002;
  f.params.value[534] = 0;
  f.params.refuse[251] = MVX_ERR_PROPERTY_ID_NOT_SUPPORTED;
  std::uint32_t v = 0xFFFF, len = 4;
  EXPECT_EQ(f.Get(226, &v, &len), MVX_SUCCESS);
  EXPECT_EQ(v, 24u);
  EXPECT_EQ(f.Get(222, &v, &len), MVX_SUCCESS);
  EXPECT_EQ(v, 7u);
  v = 0xFFFF;
  EXPECT_EQ(f.Get(223, &v, &len), MVX_ERR_DEV_PROPERTY_ID_NOT_SUPPORTED);  // straight into the buffer, status passed on
  EXPECT_EQ(v, 0u);
  v = 0xFFFF;
  EXPECT_EQ(f.Get(251, &v, &len), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED);
  EXPECT_EQ(v, 0xFFFFu);  // exactly-4 rows store only a good answer
  const std::vector<std::uint16_t> expect = {537, 533, 534, 251};
  EXPECT_EQ(f.params.reads, expect);
}

TEST(DevProps, NibbleTexts) {
  Fixture f;
  f.params.value[526] = 0x21005;  // only the low 16 bits show
  char text[32];
  std::uint32_t len = sizeof text;
  ASSERT_EQ(f.Get(214, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text, "1.0.0.5.");
  EXPECT_EQ(len, 9u);
  len = sizeof text;
  ASSERT_EQ(f.Get(219, text, &len), MVX_SUCCESS);
  EXPECT_STREQ(text, "0.0.0.0.");
  EXPECT_EQ(NibbleVersionText(0xABCD), "a.b.c.d.");

  f.params.refuse[526] = MVX_ERR_INVALID_HANDLE;
  len = 5;
  EXPECT_EQ(f.Get(214, text, &len), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(len, 5u);  // untouched when the read fails
}

TEST(DevProps, FileVersionTexts) {
  mvxtest::TempRoot root;
  Fixture f;
  f.facts.driver_library = WriteMarkedFile(root.path(), "1.256.3.258").string();
  f.facts.service_program = (root.path() / "no-such-file").string();

  const std::string want = "1.0.3.2.";  // minor and revision keep their low 8 bits
  const auto n = static_cast<std::uint32_t>(want.size());
  char text[kTypedTextLength];
  std::uint32_t len = n;
  EXPECT_EQ(f.Get(208, text, &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(len, n + 1);
  len = n + 1;
  ASSERT_EQ(f.Get(208, text, &len), MVX_SUCCESS);
  EXPECT_EQ(std::string(text), want);
  len = 4;  // the typed 4-byte getter
  EXPECT_EQ(f.Get(208, text, &len), MVX_ERR_INVALID_INPUT_PARAM);

  len = 77;
  EXPECT_EQ(f.Get(207, text, &len), MVX_ERR_INVALID_INPUT_PARAM);
  EXPECT_EQ(len, 77u);  // no version: the length stays
  EXPECT_EQ(FileVersionText({12, 3, 456, 7}), "12.3.456.7.");
}

TEST(DevProps, SetterAnswers) {
  Fixture f;
  std::uint32_t one = 1;
  double d = 1.0;
  char text[kTypedTextLength] = "ignored";
  struct Case {
    std::uint32_t id;
    const void* buf;
    std::uint32_t len;
    MvxErrorCode answer;
  };
  const Case cases[] = {
      {223, &one, 4, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED},
      {201, &one, 4, MVX_ERR_PROPERTY_ID_READ_ONLY},
      {220, &d, 8, MVX_ERR_DATA_SIZE_WRONG},
      {220, text, kTypedTextLength, MVX_ERR_DATA_SIZE_WRONG},
      {207, text, kTypedTextLength, MVX_ERR_PROPERTY_ID_READ_ONLY},
      {999, text, kTypedTextLength, MVX_ERR_PROPERTY_ID_NOT_SUPPORTED},
      {220, nullptr, 4, MVX_ERR_INVALID_INPUT_PARAM},
  };
  for (const Case& c : cases) EXPECT_EQ(DevSetProperty(f.params, c.id, c.buf, c.len), c.answer) << c.id;
  for (std::uint32_t id : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u, 10u, 12u, 201u, 203u, 204u, 205u, 206u,
                           207u, 208u, 219u})
    EXPECT_EQ(DevSetProperty(f.params, id, &one, 4), MVX_ERR_PROPERTY_ID_READ_ONLY) << id;
  for (std::uint32_t id : {11u, 50u, 51u, 52u, 54u, 55u, 56u, 214u, 221u, 226u, 266u, 269u})
    EXPECT_EQ(DevSetProperty(f.params, id, &one, 4), MVX_ERR_PROPERTY_ID_NOT_SUPPORTED) << id;
  EXPECT_TRUE(f.params.writes.empty());

  std::uint32_t logic = 1, filter = 9;
  f.params.refuse[533] = 0x80005006;
  EXPECT_EQ(DevSetProperty(f.params, 220, &logic, 4), MVX_SUCCESS);
  EXPECT_EQ(DevSetProperty(f.params, 222, &filter, 4), MVX_ERR_DEV_FUNCTION_NOT_SUPPORTED);
  const std::vector<std::pair<std::uint16_t, std::uint32_t>> expect = {{531, 1}, {533, 9}};
  EXPECT_EQ(f.params.writes, expect);
}

TEST(DevProps, ServiceProgramComesFromTheServiceRecord) {
  mvxtest::TempRoot root;
  const std::uint32_t number = 0xA7002000;
  EXPECT_EQ(ServiceProgramPath(number), "");
  platform::RegistryKey key;
  ASSERT_EQ(platform::RegistryKey::Create(std::string(MVX_MOTION_DEVICE_KEY) + "Dev#a7002000", &key),
            platform::RegStatus::kOk);
  ASSERT_EQ(key.WriteString("ServiceName", "KrvTessaSvcVRN9641M(2)"), platform::RegStatus::kOk);
  EXPECT_EQ(ServiceProgramPath(number), "");
  platform::ServiceConfig config;
  config.name = "KrvTessaSvcVRN9641M(2)";
  config.command = {"/opt/some dir/KrvSimtrakSvc", "0xa7002000"};
  ASSERT_EQ(platform::CreateService(config), 0);
  EXPECT_EQ(ServiceProgramPath(number), "/opt/some dir/KrvSimtrakSvc");
}

}  // namespace
