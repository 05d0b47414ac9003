#pragma once
// Messages of task programs and of the refresh to the task host, on its
// queue ZEB_GLOBAL_COMMAND_BASIC: each the bytes of one text, priority 0.
#include <string>

namespace zeb {

// Opens the queue, sends the text and closes it; true when it was sent.
// While the queue is full the send waits for the host to take a message, in
// bounded slices (a queue lock is no robust mutex here): it gives up once
// the host is gone. No queue, a text longer than its messages or any queue
// error gives false; nothing is retried.
bool PostBasicCommand(const std::string& text);

// "LastError|" code "|" text.
bool PostLastError(const std::string& code, const std::string& text);

// Makes the refresh of the runtime core send its notices through
// PostLastError (done when the library is loaded).
void InstallTaskMessages();

}  // namespace zeb
