// An entry of the spooler's undo journal (CSpoolerJournal) and its one
// codec, shared by the journal and its tests.
//
// A line is "<kind>" then tab-separated "<name>=<value>" fields, in the
// kind's fixed order, and its line end:
//   job     queue pid job time title user uuid
//   create  queue pid time title user uuid
//   add     queue pid uri uuid [token]
//   delete  queue pid uri uuid
// Values are printable ASCII: every other byte, and '%', is written "%XX"
// (upper-case hex). A line that is not exactly that (a kind, field, number or
// escape out of place, too long) is not an entry: the journal sets it aside.
// The uuid is the object's identity on the server, which never gives it to
// another: an entry acts on a job or queue only when its uuid is this one.
// An add entry's is empty until the queue's uuid is known; until then its
// token, a random one sent with the addition and kept by the server with the
// queue, proves the queue instead. An entry with neither (lines of the last
// version) proves nothing and is set aside once its process is gone.
#pragma once

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace ZRDeviceManager {

enum class SpoolerUndoKind {
    Job,     // a job to cancel: made by us, not yet released
    Create,  // a Create-Job whose answer may not have come: the job it made, if any, goes
    Add,     // a queue whose addition was not answered (or not yet recorded)
    Delete,  // a queue whose removal was not answered
};

struct SpoolerUndo {
    SpoolerUndoKind kind = SpoolerUndoKind::Job;
    std::string queue;  // the queue's name as CUPS spells it
    DWORD process = 0;  // the id of the process whose work it is
    int job = 0;        // Job: the job's id
    // Job, Create: seconds since 1970 just before the Create-Job was sent;
    // the job's name as sent; the user it was sent for.
    long long time = 0;
    std::string title;
    std::string user;
    std::string deviceUri;  // Add, Delete: the queue's device URI
    // The job's "job-uuid" (sent with its Create-Job) or the queue's
    // "printer-uuid" (asked once it was made): "urn:uuid:" and 36 characters.
    std::string uuid;
    // Add, until the uuid is known: a new random "urn:uuid:" sent as the
    // queue's "printer-organizational-unit", which the server keeps.
    std::string token{};  // {}: an initialiser by field names may leave it out
    bool operator==(const SpoolerUndo&) const = default;
};

// The longest line the journal takes, its end included.
constexpr size_t kMaxUndoLine = 4096;

// The entry's line, with its end.
std::string EncodeUndo(const SpoolerUndo& entry);
// The entry of a line given without its end; false when it is not one.
bool DecodeUndo(std::string_view line, SpoolerUndo& entry);
// Bytes as printable ASCII ("%XX" for the others), at most `max` of them
// and "..." after: what a trace may show of anything read.
std::string PrintableBytes(std::string_view bytes, size_t max = 200);

// What CUPS takes as a queue name and never changes a request's resource.
bool ValidQueueName(std::string_view name);
// A scheme and printable characters without blanks; CUPS checks the rest.
bool IsDeviceUri(std::string_view uri);
// "urn:uuid:" and a UUID's 36 characters (hex digits and dashes in place).
bool IsUuidUrn(std::string_view text);
// A new random one.
std::string NewUuidUrn();

}  // namespace ZRDeviceManager
