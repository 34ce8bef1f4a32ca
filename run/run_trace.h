// One run of a trace, from the user's request to the result file: the one
// chain that the command line and the control panel both run. A front end
// hands over a request (the input, the output, the command, when the token is
// looked at) and gets back one outcome; it only words the outcome in its own
// fixed texts and shows progress from one callback.
//
// The steps, in this order; the first that refuses ends the run with an
// outcome of its kind, before anything is sent:
//   1. the input is not the token file itself (kTokenFileAsInput): its lines
//      would be sent as numbers, each paid for, and the token written in
//      clear into the result;
//   2. with TokenCheck::kFirst only, the token file: read and checked as the
//      trace would (kTokenRefused: tracers::GetChecked's words), and when it
//      holds a token, written back with the same bytes, which proves it still
//      writable before anything is paid for (kTokenRefused: the store's
//      words);
//   3. the list read (kListRefused: table::Get's words);
//   4. the output name's rules (kNameRefused: path::CheckOutputName's);
//   5. the command, exactly kTraceCommand (kUnknownCommand);
//   6. a stop asked for meanwhile (kStopped, with nothing sent);
//   7. the output checked and its new file opened (kOutputRefused), so that
//      an output that could not be written is known before any record is
//      paid for; then the trace (tracers::TracePhone, which reads the token
//      afresh: a token file refused there is kTraceFailed), its records
//      streaming into the new file as the answer arrives.
// So each front end keeps the order its users know. The command line's
// (TokenCheck::kAtTheTrace) reads the list before it looks at the output
// name and the command word, and leaves the token to the trace, after the
// output. The panel's (TokenCheck::kFirst) checks and rewrites the token
// before it reads the list; its form has refused a bad output name before
// the job began (path::CheckOutputName, the same rules), so step 4 passes
// there.
//
// At the end the output is replaced by the complete result; or, when the run
// failed or was stopped after records had arrived, the header and every
// complete row so far are kept in a file of their own (writer/kept_place.h:
// "out.csv" gives "out.partial.csv" beside it, or "out.partial-2.csv" when
// that name is taken; never over another file; in the working directory, the
// user's data folder or the temporary folder when the output's folder cannot
// take it), and the output stays exactly as it was. A device or FIFO gets
// every complete row written out instead. A write failure ends the run with
// the rows written so far kept the same way (writer/result_file.h), and when
// the output's file system had no room, the run goes on with the rows in a
// file on another one. A successful run deletes no file.
//
// RunTrace blocks its caller's thread until the run has ended; the trace's own
// threads have been joined by then. The progress callback runs on the
// caller's thread. Nothing is thrown but what the operations throw
// (std::bad_alloc).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/error.h"
#include "path/output_name.h"
#include "record/record_sink.h"
#include "table/table.h"
#include "tracers/trace_phone.h"
#include "tracers/trace_progress.h"

namespace varnholt::run {

// The one command that traces, compared byte for byte.
inline constexpr std::string_view kTraceCommand = "phones";

// When the run looks at the token file (step 2 above).
enum class TokenCheck {
  kAtTheTrace,  // only as the trace starts, after the output has been opened: the command line
  kFirst,       // before the list is read, and rewritten in place: the control panel
};

// What a front end asks for: the user's words, exactly as given.
struct TraceRequest {
  std::string_view input_path;
  std::string_view output_name;
  std::string_view command;
  TokenCheck token_check = TokenCheck::kAtTheTrace;
};

// The lookup that a run makes: tracers::TracePhone in the program.
using TraceFunction =
    std::function<ErrorOr<std::uint64_t>(const table::NumberList&, record::RecordSink&, const tracers::TraceWatch&)>;

// The operations a run calls, in the order in which it calls them; the
// program's are RealTraceOperations(), tests put stand-ins in their place.
struct TraceOperations {
  // Whether the input path names the token file itself (tracers::IsTokenFile
  // of the file the reader would open).
  std::function<bool(std::string_view input_path)> is_token_file;
  // The token file's content, or why it is refused (tracers::GetChecked).
  std::function<ErrorOr<std::string>()> get_token;
  // Writes the token file (tracers::Store).
  std::function<ErrorOr<void>(std::string_view token)> store_token;
  // The input file's numbers (table::Get).
  std::function<ErrorOr<table::NumberList>(std::string_view path)> read_numbers;
  // The lookup: records go to the sink as they are decoded.
  TraceFunction trace_phone;
};

TraceOperations RealTraceOperations();

// Where a run has come; a refusal ends it in the stage it came in.
enum class Stage {
  kToken,    // steps 1 and 2
  kList,     // steps 3 and 4
  kTrace,    // steps 5 to 7: the command looked at, the output opened, the list sent, the answer read
  kWriting,  // the answer read through: the result put in place
};

struct RunProgress {
  Stage stage;
  // The stage has just begun; otherwise the trace's counts have moved on.
  bool begins;
  tracers::TraceCounts counts;
};

// Called as each stage begins, and about ten times a second while the trace
// runs; on the caller's thread.
using ProgressFunction = std::function<void(const RunProgress&)>;

struct TraceOutcome {
  enum class Kind {
    kSaved,             // the output holds the result
    kTokenFileAsInput,  // the input is the token file: nothing was read
    kTokenRefused,      // the token file cannot be read as a token, or not written back
    kListRefused,       // the list could not be read
    kNameRefused,       // the output name breaks its rules: name_trouble
    kUnknownCommand,    // the command is not kTraceCommand
    kOutputRefused,     // the output cannot be written: nothing was sent
    kTraceFailed,       // the request or its answer failed
    kWriteFailed,       // the answer was good but the result could not be put in place
    kStopped,           // a stop request ended the run
  };
  Kind kind = Kind::kSaved;
  // Saved: the rows in the output. Otherwise: the complete records that had
  // arrived (and been paid for) when the run ended.
  std::uint64_t records = 0;
  // Why the run failed, in the words the front ends show after their own
  // (not for kSaved, kTokenFileAsInput, kNameRefused, kUnknownCommand and
  // kStopped).
  std::optional<Error> error;
  // kNameRefused: which rule the output name breaks.
  std::optional<path::OutputNameTrouble> name_trouble;
  // Records kept in kept_path (the first ones that arrived); 0 (and no path)
  // when there was nothing to keep.
  std::uint64_t kept = 0;
  std::string kept_path;
  // kept_path is the output, a device or FIFO that the kept records reached.
  bool delivered = false;
  // The records are kept elsewhere than beside the output: why the output's
  // folder could not take them, in the system's words.
  std::optional<std::string> output_folder_refusal;
  // Records had arrived but could not be kept: why.
  std::optional<Error> keep_error;
  // Numbers of the list that the transfer never took: it ended early, or never
  // connected. 0 when every number went out, and when no transfer began.
  std::uint64_t numbers_unsent = 0;
  // The trace's counts as it left them; all 0 when no trace began.
  tracers::TraceCounts counts;
};

// The whole run of a request.
TraceOutcome RunTrace(const TraceRequest& request, const TraceOperations& operations,
                      const ProgressFunction& progress = {}, std::stop_token stop = {});

// The back half, which RunTrace ends with: step 7 for a list in hand (a stop
// asked for while the output is opened ends it there too), and the result
// put in place or what arrived kept aside.
struct RunWatch {
  // Counts, the caller's tick and the stop request.
  tracers::TraceWatch trace;
  // The answer has been read through; the result is being put in place. On
  // the caller's thread.
  std::function<void()> writing;
};

// output_name: the output exactly as the user gave it (already accepted by
// path::CheckOutputName).
TraceOutcome RunTraceWith(const TraceFunction& trace, const table::NumberList& numbers, std::string_view output_name,
                          const RunWatch& watch = {});

// The line both front ends print on standard output, after the outcome's own
// words, when numbers_unsent is not 0: "1 number was not sent", "1,234
// numbers were not sent". The one English line the panel prints too, so it
// lives here, below both front ends, rather than with the command line's
// other lines (cli/kept_line.h), whose English counts it shares
// (text::CountInEnglish).
std::string NotSentLine(std::uint64_t numbers);

}  // namespace varnholt::run
