// The driver's pipe client against a scripted card on a real socket: the
// bytes of mailbox frames, failed transactions, replies of the wrong size,
// and threads that share one pipe.
#include "mvx/error_codes.h"
#include "simcard/driver/pipe_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "simcard/protocol/requests.h"
#include "tests/simcard/driver/scripted_card.h"
#include "tests/support/temp_root.h"

namespace {

using namespace simcard;
using tessa::TessaMailbox;
using tessa::TessaPipeTransact;
using tessa::TessaRequest;
using tessatest::Request;
using tessatest::ScriptedCard;

constexpr std::uint32_t kDev = 0xA7000000;

// Writes each word low byte first by shifting, so the expected bytes do not depend on the host's
// byte order: 536 is 0x218 and becomes 18 02 00 00.
std::vector<std::uint8_t> Le32(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return bytes;
}

// A mailbox answer: data word i becomes 0x1000 + i, the status as given.
ScriptedCard::Script MailboxAnswer(std::uint32_t status) {
  // The status is captured by value because the card runs this function later, after MailboxAnswer
  // has returned.
  return [status](const Request& r) {
    std::vector<std::uint8_t> reply = ScriptedCard::Echo(r);
    MailboxMessage m;
    std::memcpy(&m, reply.data(), sizeof m);
    // The count comes from the request, so it is also held to the size of the data array; a larger
    // count must not write past the message.
    for (std::uint32_t i = 0; i < m.word_count && i < kMailboxDataWords; ++i) m.data[i] = 0x1000 + i;
    m.status = status;
    std::memcpy(reply.data(), &m, sizeof m);
    return reply;
  };
}

// Gives each test its own scripted card and one pipe already open to it. A failed assertion in
// SetUp keeps the test body from running on a pipe that never opened.
class PipeClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card_.ok());
    ASSERT_EQ(pipe_.Open(card_.pipe_name()), platform::IpcStatus::kOk);
  }
  // Members are destroyed in reverse order: the pipe goes first, then the card, then the temporary
  // root, which has to exist before the card starts.
  mvxtest::TempRoot root_;
  ScriptedCard card_{kDev};
  platform::MessagePipe pipe_;
};

TEST_F(PipeClient, MailboxReadFrameBytesAndAnswer) {
  card_.set_script(MailboxAnswer(0x80005004));
  std::uint32_t data[2] = {7, 8};
  // The same array is input and output: 7 and 8 travel in the frame, then the answer overwrites
  // them. The words are expected back even though the status is an error.
  EXPECT_EQ(TessaMailbox(&pipe_, IOCTL_DEV_READ_MAILBOX, 3, 0x0604, 2, 2, data, data), MVX_ERR_DEV_INVALID_PARAM);
  EXPECT_EQ(data[0], 0x1000u);
  EXPECT_EQ(data[1], 0x1001u);

  auto requests = card_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<std::uint8_t>& m = requests[0].message;
  // Two words of frame header, 8 bytes, come before the 536-byte message.
  ASSERT_EQ(m.size(), 8u + 536u);
  // nOutBufferSize 536, code 0x9C41264C, then reserved, id, index, sub-index,
  // word count and the two words given; everything after them zero.
  std::vector<std::uint8_t> head = Le32({536, 0x9C41264C, 0, 0x0604, 3, 2, 2, 7, 8});
  // This form of std::equal does not check the length of m; the size assertion above ensures that
  // the 36 bytes of head fit in it.
  EXPECT_TRUE(std::equal(head.begin(), head.end(), m.begin()));
  for (std::size_t i = head.size(); i < m.size(); ++i) ASSERT_EQ(m[i], 0) << "byte " << i;
}

TEST_F(PipeClient, MailboxWriteFrameCarriesTheWords) {
  card_.set_script(MailboxAnswer(0));
  std::uint32_t words[3] = {0xDEADBEEF, 1, 0x7FFFFFFF};
  // The script answers with 0x1000, 0x1001 and 0x1002, so a copy back into words would be seen in
  // the check of words[0].
  EXPECT_EQ(TessaMailbox(&pipe_, IOCTL_DEV_WRITE_MAILBOX, 0, 531, 0, 3, words, nullptr), 0u);
  EXPECT_EQ(words[0], 0xDEADBEEFu) << "a write without an out buffer copies nothing back";
  auto requests = card_.requests();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::uint8_t> head = Le32({536, 0x9C412648, 0, 531, 0, 0, 3, 0xDEADBEEF, 1, 0x7FFFFFFF});
  const std::vector<std::uint8_t>& m = requests[0].message;
  ASSERT_EQ(m.size(), 544u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), m.begin()));
}

TEST_F(PipeClient, MailboxWordCounts) {
  card_.set_script(MailboxAnswer(0x11));
  std::uint32_t data[1] = {5};
  // No words: the message still goes and its status comes back.
  EXPECT_EQ(TessaMailbox(&pipe_, IOCTL_DEV_READ_MAILBOX, 0, 1, 0, 0, data, data), 0x11u);
  // With a count of zero the script fills no word and the caller's 5 must survive.
  EXPECT_EQ(data[0], 5u);
  // Above the message's room: refused, nothing sent.
  std::vector<std::uint32_t> many(kMailboxDataWords + 1, 0);
  EXPECT_EQ(TessaMailbox(&pipe_, IOCTL_DEV_READ_MAILBOX, 0, 1, 0, kMailboxDataWords + 1, many.data(),
                         many.data()),
            MVX_ERR_INVALID_INPUT_PARAM);
  std::vector<std::uint32_t> full(kMailboxDataWords, 0);
  EXPECT_EQ(TessaMailbox(&pipe_, IOCTL_DEV_READ_MAILBOX, 0, 1, 0, kMailboxDataWords, full.data(),
                         full.data()),
            0x11u);
  // Word 127 comes back as 0x1000 + 127 = 0x107F, which shows that the far end of a full message
  // is copied too.
  EXPECT_EQ(full[127], 0x1000u + 127u);
  // The zero-word and the full request arrived; the refused one in between left no trace at the
  // card.
  EXPECT_EQ(card_.requests().size(), 2u);
}

TEST_F(PipeClient, DeviceCloseIsAnEightByteFrameWithAnEmptyReply) {
  // With no request structure there is no status word to read, so TessaRequest below has to take
  // the completed transaction itself as success.
  EXPECT_TRUE(TessaPipeTransact(&pipe_, IOCTL_DEV_CLOSE, nullptr, 0, nullptr, 0));
  EXPECT_EQ(TessaRequest(&pipe_, IOCTL_DEV_CLOSE, nullptr), MVX_SUCCESS);
  auto requests = card_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].message, Le32({0, 0x9C412404}));
}

TEST_F(PipeClient, RequestAnswersTheStatusWordAtItsOffset) {
  card_.set_script([](const Request& r) {
    std::vector<std::uint8_t> reply = ScriptedCard::Echo(r);
    GpCmdRequest g;
    std::memcpy(&g, reply.data(), sizeof g);
    g.status = 7;            // the state
    g.answer_status = 0x33;  // the status of a state read
    std::memcpy(reply.data(), &g, sizeof g);
    return reply;
  });
  GpCmdRequest g{};
  g.device_number = kDev;
  g.group_token = 0x1234;
  // Both calls get the same two values from the script, so the control code alone decides which
  // field is the result: answer_status, 0x33, for the state read and status, 7, for the pause.
  EXPECT_EQ(TessaRequest(&pipe_, IOCTL_GP_GET_STATE, &g), 0x33u);
  EXPECT_EQ(g.status, 7u);
  EXPECT_EQ(TessaRequest(&pipe_, IOCTL_GP_PAUSE_MOTION, &g), 7u);
  EXPECT_EQ(card_.requests()[0].message.size(), 8u + 24u);
}

TEST_F(PipeClient, FailedTransactionPrintsTheMessageOnceAndAnswersInvalidHandle) {
  AxValueRequest r{};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(TessaRequest(nullptr, IOCTL_AX_GET_CMD_POSITION, &r), MVX_ERR_INVALID_HANDLE);
  // The whole captured text is compared, so a message printed twice fails as well as a missing
  // one.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TransactNamedPipe failed.\n");

  pipe_.Close();  // a device that was closed keeps its pipe object, closed
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(TessaRequest(&pipe_, IOCTL_AX_GET_CMD_POSITION, &r), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TransactNamedPipe failed.\n");
  EXPECT_TRUE(card_.requests().empty());
}

TEST_F(PipeClient, ServerThatWentAwayFailsTheTransaction) {
  AxValueRequest r{};
  EXPECT_EQ(TessaRequest(&pipe_, IOCTL_AX_GET_CMD_POSITION, &r), MVX_SUCCESS);
  platform::MessagePipe other;
  {
    // The second card lives only in this block while the pipe to it is declared outside, so the
    // request below goes out on a pipe that was opened properly but has lost its server.
    ScriptedCard second(0xA8000000);
    ASSERT_EQ(other.Open(second.pipe_name()), platform::IpcStatus::kOk);
  }
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(TessaRequest(&other, IOCTL_AX_GET_CMD_POSITION, &r), MVX_ERR_INVALID_HANDLE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TransactNamedPipe failed.\n");
}

TEST_F(PipeClient, ReplyOfAnotherSizeFailsAndTheNextOneIsRight) {
  for (int delta : {-4, +4}) {
    card_.set_script([delta](const Request& r) {
      std::vector<std::uint8_t> reply = ScriptedCard::Echo(r);
      // The sum is done in int because delta can be negative. A shorter reply loses its last 4
      // bytes; a longer one gains four 0xEE bytes.
      reply.resize(static_cast<std::size_t>(static_cast<int>(reply.size()) + delta), 0xEE);
      return reply;
    });
    AxValueRequest r{};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TessaRequest(&pipe_, IOCTL_AX_GET_CMD_POSITION, &r), MVX_ERR_INVALID_HANDLE) << delta;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TransactNamedPipe failed.\n");
    card_.set_script([](const Request& r) {
      std::vector<std::uint8_t> reply = ScriptedCard::Echo(r);
      reply[12] = 0x42;  // status
      return reply;
    });
    // The pipe is not reopened after the failure. Bytes left over from the bad reply would be
    // taken for this answer, and 0x42 would not come back.
    EXPECT_EQ(TessaRequest(&pipe_, IOCTL_AX_GET_CMD_POSITION, &r), 0x42u) << delta;
  }
}

TEST_F(PipeClient, EightThreadsSharingOnePipeEachGetTheirOwnReply) {
  // The card answers each position read with the value it was sent plus one.
  card_.set_script([](const Request& r) {
    std::vector<std::uint8_t> reply = ScriptedCard::Echo(r);
    AxValueRequest v;
    std::memcpy(&v, reply.data(), sizeof v);
    v.value += 1;
    std::memcpy(reply.data(), &v, sizeof v);
    return reply;
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while threads run; the pipe and the
    // counter are shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        AxValueRequest v{};
        v.device_number = kDev;
        v.axis = static_cast<std::uint16_t>(t);
        // Since i stays below 300, no two threads send the same value: thread 3 at step 5 sends
        // 300005 and accepts only 300006, so another thread's reply is noticed.
        v.value = t * 100000 + i;
        if (TessaRequest(&pipe_, IOCTL_AX_GET_CMD_POSITION, &v) != MVX_SUCCESS ||
            v.value != t * 100000 + i + 1 || v.axis != t)
          ++wrong;
      }
    });
  }
  // The threads use locals of this test by reference, so they must all end before the count is
  // read and the test returns.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
